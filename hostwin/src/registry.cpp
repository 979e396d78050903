// The registry entry points: argument checks in Windows's order and with its
// errors (matched against Wine), handles with the access they were opened
// with, and the store underneath (registry_store.cpp).
#include <hostwin/registry.h>
#include <hostwin/registry_controls.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "registry_lock.h"
#include "registry_store.h"

namespace hostwin::registry {
namespace {

// Rights that change the store: a store this process may not write refuses
// a handle that asks for any of them, as HKLM refuses a user who is no
// administrator.
constexpr REGSAM write_rights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

struct key_handle {
  key_ref key;
  REGSAM access;
};

// Handles handed out and not yet closed; a value not in here is no handle.
class handle_table {
 public:
  HKEY add(key_ref key, REGSAM access) {
    auto* handle = new key_handle{std::move(key), access};
    std::lock_guard<std::mutex> guard(lock_);
    try {
      live_.insert(handle);
    } catch (...) {
      delete handle;
      throw;
    }
    return reinterpret_cast<HKEY>(handle);
  }
  bool remove(HKEY key) {
    auto* handle = reinterpret_cast<key_handle*>(key);
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (live_.erase(handle) == 0) return false;
    }
    delete handle;
    return true;
  }
  std::optional<key_handle> find(HKEY key) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = live_.find(reinterpret_cast<key_handle*>(key));
    if (found == live_.end()) return std::nullopt;
    return **found;
  }
  std::size_t size() {
    std::lock_guard<std::mutex> guard(lock_);
    return live_.size();
  }

 private:
  std::mutex lock_;
  std::unordered_set<key_handle*> live_;
};

handle_table& handles() {
  static handle_table table;
  return table;
}

// The key a handle stands for: the predefined root with every right, or a
// handle of ours. Other roots are not provided.
std::optional<key_handle> resolve(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return key_handle{key_ref{}, KEY_ALL_ACCESS};
  return handles().find(key);
}

// The key a handle names in the store as it is now.
LONG key_id_of(const key_handle& handle, key_id& out) { return settle(handle.key, out); }

// Generic rights as the registry maps them; the view flags select nothing
// here, since the host has one view.
REGSAM granted_rights(REGSAM desired) {
  REGSAM rights = desired & ~(GENERIC_ALL | GENERIC_EXECUTE | GENERIC_WRITE | GENERIC_READ | MAXIMUM_ALLOWED |
                              KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (desired & GENERIC_READ) rights |= KEY_READ;
  if (desired & GENERIC_WRITE) rights |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) rights |= KEY_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) rights |= KEY_ALL_ACCESS;
  return rights;
}

std::u16string text_or_empty(LPCWSTR text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// The components of a subkey path, empty ones skipped; each at most 255
// units, as Windows allows.
LONG split_path(LPCWSTR subkey, key_parts& parts) {
  parts.clear();
  parts.reserve(4);
  if (subkey == nullptr) return ERROR_SUCCESS;
  if (subkey[0] == u'\\') return ERROR_BAD_PATHNAME;
  const char16_t* cursor = subkey;
  while (*cursor != u'\0') {
    const char16_t* end = cursor;
    while (*end != u'\0' && *end != u'\\') ++end;
    auto length = static_cast<std::size_t>(end - cursor);
    if (length > max_key_name) return ERROR_INVALID_PARAMETER;
    if (length > 0) parts.emplace_back(cursor, length);
    cursor = *end == u'\\' ? end + 1 : end;
  }
  return ERROR_SUCCESS;
}

// Entry points never let an exception out: allocation failure is the
// registry's out-of-memory error.
template <class Body>
LONG guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

bool empty_text(LPCWSTR text) { return text == nullptr || text[0] == u'\0'; }

}  // namespace
}  // namespace hostwin::registry

using namespace hostwin::registry;

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return guarded([&]() -> LONG {
    std::optional<key_handle> parent = resolve(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    // The root itself, as Windows hands it back for an empty path.
    if (hKey == HKEY_LOCAL_MACHINE && empty_text(lpSubKey)) {
      *phkResult = HKEY_LOCAL_MACHINE;
      return ERROR_SUCCESS;
    }
    key_parts parts;
    LONG status = split_path(lpSubKey, parts);
    if (status != ERROR_SUCCESS) return status;
    REGSAM rights = granted_rights(samDesired);
    key_ref key;
    if (hKey == HKEY_LOCAL_MACHINE && !(rights & write_rights)) {
      // A read: the key in the tree this process read last, checked against
      // the file by the query that follows.
      status = open_key(std::move(parts), key);
    } else {
      key_id base = root_id;
      status = key_id_of(*parent, base);
      if (status == ERROR_SUCCESS) status = find_key(base, parts, key.id);
    }
    if (status != ERROR_SUCCESS) return status;
    if (rights & write_rights) {
      status = check_writable();
      if (status != ERROR_SUCCESS) return status;
    }
    *phkResult = handles().add(std::move(key), rights);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD /*dwOptions*/,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  // Volatile keys are kept like the others: nothing here outlives a boot anyway.
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return guarded([&]() -> LONG {
    std::optional<key_handle> parent = resolve(hKey);
    if (!parent) return ERROR_INVALID_HANDLE;
    key_parts parts;
    LONG status = split_path(lpSubKey, parts);
    if (status != ERROR_SUCCESS) return status;
    REGSAM rights = granted_rights(samDesired);
    if (rights & write_rights) {
      status = check_writable();
      if (status != ERROR_SUCCESS) return status;
    }
    key_id base = root_id;
    status = key_id_of(*parent, base);
    if (status != ERROR_SUCCESS) return status;
    key_ref key;
    status = find_key(base, parts, key.id);
    bool created = false;
    if (status == ERROR_FILE_NOT_FOUND) {
      if (!(parent->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      status = create_key(base, parts, key.id, created);
    }
    if (status != ERROR_SUCCESS) return status;
    *phkResult = handles().add(std::move(key), rights);
    if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    value_view found;
    LONG status = read_value(key->key, text_or_empty(lpValueName), found);
    if (status == ERROR_FILE_NOT_FOUND && lpData == nullptr && lpcbData != nullptr) *lpcbData = 0;  // as Wine
    if (status != ERROR_SUCCESS) return status;
    const stored_value& value = *found.value;

    auto size = static_cast<DWORD>(value.bytes.size());
    if (lpType != nullptr) *lpType = value.type;
    if (lpData == nullptr) {
      if (lpcbData != nullptr) *lpcbData = size;
      return ERROR_SUCCESS;
    }
    DWORD capacity = *lpcbData;
    *lpcbData = size;
    if (capacity < size) return ERROR_MORE_DATA;  // the buffer is left as it was
    std::memcpy(lpData, value.bytes.data(), size);
    // Text that was stored without its terminator gets one in the caller's
    // buffer when there is room for it; the size reported stays the stored one.
    bool text = value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
    if (text && size > 0 && capacity - size >= sizeof(char16_t)) {
      bool ends_in_nul = size >= 2 ? value.bytes[size - 1] == '\0' && value.bytes[size - 2] == '\0'
                                   : value.bytes[0] == '\0';
      if (!ends_in_nul) {
        lpData[size] = 0;
        lpData[size + 1] = 0;
      }
    }
    return ERROR_SUCCESS;
  });
}

LONG RegQueryMultipleValuesW(HKEY hKey, PVALENTW val_list, DWORD num_vals, LPWSTR lpValueBuf, LPDWORD ldwTotsize) {
  if (ldwTotsize == nullptr || (val_list == nullptr && num_vals > 0)) return ERROR_INVALID_PARAMETER;
  // As Wine fills them: the total from zero, each size from zero as its
  // value is looked up, in order, up to the first that fails; the bytes of
  // those that fit.
  DWORD capacity = *ldwTotsize;
  *ldwTotsize = 0;
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE)) {
      if (num_vals > 0) val_list[0].ve_valuelen = 0;
      return ERROR_ACCESS_DENIED;
    }
    std::vector<std::u16string> names;
    names.reserve(num_vals);
    for (DWORD i = 0; i < num_vals; ++i) names.push_back(text_or_empty(val_list[i].ve_valuename));
    std::shared_ptr<const key_tree> tree;
    std::vector<const stored_value*> values;
    LONG status = read_values(key->key, names, tree, values);
    if (status != ERROR_SUCCESS) return status;
    std::uint64_t needed = 0;
    auto* buffer = reinterpret_cast<BYTE*>(lpValueBuf);
    for (DWORD i = 0; i < num_vals; ++i) {
      val_list[i].ve_valuelen = 0;
      if (values[i] == nullptr) {
        *ldwTotsize = static_cast<DWORD>(needed);
        return ERROR_FILE_NOT_FOUND;
      }
      const stored_value& value = *values[i];
      auto size = static_cast<DWORD>(value.bytes.size());
      val_list[i].ve_valuelen = size;
      if (buffer != nullptr && needed + size <= capacity) {
        std::copy(value.bytes.begin(), value.bytes.end(), buffer + needed);
        val_list[i].ve_valueptr = reinterpret_cast<DWORD_PTR>(buffer + needed);
        val_list[i].ve_type = value.type;
      }
      needed += size;
    }
    *ldwTotsize = static_cast<DWORD>(needed);
    return buffer != nullptr && needed <= capacity ? ERROR_SUCCESS : ERROR_MORE_DATA;
  });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  // Unlike Windows, a string is stored with exactly the bytes given: nothing
  // past cbData is read to guess at a terminator the caller left out.
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (lpValueName != nullptr && std::char_traits<char16_t>::length(lpValueName) > max_value_name)
      return ERROR_INVALID_PARAMETER;
    if (lpData == nullptr && cbData > 0) return ERROR_NOACCESS;
    key_id id = root_id;
    LONG status = key_id_of(*key, id);
    return status != ERROR_SUCCESS ? status : write_value(id, text_or_empty(lpValueName), dwType, lpData, cbData);
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    key_id id = root_id;
    LONG status = key_id_of(*key, id);
    return status != ERROR_SUCCESS ? status : delete_value(id, text_or_empty(lpValueName));
  });
}

LONG RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return handles().remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    bool own_key = empty_text(lpSubKey);
    if (own_key && !(key->access & DELETE)) return ERROR_ACCESS_DENIED;
    key_parts parts;
    LONG status = split_path(lpSubKey, parts);
    if (status != ERROR_SUCCESS) return status;
    key_id base = root_id;
    status = key_id_of(*key, base);
    if (status != ERROR_SUCCESS) return status;
    key_id target = root_id;
    status = find_key(base, parts, target);
    if (status != ERROR_SUCCESS) return status;
    return delete_tree(target, own_key);
  });
}

namespace {

// Copies a name with its terminator when it fits in `capacity` units.
bool copy_name(const std::u16string& name, LPWSTR out, DWORD capacity) {
  if (name.size() >= capacity) return false;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = u'\0';
  return true;
}

}  // namespace

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr) return ERROR_INVALID_PARAMETER;
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    std::shared_ptr<const key_listing> listing;
    LONG status = list_key(key->key, listing);
    if (status != ERROR_SUCCESS) return status;
    if (dwIndex >= listing->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string& name = listing->subkeys[dwIndex];
    if (!copy_name(name, lpName, *lpcchName)) return ERROR_MORE_DATA;
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = u'\0';
    if (lpcchClass != nullptr) *lpcchClass = 0;
    if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
      (lpData != nullptr && lpcbData == nullptr))
    return ERROR_INVALID_PARAMETER;
  return guarded([&]() -> LONG {
    std::optional<key_handle> key = resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::shared_ptr<const key_listing> listing;
    LONG status = list_key(key->key, listing);
    if (status != ERROR_SUCCESS) return status;
    if (dwIndex >= listing->values.size()) return ERROR_NO_MORE_ITEMS;
    const named_value& value = listing->values[dwIndex];
    auto size = static_cast<DWORD>(value.value.bytes.size());
    if (!copy_name(value.name, lpValueName, *lpcchValueName)) return ERROR_MORE_DATA;
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    if (lpType != nullptr) *lpType = value.value.type;
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    DWORD capacity = *lpcbData;
    *lpcbData = size;
    if (lpData == nullptr) return ERROR_SUCCESS;
    if (capacity < size) return ERROR_MORE_DATA;
    std::copy(value.value.bytes.begin(), value.value.bytes.end(), lpData);
    return ERROR_SUCCESS;
  });
}

// Test controls: only in the tests' build of this library (hostwin/CMakeLists.txt).
#if defined(HOSTWIN_TEST_CONTROLS)
namespace hostwin::test {

std::size_t live_key_handles() { return registry::handles().size(); }
void refuse_registry_writes(bool refuse) { registry::set_refuse_writes(refuse); }
void reopen_registry() { registry::reopen(); }
void set_registry_lock_wait(int milliseconds) { registry::set_lock_wait(milliseconds); }
std::size_t registry_listings_made() { return registry::listings_made(); }
std::optional<std::u16string> stored_key_path(std::u16string_view path) {
  registry::key_parts parts;
  if (registry::split_path(std::u16string(path).c_str(), parts) != ERROR_SUCCESS) return std::nullopt;
  return registry::stored_key_path(parts);
}
std::optional<std::u16string> stored_value_name(std::u16string_view path, std::u16string_view name) {
  registry::key_parts parts;
  if (registry::split_path(std::u16string(path).c_str(), parts) != ERROR_SUCCESS) return std::nullopt;
  return registry::stored_value_name(parts, std::u16string(name));
}

}  // namespace hostwin::test
#endif
