// Wide text read from the registry, as narrow text in caller buffers.
#pragma once

#include <cstddef>

#include "modelinfo.h"

namespace modelinfo {

// Converts the wide text at `text` (up to its first NUL, at most `capacity`
// units) to narrow text of the current locale in `target`, which has room for
// `target_size` bytes with the terminator. Whatever the locale makes of the
// characters, the result fits and ends in a NUL: a character that does not fit
// ends the text, one that has no narrow form becomes '?'. Allocates nothing.
void narrow_stored_text(char* target, std::size_t target_size, const modelinfo_wchar* text, std::size_t capacity);

}  // namespace modelinfo
