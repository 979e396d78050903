#include "support/registry_values.h"

#include <stdexcept>

namespace modelinfo::test {
namespace {

const WCHAR* const identity_key = WIDE("SOFTWARE\\ORVA");

// A key handle of the test's own, closed on every path.
class open_key {
 public:
  open_key() = default;
  ~open_key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  open_key(const open_key&) = delete;
  open_key& operator=(const open_key&) = delete;
  HKEY* put() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::string utf16_bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

void clear_identity_store() {
  LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, identity_key);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    throw std::runtime_error("cannot clear the identity key: " + std::to_string(status));
}

void store_identity_value(const WCHAR* name, const registry_value& value) {
  open_key key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, identity_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the identity key");
  if (RegSetValueExW(key.get(), name, 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                     static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS)
    throw std::runtime_error("cannot store an identity value");
}

std::optional<registry_value> stored_identity_value(const WCHAR* name) {
  open_key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, identity_key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  registry_value value;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  value.bytes.resize(size);
  if (RegQueryValueExW(key.get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  value.bytes.resize(size);
  return value;
}

}  // namespace modelinfo::test
