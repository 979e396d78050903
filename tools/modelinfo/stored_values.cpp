#include "stored_values.h"

#include "common/platform.h"

#include <string>
#include <vector>

#include "common/unique_hkey.h"
#include "common/wide_text.h"
#include "errors.h"
#include "identity/identity_key.h"
#include "identity/identity_removal.h"
#include "store_location.h"
#include "text.h"

namespace modelinfo::tool {

std::optional<std::string> read_identity_value(const identity_value_kind& value, int capacity) {
  // Zero-filled, as the identification reads: the readers add no terminator.
  auto units = static_cast<std::size_t>(capacity);
  std::vector<modelinfo_wchar> buffer(units + 1, 0);
  if (value.read(buffer.data(), capacity) != 1) return std::nullopt;
  // Narrowed as the identification narrows it, into room for every character's longest form.
  std::vector<char> narrow(units * 8 + 1, '\0');
  narrow_stored_text(narrow.data(), narrow.size(), buffer.data(), units);
  return std::string(narrow.data());
}

std::optional<std::string> read_identity_value(std::int32_t id) {
  const identity_value_kind& value = identity_value_of(id);
  return read_identity_value(value, value.identification_capacity);
}

stored_value read_stored_value(const identity_value_kind& value, int capacity) {
  stored_value result;
  result.text = read_identity_value(value, capacity);
  if (result.text) {
    result.status = stored_value::state::present;
    return result;
  }
  // The reader says only that it gave nothing: the registry says why.
  wide_string key_path = modelinfo::identity_key_path;
  wide_string name = value.wide_name;
  registry_probe probe = probe_registry_value(key_path, name);
  if (probe.code == ERROR_FILE_NOT_FOUND) return result;  // nothing stored
  if (probe.code == ERROR_SUCCESS) {
    // There, but longer than the reader's room.
    result.status = stored_value::state::too_long;
    result.characters = probe.size / 2;
    result.bytes = probe.size;
    std::vector<modelinfo_wchar> units(result.characters + 1, 0);
    modelinfo_dword room = static_cast<modelinfo_dword>(units.size() * 2);
    if (ReadAnyValueFromRegistry(key_path.c_str(), name.c_str(), reinterpret_cast<unsigned char*>(units.data()),
                                 nullptr, &room)) {
      std::size_t length = 0;
      while (length < result.characters && units[length] != 0) ++length;
      result.characters = length;
      std::vector<char> narrow(length * 8 + 1, '\0');
      narrow_stored_text(narrow.data(), narrow.size(), units.data(), length);
      result.text = std::string(narrow.data());
    }
    return result;
  }
  result.status = stored_value::state::unreadable;
  result.code = probe.code;
  return result;
}

registry_probe probe_registry_value(const wide_string& key_path, const wide_string& value) {
  registry_probe probe;
  LONG opened = ERROR_SUCCESS;
  modelinfo::unique_hkey key =
      modelinfo::open_key(HKEY_LOCAL_MACHINE, key_path.c_str(), KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
  if (!key) {
    probe.code = opened;
    probe.key_missing = opened == ERROR_FILE_NOT_FOUND;
    return probe;
  }
  DWORD size = 0;
  probe.code = RegQueryValueExW(key.get(), value.c_str(), nullptr, nullptr, nullptr, &size);
  probe.size = size;
  return probe;
}

std::string too_long_reason(const stored_value& value, int capacity) {
  return "ignored: the stored value is " + std::to_string(value.bytes) + " bytes (" + std::to_string(value.characters) +
         " characters" + (value.bytes > value.characters * 2 ? " and a terminator" : "") + "), longer than the " +
         std::to_string(capacity * 2) + " bytes (" + std::to_string(capacity) + " characters) a lookup can use";
}

std::string unreadable_store_message(const stored_value& value) {
  return "cannot read the identity store " + store_location() + ": " + store_error_reason(value.code) + " (error " +
         std::to_string(value.code) + ")";
}

bool delete_identity_value(const identity_value_kind& value, std::string& error) {
  modelinfo::identity_removal removal = modelinfo::remove_identity_value(value);
  if (removal.removed()) return true;
  if (removal.failed_step == modelinfo::identity_removal::step::open_key) {
    error = "cannot open the identity store " + store_location() +
            " to change it: " + store_error_reason(removal.status) + " (error " + std::to_string(removal.status) + ")";
  } else {
    error = std::string("cannot remove ") + value.name + " (error " + std::to_string(removal.status) + ")";
  }
  return false;
}

std::optional<failure> unreadable_identity_store() {
  for (const identity_value_kind& value : identity_values) {
    if (value.identification_capacity == 0) continue;  // not read by the identification
    stored_value read = read_stored_value(value, value.identification_capacity);
    if (read.status == stored_value::state::unreadable)
      return failure{"cannot-read-store", read.code, std::nullopt, store_location(), unreadable_store_message(read)};
  }
  return std::nullopt;
}

}  // namespace modelinfo::tool
