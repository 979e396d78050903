// 16-bit mbstowcs/wcstombs on top of the C library's restartable conversions,
// which follow the process's LC_CTYPE.
#include <hostwin/crt_text.h>

#include <climits>
#include <cwchar>

namespace {

constexpr std::size_t invalid = static_cast<std::size_t>(-1);

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t mbstowcs(char16_t* dst, const char* src, std::size_t n) {
  std::mbstate_t state{};
  std::size_t stored = 0;
  for (;;) {
    wchar_t wide = 0;
    // The text is NUL-terminated, so no character reaches past MB_LEN_MAX bytes
    // beyond what is there; a truncated one (-2) meets the NUL and is invalid.
    std::size_t used = std::mbrtowc(&wide, src, MB_LEN_MAX, &state);
    if (used == invalid || used == static_cast<std::size_t>(-2)) return invalid;
    auto code = static_cast<char32_t>(wide);
    if (code == 0) {
      if (dst != nullptr && stored < n) dst[stored] = u'\0';
      return stored;
    }
    if (code > 0x10FFFF || is_high_surrogate(code) || is_low_surrogate(code)) return invalid;
    std::size_t units = code > 0xFFFF ? 2 : 1;
    if (dst != nullptr) {
      if (n - stored < units) return stored;
      if (units == 2) {
        code -= 0x10000;
        dst[stored] = static_cast<char16_t>(0xD800 + (code >> 10));
        dst[stored + 1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      } else {
        dst[stored] = static_cast<char16_t>(code);
      }
    }
    stored += units;
    src += used;
  }
}

std::size_t wcstombs(char* dst, const char16_t* src, std::size_t n) {
  std::mbstate_t state{};
  std::size_t stored = 0;
  for (;;) {
    char32_t code = *src++;
    if (code == 0) {
      if (dst != nullptr && stored < n) dst[stored] = '\0';
      return stored;
    }
    if (is_low_surrogate(code)) return invalid;
    if (is_high_surrogate(code)) {
      if (!is_low_surrogate(*src)) return invalid;
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(*src++) - 0xDC00);
    }
    char bytes[MB_LEN_MAX];
    std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(code), &state);
    if (length == invalid) return invalid;
    if (dst != nullptr) {
      if (n - stored < length) return stored;
      for (std::size_t i = 0; i < length; ++i) dst[stored + i] = bytes[i];
    }
    stored += length;
  }
}
