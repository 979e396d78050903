// The C run-time's multibyte conversions for 16-bit wide text, as on Windows
// where wchar_t is UTF-16: overloads beside the C library's wchar_t ones.
// Multibyte text is read and written in the current C locale's LC_CTYPE, as
// the process set it; wide text is UTF-16, characters beyond the BMP as
// surrogate pairs.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <hostwin/api.h>

// Converts the NUL-terminated multibyte text `src` to UTF-16 in `dst`, storing
// at most `n` units; the terminator is stored only when it fits, and a pair is
// never split. Returns the units stored before the terminator, or the all-ones
// value for an invalid multibyte sequence. With `dst` null, `n` is ignored and
// the result is the units the whole text needs.
HOSTWIN_API std::size_t mbstowcs(char16_t* dst, const char* src, std::size_t n);

// Converts the NUL-terminated UTF-16 text `src` to multibyte text in `dst`,
// storing at most `n` bytes; a character that does not fit whole ends the
// conversion, and the terminator is stored only when it fits. Returns the
// bytes stored before the terminator, or the all-ones value for a lone
// surrogate or a character the locale cannot represent. With `dst` null, `n`
// is ignored and the result is the bytes the whole text needs.
HOSTWIN_API std::size_t wcstombs(char* dst, const char16_t* src, std::size_t n);
