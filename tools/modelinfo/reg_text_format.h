// The text format of Windows' own `reg export` (Version 5.00): keys and values
// of HKEY_LOCAL_MACHINE as UTF-16LE text with a byte order mark and CR LF line
// ends, written as Windows writes it and read back strictly, so that a backup
// made here restores through Windows' `reg import` and one made there
// restores here.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\ORVA]
//   @="the default value"
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,ff,...      a line of bytes ends in a backslash where it
//     03,04                      goes on, at 80 columns
//   "Other"=hex(7):...           any other type by its number in hexadecimal
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modelinfo::tool {

struct reg_text_value {
  std::u16string name;  // empty: the key's default value
  std::uint32_t type = 0;
  std::string data;  // the value's bytes as the registry holds them
};

struct reg_text_key {
  std::u16string path;  // below HKEY_LOCAL_MACHINE, components joined by '\'; empty: HKEY_LOCAL_MACHINE itself
  std::vector<reg_text_value> values;
  std::size_t line = 0;  // where a parsed file names the key
};

// The file's bytes for `keys`, in their order, each value in its key's order.
// A REG_SZ is written as text only when its bytes are exactly text and one
// terminator, and a REG_DWORD as a number only when it is four bytes; any
// other data is written as bytes (hex(1):, hex(4):), so that every value reads
// back as it was.
std::string write_reg_text(const std::vector<reg_text_key>& keys);

struct reg_text_error {
  std::size_t line = 0;
  std::string what;
};

// Reads a whole file into `out` (keys in the order the file names them, a key
// named twice once, at its first place, a value given twice as its last).
// On any fault returns false with the line and what is wrong, `out` then
// unchanged; a key deletion ([-KEY]) or a value deletion ("NAME"=-) is such a
// fault, as is a key outside HKEY_LOCAL_MACHINE or beyond the registry's limits.
bool parse_reg_text(std::string_view bytes, std::vector<reg_text_key>& out, reg_text_error& error);

// "HKEY_LOCAL_MACHINE" and the path below it, as the file writes a key.
std::u16string reg_text_key_name(const std::u16string& path);

}  // namespace modelinfo::tool
