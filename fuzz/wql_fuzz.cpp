// The WQL parser on arbitrary UTF-16 text (two bytes a unit): no crash, and a
// class name it finds is a word of the query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string query;
  for (std::size_t at = 0; at + 1 < size; at += 2) query += static_cast<char16_t>(data[at] | (data[at + 1] << 8));
  std::optional<std::u16string> found = hostwin::parse_select_all(query);
  if (found && (found->empty() || query.find(*found) == std::u16string::npos)) std::abort();
  return 0;
}
