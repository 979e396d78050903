#include "identity_values.h"

#include "platform.h"

#include <cctype>
#include <vector>

#include "common/unique_hkey.h"
#include "text.h"

namespace modelinfo::tool {

const identity_value_kind identity_values[3] = {
    {"SystemConfiguration", "systemConfiguration", ReadSystemConfigurationNameFromRegistry, 20},
    {"ModelName", "modelName", ReadModelNameFromRegistry, 20},
    {"SerialNumber", "serialNumber", ReadSerialFromRegistry, 2},
};

const identity_value_kind* find_identity_value(const std::string& name) {
  for (const identity_value_kind& value : identity_values) {
    std::string known = value.name;
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(known[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return &value;
  }
  return nullptr;
}

std::optional<std::string> read_identity_value(const identity_value_kind& value, int capacity) {
  // Zero-filled, as the identification reads: the readers add no terminator.
  std::vector<modelinfo_wchar> buffer(static_cast<std::size_t>(capacity) + 1, 0);
  if (value.read(buffer.data(), capacity) != 1) return std::nullopt;
  return to_utf8(buffer.data(), static_cast<std::size_t>(capacity));
}

bool delete_identity_value(const identity_value_kind& value, std::string& error) {
  modelinfo::unique_hkey key;
  LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, MODELINFO_WIDE("SOFTWARE\\ORVA"), 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              key.put());
  if (opened == ERROR_FILE_NOT_FOUND) return true;  // no identity stored at all
  if (opened != ERROR_SUCCESS) {
    error = "cannot open HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA to change it (error " + std::to_string(opened) + ")";
    return false;
  }
  wide_string name = ascii_wide(value.name);
  LONG status = RegDeleteValueW(key.get(), name.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
  error = std::string("cannot remove ") + value.name + " (error " + std::to_string(status) + ")";
  return false;
}

}  // namespace modelinfo::tool
