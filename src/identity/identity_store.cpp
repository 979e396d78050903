// The identity readers and writers: SystemConfiguration, ModelName and
// SerialNumber of HKEY_LOCAL_MACHINE\SOFTWARE\ORVA, as wide text in the
// caller's buffer. Byte counts are twice the length in wide characters; no
// terminator is added or stripped, and a value's type is not checked.
#include "modelinfo.h"

#include <cstdint>
#include <cstdio>

#include "common/platform.h"
#include "common/unique_hkey.h"
#include "identity/identity_key.h"

namespace modelinfo {
namespace {

// Twice the length, in 32 bits. A negative length has no meaning: callers
// refuse it before this.
DWORD byte_count(int length) { return static_cast<DWORD>(static_cast<std::uint32_t>(length) * 2u); }

int read_identity_value(const WCHAR* name, modelinfo_wchar* buffer, int length) {
  // A null buffer would turn the query into a size-only one that succeeds
  // without copying anything: refused, like a negative capacity.
  if (buffer == nullptr || length < 0) return 0;
  DWORD size = byte_count(length);
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, identity_key_path, read_access);
  if (!key) return 0;
  DWORD type = REG_NONE;  // the registry's answer, not compared with REG_SZ
  LONG status = RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  return status == ERROR_SUCCESS ? 1 : 0;
}

int write_identity_value(const WCHAR* name, const modelinfo_wchar* text, int length) {
  if (text == nullptr || length < 0) return 0;
  return SetRegistryValue(identity_key_path, name, reinterpret_cast<const unsigned char*>(text), REG_SZ,
                          byte_count(length))
             ? 1
             : 0;
}

}  // namespace
}  // namespace modelinfo

int ReadSystemConfigurationNameFromRegistry(modelinfo_wchar* buffer, int length) {
  return modelinfo::read_identity_value(WIDE("SystemConfiguration"), buffer, length);
}

int ReadModelNameFromRegistry(modelinfo_wchar* buffer, int length) {
  return modelinfo::read_identity_value(WIDE("ModelName"), buffer, length);
}

int ReadSerialFromRegistry(modelinfo_wchar* buffer, int length) {
  return modelinfo::read_identity_value(WIDE("SerialNumber"), buffer, length);
}

int SetSystemConfigurationNameToRegistry(const modelinfo_wchar* text, int length) {
  return modelinfo::write_identity_value(WIDE("SystemConfiguration"), text, length);
}

int SetSerialNumberToRegistry(const modelinfo_wchar* text, int length) {
  int written = modelinfo::write_identity_value(WIDE("SerialNumber"), text, length);
  // Formatted print, no flush: the line leaves with the process's next flush.
  if (written)
    std::printf("SetRegistryValue success\n");
  else
    std::printf("SetRegistryValue fail\n");
  return written;
}
