#include "config/config_text.h"

#include <cstdio>
#include <cstring>

#include "common/output_line.h"
#include "common/platform.h"
#include "common/unique_file.h"

namespace modelinfo {

void fold_text_mode(std::string& text) {
  constexpr char end_mark = 0x1A;
  std::size_t end = text.find(end_mark);
  if (end != std::string::npos) text.resize(end);
  std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return;
  // Every CR that an LF follows is dropped; the bytes after it move up.
  std::size_t write = cr;
  for (std::size_t read = cr; read < text.size();) {
    std::size_t next = text.find('\r', read + 1);
    std::size_t stop = next == std::string::npos ? text.size() : next;
    bool pair = read + 1 < text.size() && text[read + 1] == '\n';
    std::size_t from = pair ? read + 1 : read;
    std::memmove(&text[write], &text[from], stop - from);
    write += stop - from;
    read = stop;
  }
  text.resize(write);
}

namespace {

bool is_disk_file(std::FILE* stream) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the run-time hands the HANDLE out as a number
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return GetFileType(handle) == FILE_TYPE_DISK;
}

// The file's bytes, or nothing when a read fails: a partial text must never
// pass for the file. The stream has no buffer, so the bytes go straight into
// the text, in one read of the size the file has when it is opened (what a
// writer appends meanwhile is not waited for, as no read could know when it
// ends); a file that tells no size is read to its end.
std::optional<std::string> read_raw(std::FILE* stream) {
  if (std::setvbuf(stream, nullptr, _IONBF, 0) != 0) return std::nullopt;
  std::string text;
  long long size = _filelengthi64(_fileno(stream));
  std::size_t length = 0;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    length = std::fread(&text[0], 1, text.size(), stream);
  } else {
    for (std::size_t capacity = 4096;; capacity *= 2) {
      text.resize(capacity);
      length += std::fread(&text[length], 1, capacity - length, stream);
      if (length < capacity) break;
    }
  }
  if (std::ferror(stream)) return std::nullopt;
  text.resize(length);
  return text;
}

}  // namespace

std::optional<std::string> read_config_bytes(const std::string& path) {
  std::optional<std::string> text;
  {
    // Others may read and write the file while it is open.
    unique_file stream(_fsopen(path.c_str(), "rb", _SH_DENYNO));
    if (stream && is_disk_file(stream.get())) text = read_raw(stream.get());
  }
  if (!text) write_output_line("Error opening " + path + "!");
  return text;
}

std::optional<std::string> read_config_text(const std::string& path) {
  std::optional<std::string> text = read_config_bytes(path);
  if (text) fold_text_mode(*text);
  return text;
}

}  // namespace modelinfo
