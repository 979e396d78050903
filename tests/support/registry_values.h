// Direct access to the registry for tests, through the platform's own API and
// independent of the exports under test: set up values the library then
// finds, read back what it stored, and start each case from an empty key.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "identity/identity_values.h"

namespace modelinfo::test {

inline const WCHAR* const identity_key = WIDE("SOFTWARE\\ORVA");

struct registry_value {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const registry_value& other) const { return type == other.type && bytes == other.bytes; }
};

void PrintTo(const registry_value& value, std::ostream* out);

// The bytes of UTF-16 text in little-endian order, as REG_SZ holds it.
std::string utf16_bytes(std::u16string_view text);

// A key handle of the tests' own, closed on every path.
class test_key {
 public:
  test_key() = default;
  ~test_key();
  test_key(const test_key&) = delete;
  test_key& operator=(const test_key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// RegDeleteTreeW of `path` under HKEY_LOCAL_MACHINE, with its result.
LONG delete_key(const WCHAR* path);
// Removes the identity key with everything in it; a failure fails the test.
void clear_identity_store();

// Writes one value (creating the key), type and bytes exact; a failure fails
// the test. Windows takes a NUL unit right after a string's bytes for a
// terminator the caller forgot and stores it too, so the bytes after the data
// here are no NUL.
void store_value(const WCHAR* path, const WCHAR* name, const registry_value& value);
bool key_exists(const WCHAR* path);
// The value as stored, or nothing when the key or the value is missing.
std::optional<registry_value> read_value(const WCHAR* path, const WCHAR* name);

// The same, for identity value `id` (MODELINFO_SYSTEM_CONFIGURATION, ...)
// under the name the library's table gives it.
inline const WCHAR* identity_value_name(std::int32_t id) { return modelinfo::identity_value_of(id).wide_name; }
inline void store_identity_value(std::int32_t id, const registry_value& value) {
  store_value(identity_key, identity_value_name(id), value);
}
inline std::optional<registry_value> stored_identity_value(std::int32_t id) {
  return read_value(identity_key, identity_value_name(id));
}

}  // namespace modelinfo::test
