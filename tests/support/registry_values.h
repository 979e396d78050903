// Direct access to the identity store for tests, through the platform's own
// registry API: set up values the library then finds, read back what it
// stored, and start each case from an empty key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace modelinfo::test {

struct registry_value {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const registry_value& other) const { return type == other.type && bytes == other.bytes; }
};

// The bytes of UTF-16 little-endian text, as REG_SZ stores it.
std::string utf16_bytes(std::u16string_view text);

// Removes HKEY_LOCAL_MACHINE\SOFTWARE\ORVA with everything in it.
void clear_identity_store();
// Writes one value of the identity key (creating the key), type and bytes exact.
void store_identity_value(const WCHAR* name, const registry_value& value);
// The value as stored, or nothing when the key or the value is missing.
std::optional<registry_value> stored_identity_value(const WCHAR* name);

}  // namespace modelinfo::test
