#include "config/config_text.h"

#include <cstdio>

#include "common/output_line.h"
#include "common/platform.h"
#include "common/unique_file.h"

namespace modelinfo {
namespace {

bool is_disk_file(std::FILE* stream) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the run-time hands the HANDLE out as a number
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return GetFileType(handle) == FILE_TYPE_DISK;
}

// The content as the text-mode stream delivers it, or nothing when a read
// fails: a partial text must never pass for the file. The file's size is an
// upper bound (text mode only ever drops bytes), so one read usually takes it
// all; a file that grows meanwhile is read to its end.
std::optional<std::string> read_whole(std::FILE* stream) {
  std::string text;
  long long size = _filelengthi64(_fileno(stream));
  std::size_t capacity = size > 0 ? static_cast<std::size_t>(size) + 1 : 4096;
  std::size_t length = 0;
  for (;;) {
    text.resize(capacity);
    length += std::fread(&text[length], 1, capacity - length, stream);
    if (length < capacity) break;
    capacity *= 2;
  }
  if (std::ferror(stream)) return std::nullopt;
  text.resize(length);
  return text;
}

}  // namespace

std::optional<std::string> read_config_text(const std::string& path) {
  std::optional<std::string> text;
  {
    // Text mode ("r"), and others may read and write the file while it is open.
    unique_file stream(_fsopen(path.c_str(), "r", _SH_DENYNO));
    if (stream && is_disk_file(stream.get())) text = read_whole(stream.get());
  }
  if (!text) write_output_line("Error opening " + path + "!");
  return text;
}

}  // namespace modelinfo
