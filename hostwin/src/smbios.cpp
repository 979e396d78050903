#include "smbios.h"

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "settings.h"

namespace hostwin::smbios {
namespace {

constexpr std::uint8_t type_system = 1;
constexpr std::uint8_t type_baseboard = 2;
constexpr std::uint8_t type_config_options = 12;
constexpr std::uint8_t type_end_of_table = 127;
constexpr std::size_t header_length = 4;

// One structure: its formatted area and its string set (the strings one
// after another, each NUL-terminated).
struct structure {
  const std::uint8_t* formatted;
  std::size_t formatted_length;
  std::vector<std::string> strings;

  // The byte at `offset` of the formatted area, if the structure has it.
  std::optional<std::uint8_t> byte_at(std::size_t offset) const {
    if (offset >= formatted_length) return std::nullopt;
    return formatted[offset];
  }
  // Whether the byte at `offset` numbers a string the structure lacks.
  bool bad_index(std::size_t offset) const {
    std::optional<std::uint8_t> number = byte_at(offset);
    return number && *number > strings.size();
  }
  // The string that the byte at `offset` numbers (from 1; 0 is none).
  std::optional<std::string> string_at(std::size_t offset) const {
    std::optional<std::uint8_t> number = byte_at(offset);
    if (!number || *number == 0 || *number > strings.size()) return std::nullopt;
    return strings[*number - 1];
  }
};

// The structure at table[at]; sets `next` to where the following one starts.
// Nothing when the structure does not fit in the table.
std::optional<structure> read_structure(const std::uint8_t* table, std::size_t size, std::size_t at,
                                        std::size_t* next) {
  if (size - at < header_length) return std::nullopt;
  std::size_t length = table[at + 1];
  if (length < header_length || length > size - at) return std::nullopt;
  structure found{table + at, length, {}};
  std::size_t cursor = at + length;
  // The string set ends with an empty string; with no strings it is two NULs.
  if (cursor < size && table[cursor] == 0) {
    if (cursor + 1 >= size || table[cursor + 1] != 0) return std::nullopt;
    *next = cursor + 2;
    return found;
  }
  while (true) {
    std::size_t end = cursor;
    while (end < size && table[end] != 0) ++end;
    if (end >= size) return std::nullopt;  // a string runs off the table
    found.strings.emplace_back(reinterpret_cast<const char*>(table + cursor), end - cursor);
    cursor = end + 1;
    if (cursor >= size) return std::nullopt;  // no terminating empty string
    if (table[cursor] == 0) break;
  }
  *next = cursor + 1;
  return found;
}

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<std::string> read_id_file(const std::string& folder, const char* name) {
  std::optional<std::string> text = read_text_file(folder + "/" + name);
  if (text && !text->empty() && text->back() == '\n') text->pop_back();
  return text;
}

std::uint64_t little_endian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t number = 0;
  for (std::size_t i = size; i > 0; --i) number = number << 8 | static_cast<std::uint8_t>(bytes[at + i - 1]);
  return number;
}

}  // namespace

identity parse_table(const std::uint8_t* table, std::size_t size) {
  identity found;
  bool have_system = false;
  bool have_board = false;
  std::size_t at = 0;
  while (table != nullptr && at < size) {
    std::size_t next = 0;
    std::optional<structure> item = read_structure(table, size, at, &next);
    if (!item) {
      found.damage = "the structure at byte " + std::to_string(at) + " of the table runs past its end (" +
                     std::to_string(size) + " bytes)";
      break;
    }
    std::uint8_t type = item->formatted[0];
    ++found.structures;
    if (type == type_end_of_table) break;
    std::string bad;  // the first string number beyond the structure's strings
    if (type == type_system && (item->bad_index(0x04) || item->bad_index(0x05)))
      bad = "the system structure";
    else if (type == type_baseboard &&
             (item->bad_index(0x04) || item->bad_index(0x05) || item->bad_index(0x06) || item->bad_index(0x07)))
      bad = "the baseboard structure";
    if (!bad.empty() && found.damage.empty())
      found.damage = bad + " at byte " + std::to_string(at) + " of the table numbers a string it does not hold";
    if (type == type_system && !have_system) {
      have_system = true;
      found.system_manufacturer = item->string_at(0x04);
      found.system_product_name = item->string_at(0x05);
    } else if (type == type_baseboard && !have_board) {
      have_board = true;
      found.board_manufacturer = item->string_at(0x04);
      found.board_product = item->string_at(0x05);
      found.board_version = item->string_at(0x06);
      found.board_serial_number = item->string_at(0x07);
    } else if (type == type_config_options) {
      // The count of options, each the string of that number.
      std::uint8_t count = item->byte_at(0x04).value_or(0);
      for (std::size_t number = 1; number <= count && number <= item->strings.size(); ++number)
        found.config_options.push_back(item->strings[number - 1]);
      if (count > item->strings.size() && found.damage.empty())
        found.damage = "the configuration options at byte " + std::to_string(at) + " of the table number " +
                       std::to_string(count) + " strings but hold " + std::to_string(item->strings.size());
    }
    at = next;
  }
  return found;
}

identity parse_saved(const std::string& saved) {
  std::size_t offset = 0;
  std::uint64_t length = saved.size();
  if (saved.compare(0, 5, "_SM3_") == 0 && saved.size() >= 0x18) {
    length = little_endian(saved, 0x0C, 4);  // the table's maximum size
    offset = static_cast<std::size_t>(std::min<std::uint64_t>(little_endian(saved, 0x10, 8), saved.size()));
  } else if (saved.compare(0, 4, "_SM_") == 0 && saved.size() >= 0x1C) {
    length = little_endian(saved, 0x16, 2);
    offset = static_cast<std::size_t>(std::min<std::uint64_t>(little_endian(saved, 0x18, 4), saved.size()));
  } else if (saved.compare(0, 5, "_DMI_") == 0 && saved.size() >= 0x0C) {
    length = little_endian(saved, 0x06, 2);
    offset = static_cast<std::size_t>(std::min<std::uint64_t>(little_endian(saved, 0x08, 4), saved.size()));
  }
  std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, saved.size() - offset));
  return parse_table(reinterpret_cast<const std::uint8_t*>(saved.data()) + offset, size);
}

bool has_entry_point(const std::string& saved) {
  return saved.compare(0, 5, "_SM3_") == 0 || saved.compare(0, 4, "_SM_") == 0 || saved.compare(0, 5, "_DMI_") == 0;
}

identity read_machine(const std::string& table_path, const std::string& id_folder) {
  // A saved table stands for this machine's; one that cannot be read is a
  // machine whose firmware gives nothing.
  if (const char* saved = setting("MODELINFO_SMBIOS"); saved != nullptr && *saved != '\0') {
    std::optional<std::string> bytes = read_text_file(saved);
    return bytes ? parse_saved(*bytes) : identity{};
  }
  if (std::optional<std::string> table = read_text_file(table_path); table && !table->empty()) {
    const std::string& bytes = *table;
    return parse_table(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  identity found;
  found.board_manufacturer = read_id_file(id_folder, "board_vendor");
  found.board_product = read_id_file(id_folder, "board_name");
  found.board_version = read_id_file(id_folder, "board_version");
  found.board_serial_number = read_id_file(id_folder, "board_serial");
  found.system_manufacturer = read_id_file(id_folder, "sys_vendor");
  found.system_product_name = read_id_file(id_folder, "product_name");
  return found;
}

}  // namespace hostwin::smbios
