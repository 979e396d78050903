// What the identity tests share: direct access to the registry through the
// platform's own API (to set up values and read back what the library
// stored, independent of the exports under test), poisoned buffers, and a
// fixture that starts each case without the identity key.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <hostwin/test_controls.h>

#include "common/platform.h"
#include "modelinfo.h"
#include "support/host_layer.h"

namespace modelinfo::test {

using wide_string = std::basic_string<modelinfo_wchar>;

inline const WCHAR* const identity_key = WIDE("SOFTWARE\\ORVA");
constexpr unsigned char poison = 0xAB;

struct stored_value {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const stored_value& other) const { return type == other.type && bytes == other.bytes; }
};

inline void PrintTo(const stored_value& value, std::ostream* out) {
  *out << "type " << value.type << ", " << value.bytes.size() << " bytes:";
  for (unsigned char byte : value.bytes) *out << ' ' << std::hex << static_cast<int>(byte) << std::dec;
}

// The bytes of UTF-16 text in little-endian order, as REG_SZ holds it.
inline std::string utf16_bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The same text as the platform's wide characters, for the exports.
inline wide_string wide(const std::u16string& text) { return wide_string(text.begin(), text.end()); }

// A key handle of the tests' own.
class test_key {
 public:
  test_key() = default;
  ~test_key() {
    if (key_ != nullptr && key_ != HKEY_LOCAL_MACHINE) RegCloseKey(key_);
  }
  test_key(const test_key&) = delete;
  test_key& operator=(const test_key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

inline LONG delete_key(const WCHAR* path) { return RegDeleteTreeW(HKEY_LOCAL_MACHINE, path); }

inline void store_value(const WCHAR* path, const WCHAR* name, const stored_value& value) {
  test_key key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.out(), nullptr),
            ERROR_SUCCESS);
  // Windows takes a NUL unit right after a string's bytes for a terminator
  // the caller forgot and stores it too; what follows here is no NUL.
  std::string data = value.bytes + "ZZ";
  ASSERT_EQ(RegSetValueExW(key.get(), name, 0, value.type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(value.bytes.size())),
            ERROR_SUCCESS);
}

inline bool key_exists(const WCHAR* path) {
  test_key key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) == ERROR_SUCCESS;
}

inline std::optional<stored_value> read_value(const WCHAR* path, const WCHAR* name) {
  test_key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) != ERROR_SUCCESS)
    return std::nullopt;
  stored_value value;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  value.bytes.assign(size, '\0');
  if (RegQueryValueExW(key.get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(&value.bytes[0]), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  value.bytes.resize(size);
  return value;
}

// What the registry itself puts in a buffer of `capacity` bytes (poisoned
// first) for the value: the oracle for what a reader hands back unchanged.
inline std::string registry_buffer(const WCHAR* path, const WCHAR* name, std::size_t buffer_size, DWORD capacity) {
  std::string buffer(buffer_size, static_cast<char>(poison));
  test_key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out()) != ERROR_SUCCESS)
    return buffer;
  DWORD type = 0;
  RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &capacity);
  return buffer;
}

// Each case starts without the identity key and, on the host, ends with every
// key handle closed and writes allowed again.
class registry_test : public testing::Test {
 protected:
  void SetUp() override {
    LONG status = delete_key(identity_key);
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
  }
  void TearDown() override {
    if (host_layer) {
      hostwin::test::refuse_registry_writes(false);
      EXPECT_EQ(hostwin::test::live_key_handles(), 0u) << "a key handle was left open";
    }
    delete_key(identity_key);
  }
};

}  // namespace modelinfo::test
