// 16-bit mbstowcs/wcstombs on top of the C library's restartable conversions,
// which follow the process's LC_CTYPE. In the "C" locale a process starts
// with, the Windows run-time maps each byte to the wide unit of the same value
// and back, where the C library would refuse every byte from 0x80 up; that
// locale follows Windows.
#include <hostwin/crt_text.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include <langinfo.h>

namespace {

constexpr std::size_t invalid = static_cast<std::size_t>(-1);

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The "C" (or "POSIX") locale of the calling thread: its character set is
// ASCII by the C library's name for it.
// NOLINTNEXTLINE(concurrency-mt-unsafe): the thread's own locale, which nothing of ours changes
bool in_c_locale() { return std::strcmp(::nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0; }

std::size_t bytes_to_units(char16_t* dst, const char* src, std::size_t n) {
  std::size_t length = std::strlen(src);
  if (dst == nullptr) return length;
  std::size_t stored = 0;
  for (; stored < length && stored < n; ++stored) dst[stored] = static_cast<unsigned char>(src[stored]);
  if (stored < n) dst[stored] = u'\0';
  return stored;
}

std::size_t units_to_bytes(char* dst, const char16_t* src, std::size_t n) {
  std::size_t length = 0;
  while (src[length] != 0) {
    if (src[length] > 0xFF) return invalid;
    ++length;
  }
  if (dst == nullptr) return length;
  std::size_t stored = 0;
  for (; stored < length && stored < n; ++stored) dst[stored] = static_cast<char>(src[stored]);
  if (stored < n) dst[stored] = '\0';
  return stored;
}

}  // namespace

std::size_t mbstowcs(char16_t* dst, const char* src, std::size_t n) {
  if (in_c_locale()) return bytes_to_units(dst, src, n);
  std::mbstate_t state{};
  std::size_t stored = 0;
  for (;;) {
    wchar_t wide = 0;
    // The text is NUL-terminated, so no character reaches past MB_LEN_MAX bytes
    // beyond what is there; a truncated one (-2) meets the NUL and is invalid.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): with a state of its own, shared with no thread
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
  if (in_c_locale()) return units_to_bytes(dst, src, n);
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
    // NOLINTNEXTLINE(concurrency-mt-unsafe): with a state of its own, shared with no thread
    std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(code), &state);
    if (length == invalid) return invalid;
    if (dst != nullptr) {
      if (n - stored < length) return stored;
      for (std::size_t i = 0; i < length; ++i) dst[stored + i] = bytes[i];
    }
    stored += length;
  }
}
