// The identity store's three values through the library's readers, and their
// removal, which no export offers, through the registry itself.
#pragma once

#include <optional>
#include <string>

#include "modelinfo.h"

namespace modelinfo::tool {

struct identity_value_kind {
  const char* name;                    // the registry value name
  const char* json_key;                // its key in the tool's JSON outputs
  int (*read)(modelinfo_wchar*, int);  // the library's reader
  int identification_capacity;         // wide characters the identification reads of it
};

extern const identity_value_kind identity_values[3];  // SystemConfiguration, ModelName, SerialNumber
const identity_value_kind* find_identity_value(const std::string& name);  // case-insensitive

// The value as UTF-8 when the reader gives it within `capacity` wide characters.
std::optional<std::string> read_identity_value(const identity_value_kind& value, int capacity);

// Removes the value from HKEY_LOCAL_MACHINE\SOFTWARE\ORVA; a value or key
// that is not there counts as removed. On failure `error` says why.
bool delete_identity_value(const identity_value_kind& value, std::string& error);

}  // namespace modelinfo::tool
