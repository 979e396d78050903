// Where the identity store is (the host's file, MODELINFO_REGISTRY, or the
// Windows registry key) and what its errors say about it.
#pragma once

#include <optional>
#include <string>

namespace modelinfo::tool {

// The store's file (MODELINFO_REGISTRY, or the default) on the host, the
// registry key on Windows.
std::string store_location();

// On the host, a MODELINFO_REGISTRY that is set but empty names no store: it
// is refused (a usage error, said on standard error) rather than taken for
// the default. True when the setting is usable.
bool registry_setting_usable(const std::string& command);

// What a registry error code says about the store, as a reason.
std::string store_error_reason(long code);

// Why the last write of the store on this thread failed, when a file beside
// the store was the cause (the host's writers' lock held past the wait, or a
// lock or next file that is not the writers'): the sentence to show.
std::optional<std::string> store_write_failure();

// On the host, a note when there is no store but a store of release 0.1.0
// (registry.db) lies in its folder: which file, and the way over.
std::optional<std::string> old_store_note();

// On the host, a warning when the store's folder may be written by users
// other than its owner: what the store holds is then theirs to decide.
std::optional<std::string> shared_store_folder_warning();

}  // namespace modelinfo::tool
