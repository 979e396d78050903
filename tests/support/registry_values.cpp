/*
 * Writes, reads back and deletes registry values under HKEY_LOCAL_MACHINE by calling the Win32
 * registry functions directly. The helpers that open a key do so through a test_key, whose
 * destructor closes it on early returns too. A value travels as its type plus raw bytes, so odd
 * lengths and absent terminators stay visible to a test.
 */
#include "support/registry_values.h"

#include <gtest/gtest.h>

namespace modelinfo::test {

void PrintTo(const registry_value& value, std::ostream* out) {
  *out << "type " << value.type << ", " << value.bytes.size() << " bytes:";
  // The loop variable is unsigned so that a byte such as 0xC4 prints as c4 instead of a
  // sign-extended negative number.
  for (unsigned char byte : value.bytes) *out << ' ' << std::hex << static_cast<int>(byte) << std::dec;
}

// U+20AC becomes the bytes AC 20. No terminator is added, so a caller that wants one includes it
// in the text.
std::string utf16_bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

test_key::~test_key() {
  if (key_ != nullptr && key_ != HKEY_LOCAL_MACHINE) RegCloseKey(key_);
}

LONG delete_key(const WCHAR* path) { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, path); }

void clear_identity_store() {
  LONG status = delete_key(identity_key);
  // A key that does not exist is as good as cleared.
  EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << "cannot clear the identity key: " << status;
}

// ASSERT_EQ returns from this function only; the calling test runs on after a failure.
void store_value(const WCHAR* path, const WCHAR* name, const registry_value& value) {
  test_key key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  std::string data = value.bytes + "ZZ";
  ASSERT_EQ(RegSetValueExW(key.get(), name, 0, value.type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(value.bytes.size())),
            ERROR_SUCCESS);
}

bool key_exists(const WCHAR* path) {
  test_key key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) == ERROR_SUCCESS;
}

std::optional<registry_value> read_value(const WCHAR* path, const WCHAR* name) {
  test_key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) != ERROR_SUCCESS)
    return std::nullopt;
  registry_value value;
  DWORD size = 0;
  // Called without a buffer, the query only reports the size, which the second call then fills.
  if (RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  value.bytes.assign(size, '\0');
  if (RegQueryValueExW(key.get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  value.bytes.resize(size);
  return value;
}

}  // namespace modelinfo::test
