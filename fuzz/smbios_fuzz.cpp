// The SMBIOS table reader on arbitrary bytes: it never reads outside the
// table (AddressSanitizer watches a copy of exactly that size) and every
// string it returns came from the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "smbios.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> table(data, data + size);
  hostwin::smbios::identity found = hostwin::smbios::parse_table(table.data(), table.size());
  std::string bytes(table.begin(), table.end());
  auto check = [&](const std::string& text) {
    if (!text.empty() && bytes.find(text + '\0') == std::string::npos) std::abort();
  };
  for (const auto* each : {&found.board_manufacturer, &found.board_product, &found.board_version,
                           &found.board_serial_number, &found.system_manufacturer, &found.system_product_name})
    if (each->has_value()) check(**each);
  for (const std::string& option : found.config_options) check(option);
  return 0;
}
