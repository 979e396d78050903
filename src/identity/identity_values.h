// The identity store's values, one row each. The store's readers and
// writers, the identification, the C interface and the tool take every
// value's name, capacity and functions from this table; a new value is a row
// here, its id in modelinfo_identity.h and its exports.
#pragma once

#include <cstdint>

#include "modelinfo.h"

namespace modelinfo {

// Wide characters the identification reads of the name values and of the
// serial number: the room for its texts, less the terminator.
inline constexpr int identity_name_capacity = MODELINFO_NAME_SIZE - 1;
inline constexpr int identity_serial_capacity = MODELINFO_SERIAL_SIZE - 1;

struct identity_value {
  std::int32_t id;                   // MODELINFO_SYSTEM_CONFIGURATION, ... of the C interface
  const char* name;                  // the registry value's name
  const modelinfo_wchar* wide_name;  // the same, as the registry takes it
  const char* json_key;              // its key in the tool's JSON outputs
  // Wide characters the identification reads of it; 0 when it does not read it.
  int identification_capacity;
  int (*read)(modelinfo_wchar* buffer, int length);       // the library's reader
  int (*write)(const modelinfo_wchar* text, int length);  // its writer, nullptr when it has none
  bool write_prints;                                      // the writer prints "SetRegistryValue success" or "fail"
};

// Not constexpr: where the exports are imported from a DLL their addresses
// are known only once it is loaded.
inline const identity_value identity_values[] = {
    {MODELINFO_SYSTEM_CONFIGURATION, "SystemConfiguration", MODELINFO_WIDE("SystemConfiguration"),
     "systemConfiguration", identity_name_capacity, ReadSystemConfigurationNameFromRegistry,
     SetSystemConfigurationNameToRegistry, false},
    {MODELINFO_MODEL_NAME, "ModelName", MODELINFO_WIDE("ModelName"), "modelName", identity_name_capacity,
     ReadModelNameFromRegistry, nullptr, false},
    {MODELINFO_SERIAL_NUMBER, "SerialNumber", MODELINFO_WIDE("SerialNumber"), "serialNumber", identity_serial_capacity,
     ReadSerialFromRegistry, SetSerialNumberToRegistry, true},
};

// The row of C-interface id `id`, nullptr for an id no row has.
inline const identity_value* find_identity_value(std::int32_t id) {
  for (const identity_value& value : identity_values)
    if (value.id == id) return &value;
  return nullptr;
}

// The row of a value the library knows, for code that names it.
inline const identity_value& identity_value_of(std::int32_t id) { return *find_identity_value(id); }

}  // namespace modelinfo
