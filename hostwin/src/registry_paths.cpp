/*
 * Works out from two settings where the store is, and the paths and bare names of the lock and
 * next files beside it. Callers check `status` first: an empty store setting leaves every path
 * empty.
 */
#include "registry_paths.h"

#include <cstring>

#include "settings.h"

namespace hostwin::registry {

store_paths read_paths() {
  store_paths paths;
  const char* named = setting("MODELINFO_REGISTRY");
  const char* readonly = setting("MODELINFO_REGISTRY_READONLY");
  paths.read_only = readonly != nullptr && std::strcmp(readonly, "1") == 0;
  // Set and empty names no store: never the default one in its place.
  if (named != nullptr && *named == '\0') {
    paths.status = ERROR_PATH_NOT_FOUND;
    return paths;
  }
  paths.is_default = named == nullptr;
  paths.store = named != nullptr ? named : default_store;
  std::size_t slash = paths.store.rfind('/');
  // A slash at 0 is kept as "/", since substr(0, 0) would be empty; "/a/reg" gives "/a".
  paths.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : paths.store.substr(0, slash);
  paths.lock = paths.store + ".lock";
  paths.temp = paths.store + ".new";
  paths.store_name = slash == std::string::npos ? paths.store : paths.store.substr(slash + 1);
  paths.lock_name = paths.store_name + ".lock";
  paths.temp_name = paths.store_name + ".new";
  return paths;
}

}  // namespace hostwin::registry
