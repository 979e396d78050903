#include "common/wide_text.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"

namespace modelinfo {
namespace {

bool is_high_surrogate(modelinfo_wchar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(modelinfo_wchar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void narrow_stored_text(char* target, std::size_t target_size, const modelinfo_wchar* text, std::size_t capacity) {
  std::size_t written = 0;
  for (std::size_t at = 0; at < capacity && text[at] != 0;) {
    // One character at a time (a surrogate pair is one), so that a failure or
    // a long multibyte form costs only that character.
    modelinfo_wchar unit[3] = {text[at], 0, 0};
    std::size_t units = 1;
    if (is_high_surrogate(text[at]) && at + 1 < capacity && is_low_surrogate(text[at + 1])) {
      unit[1] = text[at + 1];
      units = 2;
    }
    char bytes[MB_LEN_MAX * 2 + 1];
    // The locale's own conversion, as callers expect; neither run-time's keeps
    // state between calls.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    std::size_t length = wcstombs(bytes, unit, sizeof bytes - 1);
    if (length == static_cast<std::size_t>(-1) || length == 0) {
      bytes[0] = '?';
      length = 1;
    }
    if (written + length > target_size - 1) break;
    std::memcpy(target + written, bytes, length);
    written += length;
    at += units;
  }
  target[written] = '\0';
}

}  // namespace modelinfo
