// The identity readers and writers: the values of identity_values.h in
// HKEY_LOCAL_MACHINE\SOFTWARE\ORVA, as wide text in the caller's buffer. Byte counts are twice the length in wide
// characters; no terminator is added or stripped, and a value's type is not checked.
#include "modelinfo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/unique_hkey.h"
#include "identity/identity_key.h"
#include "identity/identity_values.h"
#include "identity/stored_identity.h"

namespace modelinfo {
namespace {

// Twice the length, in 32 bits. A negative length has no meaning: callers
// refuse it before this.
DWORD byte_count(int length) { return static_cast<DWORD>(static_cast<std::uint32_t>(length) * 2u); }

int read_identity_value(std::int32_t id, modelinfo_wchar* buffer, int length) {
  // A null buffer would turn the query into a size-only one that succeeds
  // without copying anything: refused, like a negative capacity.
  if (buffer == nullptr || length < 0) return 0;
  DWORD size = byte_count(length);
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, identity_key_path, read_access);
  if (!key) return 0;
  DWORD type = REG_NONE;  // the registry's answer, not compared with REG_SZ
  LONG status = RegQueryValueExW(key.get(), identity_value_of(id).wide_name, nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &size);
  return status == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

bool read_stored_identity(modelinfo_wchar (&name)[identity_name_capacity],
                          modelinfo_wchar (&serial)[identity_serial_capacity]) {
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, identity_key_path, read_access);
  if (!key) return false;
  // Room for both at their most: a value longer than its own buffer either
  // overflows this one (ERROR_MORE_DATA) or is caught by its size below.
  modelinfo_wchar both[identity_name_capacity + identity_serial_capacity];
  VALENTW values[] = {
      {const_cast<WCHAR*>(identity_value_of(MODELINFO_SYSTEM_CONFIGURATION).wide_name), 0, 0, 0},
      {const_cast<WCHAR*>(identity_value_of(MODELINFO_SERIAL_NUMBER).wide_name), 0, 0, 0},
  };
  DWORD size = sizeof both;
  if (RegQueryMultipleValuesW(key.get(), values, 2, reinterpret_cast<WCHAR*>(both), &size) != ERROR_SUCCESS)
    return false;
  if (values[0].ve_valuelen > sizeof name || values[1].ve_valuelen > sizeof serial) return false;
  // Each value's bytes by their place in `both`, where the query put them.
  const auto* bytes = reinterpret_cast<const unsigned char*>(both);
  auto place = [&](const VALENTW& value) { return bytes + (value.ve_valueptr - reinterpret_cast<DWORD_PTR>(bytes)); };
  if (values[0].ve_valuelen > 0) std::memcpy(name, place(values[0]), values[0].ve_valuelen);
  if (values[1].ve_valuelen > 0) std::memcpy(serial, place(values[1]), values[1].ve_valuelen);
  return true;
}

namespace {

int write_identity_value(std::int32_t id, const modelinfo_wchar* text, int length) {
  const identity_value& value = identity_value_of(id);
  int written = 0;
  if (text != nullptr && length >= 0)
    written = SetRegistryValue(identity_key_path, value.wide_name, reinterpret_cast<const unsigned char*>(text), REG_SZ,
                               byte_count(length))
                  ? 1
                  : 0;
  // Formatted print, no flush: the line leaves with the process's next
  // flush. A refused argument is a failed write too.
  if (value.write_prints) {
    if (written)
      std::printf("SetRegistryValue success\n");
    else
      std::printf("SetRegistryValue fail\n");
  }
  return written;
}

}  // namespace
}  // namespace modelinfo

int ReadSystemConfigurationNameFromRegistry(modelinfo_wchar* buffer, int length) {
  return modelinfo::read_identity_value(MODELINFO_SYSTEM_CONFIGURATION, buffer, length);
}

int ReadModelNameFromRegistry(modelinfo_wchar* buffer, int length) {
  return modelinfo::read_identity_value(MODELINFO_MODEL_NAME, buffer, length);
}

int ReadSerialFromRegistry(modelinfo_wchar* buffer, int length) {
  return modelinfo::read_identity_value(MODELINFO_SERIAL_NUMBER, buffer, length);
}

int SetSystemConfigurationNameToRegistry(const modelinfo_wchar* text, int length) {
  return modelinfo::write_identity_value(MODELINFO_SYSTEM_CONFIGURATION, text, length);
}

int SetSerialNumberToRegistry(const modelinfo_wchar* text, int length) {
  return modelinfo::write_identity_value(MODELINFO_SERIAL_NUMBER, text, length);
}
