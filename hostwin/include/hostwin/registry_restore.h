// The host's registry as a whole, for restores (modelinfo reg import): what
// Windows offers no function for, since its registry is no single file.
#pragma once

#include <string>
#include <vector>

#include <hostwin/api.h>
#include <hostwin/registry.h>

namespace hostwin {

struct restored_value {
  std::u16string name;  // empty: the key's default value
  DWORD type = REG_NONE;
  std::string data;
};

struct restored_key {
  std::u16string path;  // below HKEY_LOCAL_MACHINE, components joined by '\'; empty: the root
  std::vector<restored_value> values;
};

// Makes the store hold exactly `keys` (and the keys on their paths), in one
// commit under the writers' turn, as every write is made: a reader sees the
// old store or the new one, never a part. A key or value named twice (in any
// case) is the later one. ERROR_INVALID_PARAMETER for what no key can hold
// (an empty name in a path, a name beyond the registry's limits, too deep a
// key, too large a value), ERROR_ACCESS_DENIED where this process may not
// write the store, or the error of the commit; the store is then unchanged.
HOSTWIN_API LONG replace_registry(const std::vector<restored_key>& keys);

}  // namespace hostwin
