// What the identity tests share beyond the registry access of
// support/registry_values.h: poisoned buffers, the registry's own answer as an
// oracle, and a fixture that starts each case without the identity key.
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
#include "support/registry_values.h"

namespace modelinfo::test {

using wide_string = std::basic_string<modelinfo_wchar>;

constexpr unsigned char poison = 0xAB;

// UTF-16 text as the platform's wide characters, for the exports.
inline wide_string wide(const std::u16string& text) { return wide_string(text.begin(), text.end()); }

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
