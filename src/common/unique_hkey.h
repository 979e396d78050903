// Owner of a registry key handle: closed once, on every path. A predefined
// root (HKEY_LOCAL_MACHINE and its kin) is never closed, since Windows hands
// the root itself back for an empty subkey path.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/platform.h"
#include "common/unique_owner.h"

namespace modelinfo {

// The predefined roots are the sign-extended values 0x80000000..0x80000007.
inline bool is_predefined_key(HKEY key) noexcept {
  auto value = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(key));
  return value >= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000000u)) &&
         value <= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000007u));
}

struct hkey_policy {
  using value_type = HKEY;
  static value_type empty() noexcept { return nullptr; }
  static bool is_empty(const value_type& key) noexcept { return key == nullptr; }
  static void release(value_type& key) noexcept {
    if (!is_predefined_key(key)) RegCloseKey(key);  // its result tells nothing to act on
  }
};
using unique_hkey = unique_owner<hkey_policy>;

// RegOpenKeyExW's key, or an empty owner when the open fails: a failed open
// hands out no handle, so nothing it wrote to its out-parameter is closed.
// The open's own result goes to `status` when one is given.
inline unique_hkey open_key(HKEY root, const WCHAR* path, REGSAM access, LONG* status = nullptr) {
  HKEY opened = nullptr;
  LONG result = RegOpenKeyExW(root, path, 0, access, &opened);
  if (status != nullptr) *status = result;
  return result == ERROR_SUCCESS ? unique_hkey(opened) : unique_hkey();
}

// RegCreateKeyExW's key (a non-volatile key, with any keys missing on its
// path), or an empty owner when the call fails, as for open_key.
inline unique_hkey create_key(HKEY root, const WCHAR* path, REGSAM access, LONG* status = nullptr) {
  HKEY created = nullptr;
  LONG result = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &created, nullptr);
  if (status != nullptr) *status = result;
  return result == ERROR_SUCCESS ? unique_hkey(created) : unique_hkey();
}

static_assert(!std::is_copy_constructible_v<unique_hkey>, "a key handle has one owner");
static_assert(!std::is_copy_assignable_v<unique_hkey>, "a key handle has one owner");
static_assert(std::is_nothrow_move_constructible_v<unique_hkey>);

}  // namespace modelinfo
