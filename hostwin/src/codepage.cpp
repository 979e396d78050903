// MultiByteToWideChar and WideCharToMultiByte for the host's ANSI code page,
// UTF-8, and for the single-byte Windows code page 1252 that a Windows
// computer's own ANSI code page often is. Ill-formed UTF-8 is replaced
// sequence by sequence as Windows does: a lead byte swallows the
// continuation bytes that can still make a valid character, and the bytes so
// far become one U+FFFD.
#include <hostwin/codepage.h>

#include <cstdint>
#include <cstring>

#include "utf.h"

namespace hostwin {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr UINT windows_western = 1252;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character from text[at, size); `valid` is false for an
// ill-formed sequence, whose bytes are then consumed as one replacement.
struct decoded {
  char32_t code;
  std::size_t length;
  bool valid;
};

decoded decode_utf8(const unsigned char* text, std::size_t at, std::size_t size) {
  unsigned char lead = text[at];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t trailing;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    code = lead & 0x07;
  } else {
    return {replacement, 1, false};  // a stray continuation byte or a byte no character starts with
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < trailing; ++i) {
    if (at + length >= size || !is_continuation(text[at + length])) return {replacement, length, false};
    code = (code << 6) | (text[at + length] & 0x3F);
    ++length;
    if (i == 0) {
      // The first continuation byte decides: overlong forms, surrogates and
      // values past U+10FFFF end the sequence here.
      bool bad = (trailing == 2 && (code < 0x20 || (code >= 0x360 && code <= 0x37F))) ||
                 (trailing == 3 && (code < 0x10 || code >= 0x110));
      if (bad) return {replacement, length, false};
    }
  }
  return {code, length, true};
}

// Appends `code` as UTF-16 through `put`, which returns false when full.
template <typename Put>
bool put_utf16(char32_t code, Put&& put) {
  if (code < 0x10000) return put(static_cast<char16_t>(code));
  code -= 0x10000;
  return put(static_cast<char16_t>(0xD800 + (code >> 10))) && put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

bool is_utf8_code_page(UINT code_page) {
  return code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP || code_page == CP_UTF8;
}

// Code page 1252: bytes below 0x80 and from 0xA0 up are the characters of the
// same value; 0x80 to 0x9F as below, where the five bytes the code page
// leaves undefined are the control characters of the same value, as Windows
// maps them (so that every byte comes back).
constexpr char16_t windows_1252_high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t from_1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? windows_1252_high[byte - 0x80] : static_cast<char16_t>(byte);
}

// The byte of a unit in code page 1252, or none.
bool to_1252(char16_t unit, char* byte) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    *byte = static_cast<char>(unit);
    return true;
  }
  for (std::size_t i = 0; i < 32; ++i)
    if (windows_1252_high[i] == unit) {
      *byte = static_cast<char>(0x80 + i);
      return true;
    }
  return false;
}

// Code page 1252 one unit for one byte; a unit without a byte becomes the
// default character, '?' (Windows maps some of them to a look-alike instead).
int to_wide_1252(LPCSTR source, std::size_t size, LPWSTR target, int target_length) {
  if (target_length != 0 && size > static_cast<std::size_t>(target_length)) {
    for (int i = 0; i < target_length; ++i) target[i] = from_1252(static_cast<unsigned char>(source[i]));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (target_length != 0)
    for (std::size_t i = 0; i < size; ++i) target[i] = from_1252(static_cast<unsigned char>(source[i]));
  return static_cast<int>(size);
}

int to_narrow_1252(LPCWSTR source, std::size_t size, LPSTR target, int target_length, LPCSTR default_char,
                   BOOL* used_default_char) {
  if (used_default_char != nullptr) *used_default_char = FALSE;
  bool fits = target_length == 0 || size <= static_cast<std::size_t>(target_length);
  std::size_t converted = fits ? size : static_cast<std::size_t>(target_length);
  for (std::size_t i = 0; i < converted; ++i) {
    char byte = 0;
    if (!to_1252(source[i], &byte)) {
      byte = default_char != nullptr ? *default_char : '?';
      if (used_default_char != nullptr) *used_default_char = TRUE;
    }
    if (target_length != 0) target[i] = byte;
  }
  if (!fits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(size);
}

// Encodes the UTF-16 unit at text[at] (with its partner when it begins a
// pair) as UTF-8 into out; returns the bytes written and sets `units`.
std::size_t encode_utf8(const char16_t* text, std::size_t at, std::size_t size, char* out, std::size_t* units,
                        bool* valid) {
  char32_t code = text[at];
  *units = 1;
  *valid = true;
  if (code >= 0xD800 && code <= 0xDFFF) {
    if (code <= 0xDBFF && at + 1 < size && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[at + 1] - 0xDC00);
      *units = 2;
    } else {
      code = replacement;
      *valid = false;
    }
  }
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    decoded next = decode_utf8(bytes, at, text.size());
    put_utf16(next.code, [&](char16_t unit) {
      wide.push_back(unit);
      return true;
    });
    at += next.length;
  }
  return wide;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char bytes[4];
    std::size_t units;
    bool valid;
    std::size_t length = encode_utf8(text.data(), at, text.size(), bytes, &units, &valid);
    narrow.append(bytes, length);
    at += units;
  }
  return narrow;
}

}  // namespace hostwin

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR target,
                        int target_length) {
  if (source == nullptr || source_length == 0 || target_length < 0 || (target == nullptr && target_length != 0) ||
      !(hostwin::is_utf8_code_page(code_page) || code_page == hostwin::windows_western)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t size = source_length < 0 ? std::strlen(source) + 1 : static_cast<std::size_t>(source_length);
  if (code_page == hostwin::windows_western) return hostwin::to_wide_1252(source, size, target, target_length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::size_t written = 0;
  bool full = false;
  auto put = [&](char16_t unit) {
    if (target_length != 0) {
      if (written == static_cast<std::size_t>(target_length)) {
        full = true;
        return false;
      }
      target[written] = unit;
    }
    ++written;
    return true;
  };
  for (std::size_t at = 0; at < size;) {
    hostwin::decoded next = hostwin::decode_utf8(bytes, at, size);
    if (!next.valid && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    // A character whose pair of units does not fit is not split.
    if (target_length != 0 && next.code >= 0x10000 && written + 2 > static_cast<std::size_t>(target_length))
      full = true;
    if (full || !hostwin::put_utf16(next.code, put)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    at += next.length;
  }
  return static_cast<int>(written);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR target, int target_length,
                        LPCSTR default_char, BOOL* used_default_char) {
  if (source == nullptr || source_length == 0 || target_length < 0 || (target == nullptr && target_length != 0) ||
      !(hostwin::is_utf8_code_page(code_page) || code_page == hostwin::windows_western)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t size = static_cast<std::size_t>(source_length);
  if (source_length < 0) {
    size = 0;
    while (source[size] != u'\0') ++size;
    ++size;
  }
  if (code_page == hostwin::windows_western)
    return hostwin::to_narrow_1252(source, size, target, target_length, default_char, used_default_char);
  bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  std::size_t written = 0;
  for (std::size_t at = 0; at < size;) {
    char bytes[4];
    std::size_t units;
    bool valid;
    std::size_t length = hostwin::encode_utf8(source, at, size, bytes, &units, &valid);
    if (!valid && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (target_length != 0) {
      if (written + length > static_cast<std::size_t>(target_length)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      std::memcpy(target + written, bytes, length);
    }
    written += length;
    at += units;
  }
  return static_cast<int>(written);
}
