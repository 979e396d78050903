// ReadAnyValueFromRegistry and SetRegistryValue: one value of any key under
// HKEY_LOCAL_MACHINE, read or written with the caller's type, bytes and byte
// count passed through unchanged.
#include "modelinfo.h"

#include "common/platform.h"
#include "common/unique_hkey.h"
#include "identity/identity_key.h"

bool ReadAnyValueFromRegistry(const modelinfo_wchar* keyPath, const modelinfo_wchar* valueName, unsigned char* data,
                              modelinfo_dword* type, modelinfo_dword* size) {
  modelinfo::unique_hkey key = modelinfo::open_key(HKEY_LOCAL_MACHINE, keyPath, modelinfo::read_access);
  if (!key) return false;
  // What the registry writes to the type and byte count stays there, also
  // the size needed after ERROR_MORE_DATA.
  LONG status = RegQueryValueExW(key.get(), valueName, nullptr, type, data, size);
  return status == ERROR_SUCCESS;
}

bool SetRegistryValue(const modelinfo_wchar* keyPath, const modelinfo_wchar* valueName, const unsigned char* data,
                      modelinfo_dword type, modelinfo_dword size) {
  modelinfo::unique_hkey key = modelinfo::open_key(HKEY_LOCAL_MACHINE, keyPath, modelinfo::write_access);
  if (!key) {
    // Missing: create it (with any keys missing on its path), close it, then
    // open again. Only the second open tells whether the key is there to write.
    modelinfo::create_key(HKEY_LOCAL_MACHINE, keyPath, modelinfo::write_access).reset();
    key = modelinfo::open_key(HKEY_LOCAL_MACHINE, keyPath, modelinfo::write_access);
    if (!key) return false;
  }
  LONG status = RegSetValueExW(key.get(), valueName, 0, type, data, size);
  return status == ERROR_SUCCESS;
}
