// This machine's identity from its SMBIOS: the strings of the baseboard
// (type 2), the system (type 1) and the configuration options (type 12).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostwin::smbios {

struct identity {
  // Baseboard (type 2).
  std::optional<std::string> board_manufacturer;
  std::optional<std::string> board_product;
  std::optional<std::string> board_version;
  std::optional<std::string> board_serial_number;
  // System (type 1).
  std::optional<std::string> system_manufacturer;
  std::optional<std::string> system_product_name;
  // The strings of every type 12 structure, in table order.
  std::vector<std::string> config_options;
  // Structures read before the walk ended: none for bytes that are no table.
  std::size_t structures = 0;
  // Why the table is damaged, as dmidecode would find it: a structure that
  // runs past the table's end before the end-of-table structure, or
  // configuration options that number more strings than their structure
  // holds (dmidecode's "<BAD INDEX>"). Empty for a sound table.
  std::string damage;
};

// Reads a raw structure table (what /sys/firmware/dmi/tables/DMI holds).
// Never reads outside [table, table + size): a truncated or malformed
// structure ends the walk, keeping what came before it; a string number
// beyond a structure's strings reads as absent. The first type 1 and type 2
// structures count.
identity parse_table(const std::uint8_t* table, std::size_t size);

// A saved table: what dmidecode --dump-bin writes (an entry point whose
// table address is an offset into the file), or a bare structure table.
identity parse_saved(const std::string& saved);

// Whether the bytes begin with an SMBIOS entry point (_SM_, _SM3_ or _DMI_).
bool has_entry_point(const std::string& saved);

// With MODELINFO_SMBIOS set, the saved table that it names (as dmidecode
// --dump-bin writes it, or a bare structure table). Otherwise the table at
// `table_path` when it can be read, else what the id files in
// `id_folder` offer (board_vendor, board_name, board_version, board_serial,
// sys_vendor, product_name; no configuration options).
identity read_machine(const std::string& table_path = "/sys/firmware/dmi/tables/DMI",
                      const std::string& id_folder = "/sys/class/dmi/id");

}  // namespace hostwin::smbios
