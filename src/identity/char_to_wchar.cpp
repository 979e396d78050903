// CharToWChar: narrow text of the current locale as a new wide array that
// becomes the caller's (delete[]).
#include "modelinfo.h"

#include <cstdlib>
#include <cstring>

#include "common/platform.h"

std::size_t CharToWChar(const char* text, modelinfo_wchar** wide) {
  constexpr auto invalid = static_cast<std::size_t>(-1);
  // Without text to read or a place for the array, nothing is allocated: the
  // array could not reach the caller.
  if (text == nullptr || wide == nullptr) {
    if (wide != nullptr) *wide = nullptr;
    return invalid;
  }
  // One wide character per byte and the terminator: every multibyte
  // character has at least one byte, so the array always has room.
  std::size_t count = std::strlen(text) + 1;
  auto* array = new modelinfo_wchar[count];
  // The array is the caller's before the conversion, whatever it gives.
  *wide = array;
  return mbstowcs(array, text, count);
}
