// The identity store's values as the tool reads them, through the library's
// readers, and their removal, which no export offers, through the library's
// internal removal (identity/identity_removal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "identity_value_names.h"
#include "modelinfo.h"

namespace modelinfo::tool {

// The value as the library narrows it for a lookup (the bytes GetModelInfo
// gives and get-int looks up with) when the reader gives it within
// `capacity` wide characters.
std::optional<std::string> read_identity_value(const identity_value_kind& value, int capacity);

// Value `id` (MODELINFO_SYSTEM_CONFIGURATION, ...) as the identification reads it.
std::optional<std::string> read_identity_value(std::int32_t id);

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
