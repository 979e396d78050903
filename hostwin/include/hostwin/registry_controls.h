// Registry test controls and counters (see test_controls.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <hostwin/api.h>

namespace hostwin::test {

// Key handles opened or created and not yet closed, in this process.
HOSTWIN_API std::size_t live_key_handles();

// While set, the store refuses to change, as a store opened read-only: every
// write (RegCreateKeyExW of a missing key, RegSetValueExW, RegDeleteTreeW)
// and every open or creation that asks for a right to write fails with
// ERROR_ACCESS_DENIED.
HOSTWIN_API void refuse_registry_writes(bool refuse);

// Closes this process's store: the next registry call opens the one that
// MODELINFO_REGISTRY (and MODELINFO_REGISTRY_READONLY) name then. Handles
// still open refer to keys of the old store by number; close them first.
HOSTWIN_API void reopen_registry();

// How long a write waits for another writer's turn before it fails with
// ERROR_BUSY, in milliseconds (10,000 unless set).
HOSTWIN_API void set_registry_lock_wait(int milliseconds);

// How many listings of a key's subkeys and values this process has made
// (an enumeration makes one per key and store generation, whatever its
// count of calls).
HOSTWIN_API std::size_t registry_listings_made();

// The case a key path (under HKEY_LOCAL_MACHINE) or a value name was created
// with, or nothing when it does not exist.
HOSTWIN_API std::optional<std::u16string> stored_key_path(std::u16string_view path);
HOSTWIN_API std::optional<std::u16string> stored_value_name(std::u16string_view path, std::u16string_view name);

}  // namespace hostwin::test
