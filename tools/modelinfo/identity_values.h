// The identity store's values (the library's table, identity/identity_values.h)
// through the library's readers, and their removal, which no export offers,
// through the registry itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "identity/identity_values.h"
#include "modelinfo.h"

namespace modelinfo::tool {

using identity_value_kind = modelinfo::identity_value;
using modelinfo::identity_value_of;
using modelinfo::identity_values;

const identity_value_kind* find_identity_value(const std::string& name);  // case-insensitive

// For help and messages: a field of every value (its name, its JSON key) in
// the table's order, listed as a sentence lists them ("A, B and C" with
// `last_joint` " and "), and how many values there are, in words ("three").
std::string identity_value_list(const char* identity_value_kind::*field, const char* last_joint);
std::string identity_value_count();

// The value as the library narrows it for a lookup (the bytes GetModelInfo
// gives and get-int looks up with) when the reader gives it within
// `capacity` wide characters.
std::optional<std::string> read_identity_value(const identity_value_kind& value, int capacity);

// Value `id` (MODELINFO_SYSTEM_CONFIGURATION, ...) as the identification reads it.
std::optional<std::string> read_identity_value(std::int32_t id);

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

// Why a read of a registry value gave nothing: ERROR_FILE_NOT_FOUND for a
// key or value that is not there, another code when the store cannot be
// read; ERROR_SUCCESS with the value's size when it is there after all.
struct registry_probe {
  long code = 0;
  bool key_missing = false;
  unsigned long size = 0;
};
registry_probe probe_registry_value(const std::basic_string<modelinfo_wchar>& key,
                                    const std::basic_string<modelinfo_wchar>& value);

// A stored value as the tool shows it: read, missing (nothing stored),
// longer than the reader's capacity, or the store cannot be read.
struct stored_value {
  enum class state { present, missing, too_long, unreadable } status = state::missing;
  std::optional<std::string> text;  // present: narrowed as for a lookup
  std::size_t characters = 0;       // too_long: wide characters stored, up to a terminator
  std::size_t bytes = 0;            // too_long: the value's size
  long code = 0;                    // unreadable: the registry's error
};
stored_value read_stored_value(const identity_value_kind& value, int capacity);

// Why the identification ignores a value too long for `capacity` characters.
std::string too_long_reason(const stored_value& value, int capacity);

struct failure;

// The failure to report when the identity store cannot be read (not when
// it holds nothing).
std::optional<failure> unreadable_identity_store();

// "cannot read the identity store STORE: REASON (error N)".
std::string unreadable_store_message(const stored_value& value);

// Removes the value from HKEY_LOCAL_MACHINE\SOFTWARE\ORVA; a value or key
// that is not there counts as removed. On failure `error` says why.
bool delete_identity_value(const identity_value_kind& value, std::string& error);

}  // namespace modelinfo::tool
