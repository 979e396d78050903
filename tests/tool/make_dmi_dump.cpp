// Writes a saved DMI table as dmidecode --dump-bin does (an SMBIOS 3 entry
// point whose table address is the table's offset in the file, 0x20), for a
// rugged tablet whose board options carry the identity FLD7TABLET / R; with
// "beyond-ascii", a board whose identity option starts with the byte 0xC4,
// which only a single-byte code page gives back as it is.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

void append_structure(bytes& table, std::uint8_t type, std::uint16_t handle, bytes formatted,
                      const std::vector<std::string>& strings) {
  table.push_back(type);
  table.push_back(static_cast<std::uint8_t>(4 + formatted.size()));
  table.push_back(static_cast<std::uint8_t>(handle & 0xFF));
  table.push_back(static_cast<std::uint8_t>(handle >> 8));
  table.insert(table.end(), formatted.begin(), formatted.end());
  for (const std::string& text : strings) {
    table.insert(table.end(), text.begin(), text.end());
    table.push_back(0);
  }
  if (strings.empty()) table.push_back(0);
  table.push_back(0);
}

}  // namespace

int main(int argc, char** argv) {
  bool beyond_ascii = argc == 3 && std::string(argv[2]) == "beyond-ascii";
  if (argc != 2 && !beyond_ascii) {
    std::fprintf(stderr, "usage: make_dmi_dump FILE [beyond-ascii]\n");
    return 2;
  }
  bytes table;
  bytes system(0x1B - 4, 0);  // manufacturer, product name: strings 1 and 2
  system[0] = 1;
  system[1] = 2;
  append_structure(table, 1, 0x0001, system, {"ORVA", "ORVA Field 7 Rugged Tablet"});
  append_structure(table, 2, 0x0002, {1, 2, 3, 4}, {"ORVA", "FT-7", "3.1", "FT7-00815"});
  append_structure(table, 12, 0x0003, {2},
                   {"SKU7", beyond_ascii ? "\xC4"
                                           "BCDEFGHIJK"
                                         : "FLD7TABLETR"});
  append_structure(table, 127, 0x0004, {}, {});

  bytes file(0x20, 0);
  const char anchor[] = "_SM3_";
  for (int i = 0; i < 5; ++i) file[i] = static_cast<std::uint8_t>(anchor[i]);
  file[0x06] = 0x18;  // entry point length
  file[0x07] = 3;     // SMBIOS 3.0
  file[0x0A] = 1;     // entry point revision
  for (int i = 0; i < 4; ++i) file[0x0C + i] = static_cast<std::uint8_t>(table.size() >> (8 * i));
  file[0x10] = 0x20;  // the table's address: its offset in the file
  std::uint8_t sum = 0;
  for (int i = 0; i < 0x18; ++i) sum = static_cast<std::uint8_t>(sum + file[i]);
  file[0x05] = static_cast<std::uint8_t>(0x100 - sum);
  file.insert(file.end(), table.begin(), table.end());

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
