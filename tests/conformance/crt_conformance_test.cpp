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

// In the first row \r\n comes back as the single 0a, the lone \r stays 0d, and 0x1a ends the
// input, so nothing of "after" appears.
const conformance_case cases[] = {
    {"text_mode_reads_cr_lf_as_lf_and_stops_at_0x1a", text_mode_read, "61 0a 62 0d 63 "},
    {"folder_cannot_be_opened", folder_open, "refused"},
};

INSTANTIATE_CONFORMANCE(crt, cases);

}  // namespace
}  // namespace modelinfo::conformance
