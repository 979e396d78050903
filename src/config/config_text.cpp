#include "config/config_text.h"

#include <cstdio>
#include <cstring>

#include "common/output_line.h"
#include "common/platform.h"
#include "common/unique_descriptor.h"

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

bool is_disk_file(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

// Reads into `text` from `length` on until it is full or the file ends:
// false when a read fails (a partial text must never pass for the file).
bool read_into(int fd, std::string& text, std::size_t& length) {
  constexpr std::size_t largest_read = std::size_t{1} << 30;  // a read's count fits an int
  while (length < text.size()) {
    std::size_t ask = text.size() - length < largest_read ? text.size() - length : largest_read;
    int got = _read(fd, &text[length], static_cast<unsigned>(ask));
    if (got < 0) return false;
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  return true;
}

// The file's bytes, or nothing when a read fails. They go straight into the
// text, in one read of the size the file has when it is opened (what a
// writer appends meanwhile is not waited for, as no read could know when it
// ends); a file that tells no size is read to its end.
std::optional<std::string> read_raw(int fd, HANDLE file) {
  std::string text;
  std::size_t length = 0;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    text.resize(static_cast<std::size_t>(size.QuadPart));
    if (!read_into(fd, text, length)) return std::nullopt;
  } else {
    for (std::size_t capacity = 4096;; capacity *= 2) {
      text.resize(capacity);
      if (!read_into(fd, text, length)) return std::nullopt;
      if (length < capacity) break;
    }
  }
  text.resize(length);
  return text;
}

}  // namespace

std::optional<std::string> read_config_bytes(const std::string& path) {
  std::optional<std::string> text;
  {
    // Others may read and write the file while it is open.
    unique_descriptor fd;
    if (_sopen_s(fd.put(), path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) == 0) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the run-time hands the HANDLE out as a number
      auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd.get()));
      if (is_disk_file(file)) text = read_raw(fd.get(), file);
    }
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
