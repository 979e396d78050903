// The C run-time: text-mode reads with a share flag.
#include "conformance/conformance.h"

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace modelinfo::conformance {
namespace {

// The C run-time's text-mode open with a share flag.
std::string text_mode_read() {
  modelinfo::test::temp_dir dir;
  // The literal is split after \x1a because the a of "after" is a hex digit and would otherwise
  // become part of the escape.
  std::string path = dir.write("text.txt", std::string("a\r\nb\rc\x1a"
                                                       "after"));
  std::FILE* file = _fsopen(path.c_str(), "r", _SH_DENYNO);
  if (file == nullptr) return "not opened";
  std::string content;
  // c stays an int so that a 0xFF byte differs from EOF.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) content += static_cast<char>(c);
  std::fclose(file);
  std::string out;
  for (char c : content) out += hex(static_cast<unsigned char>(c)).substr(6) + " ";
  return out;
}

std::string folder_open() {
  modelinfo::test::temp_dir dir;
  std::FILE* file = _fsopen(dir.file("").c_str(), "r", _SH_DENYNO);
  if (file != nullptr) std::fclose(file);
  return file == nullptr ? "refused" : "opened";
}

// A file's bytes through a descriptor: its kind and size by its handle, then
// reads until the end; a directory is refused.
std::string descriptor_read() {
  modelinfo::test::temp_dir dir;
  std::string path = dir.write("bytes.bin", std::string("a\r\nb\x1a"
                                                        "c"));
  int fd = -1;
  int opened = _sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0);
  if (opened != 0) return "not opened " + std::to_string(opened);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the run-time hands the HANDLE out as a number
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  LARGE_INTEGER size{};
  std::string out = "type " + std::to_string(GetFileType(handle));
  out += GetFileSizeEx(handle, &size) ? " size " + std::to_string(size.QuadPart) : " no size";
  char bytes[16];
  for (int ask : {4, 12, 12}) out += " read " + std::to_string(_read(fd, bytes, static_cast<unsigned>(ask)));
  out += " close " + std::to_string(_close(fd));
  int folder = -1;
  out += ", folder " + std::to_string(_sopen_s(&folder, dir.file("").c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0));
  out += " " + std::to_string(folder);
  return out;
}

const conformance_case cases[] = {
    {"text_mode_reads_cr_lf_as_lf_and_stops_at_0x1a", text_mode_read, "61 0a 62 0d 63 "},
    {"folder_cannot_be_opened", folder_open, "refused"},
    {"descriptor_reads_the_bytes_as_they_are", descriptor_read,
     "type 1 size 6 read 4 read 2 read 0 close 0, folder 13 -1"},
};

INSTANTIATE_CONFORMANCE(crt, cases);

}  // namespace
}  // namespace modelinfo::conformance
