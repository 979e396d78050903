// Code pages: MultiByteToWideChar, WideCharToMultiByte and the run-time's
// conversions in the "C" locale.
#include "conformance/conformance.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace modelinfo::conformance {
namespace {

std::string to_wide(UINT code_page, DWORD flags, const std::string& text, int offered) {
  WCHAR buffer[16];
  for (WCHAR& unit : buffer) unit = 0xABAB;
  SetLastError(0);
  int result = MultiByteToWideChar(code_page, flags, text.c_str(), -1, offered == 0 ? nullptr : buffer, offered);
  std::string out = std::to_string(result) + " error " + std::to_string(GetLastError());
  for (int i = 0; i < result && offered > 0; ++i) out += " " + hex(buffer[i]).substr(4);
  return out;
}

std::string to_narrow(UINT code_page, const std::u16string& text, int offered) {
  char buffer[16];
  std::memset(buffer, 0xAB, sizeof buffer);
  std::basic_string<WCHAR> wide(text.begin(), text.end());
  SetLastError(0);
  int result =
      WideCharToMultiByte(code_page, 0, wide.c_str(), -1, offered == 0 ? nullptr : buffer, offered, nullptr, nullptr);
  std::string out = std::to_string(result) + " error " + std::to_string(GetLastError());
  for (int i = 0; i < result && offered > 0; ++i) out += " " + hex(static_cast<unsigned char>(buffer[i])).substr(6);
  return out;
}

// The run-time's conversions in the "C" locale a process starts with.
std::string c_locale_to_wide(const char* text) {
  WCHAR buffer[8];
  for (WCHAR& unit : buffer) unit = 0xABAB;
  std::size_t result = mbstowcs(buffer, text, 8);
  if (result == static_cast<std::size_t>(-1)) return "invalid";
  std::string out = std::to_string(result);
  for (std::size_t i = 0; i <= result; ++i) out += " " + hex(buffer[i]).substr(4);
  return out;
}

std::string c_locale_to_narrow(const std::u16string& text) {
  std::basic_string<WCHAR> wide(text.begin(), text.end());
  char buffer[8];
  std::memset(buffer, 0xAB, sizeof buffer);
  std::size_t result = wcstombs(buffer, wide.c_str(), 8);
  if (result == static_cast<std::size_t>(-1)) return "invalid";
  std::string out = std::to_string(result);
  for (std::size_t i = 0; i <= result; ++i) out += " " + hex(static_cast<unsigned char>(buffer[i])).substr(6);
  return out;
}

const conformance_case cases[] = {
    {"utf8_to_wide", [] { return to_wide(CP_UTF8, 0, "Caf\xC3\xA9", 8); }, "5 error 0 0043 0061 0066 00e9 0000"},
    {"utf8_to_wide_size_only", [] { return to_wide(CP_UTF8, 0, "Caf\xC3\xA9", 0); }, "5 error 0"},
    {"utf8_ill_formed_becomes_replacement", [] { return to_wide(CP_UTF8, 0, "a\xFF", 8); }, "3 error 0 0061 fffd 0000"},
    {"utf8_ill_formed_refused_when_strict", [] { return to_wide(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 8); },
     "0 error 1113"},
    {"utf8_to_wide_buffer_too_small", [] { return to_wide(CP_UTF8, 0, "abcd", 2); }, "0 error 122"},
    // SMBIOS text reaches WMI through the ANSI code page. A Windows with a
    // single-byte page (1252, as in a Wine prefix) gives each byte back.
    {"ansi_code_page_gives_a_byte_from_0x80_up_back",
     [] {
       return to_wide(CP_ACP, 0,
                      "\xC4"
                      "B",
                      8);
     },
     "3 error 0 00c4 0042 0000", nullptr,
     "the host's ANSI code page is UTF-8: a board's SMBIOS byte from 0x80 up that is no UTF-8 becomes U+FFFD (3 "
     "bytes narrowed), which moves the identity's ten-byte cut; the tool warns of such a board",
     "3 error 0 fffd 0042 0000"},
    // Code page 1252, a Windows computer's usual ANSI code page: bytes 0x80 to
    // 0x9F are its own characters (an undefined byte, 0x81, the control
    // character of its value), the rest those of the same value; and back.
    {"windows_1252_to_wide", [] { return to_wide(1252, 0, "\x80\x81\x9F\xC4", 8); },
     "5 error 0 20ac 0081 0178 00c4 0000"},
    {"wide_to_windows_1252", [] { return to_narrow(1252, u"\u20ac\u0081\u0178\u00c4", 8); },
     "5 error 0 80 81 9f c4 00"},
    {"wide_to_utf8", [] { return to_narrow(CP_UTF8, u"\u00e9\u20ac", 8); }, "6 error 0 c3 a9 e2 82 ac 00"},
    {"wide_to_utf8_lone_surrogate", [] { return to_narrow(CP_UTF8, u"a\xD800", 8); }, "5 error 0 61 ef bf bd 00"},
    {"wide_to_utf8_buffer_too_small", [] { return to_narrow(CP_UTF8, u"abcd", 2); }, "0 error 122"},
    // The "C" locale maps each byte to the unit of the same value and back.
    {"c_locale_mbstowcs_high_byte", [] { return c_locale_to_wide("Caf\xE9"); }, "4 0043 0061 0066 00e9 0000"},
    {"c_locale_wcstombs_unit_up_to_0xff", [] { return c_locale_to_narrow(u"Caf\u00e9"); }, "4 43 61 66 e9 00"},
    {"c_locale_wcstombs_unit_beyond_0xff", [] { return c_locale_to_narrow(u"\u20ac"); }, "invalid"},
};

INSTANTIATE_CONFORMANCE(code_pages, cases);

}  // namespace
}  // namespace modelinfo::conformance
