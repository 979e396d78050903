// Where the store's files are: the store MODELINFO_REGISTRY names (or the
// default one), the writers' lock file and the next file beside it.
#pragma once

#include <string>

#include <hostwin/registry.h>

namespace hostwin::registry {

constexpr const char* default_store = "/var/lib/modelinfo/registry";
constexpr const char* default_folder = "/var/lib/modelinfo";

struct store_paths {
  LONG status = ERROR_SUCCESS;  // ERROR_PATH_NOT_FOUND for an empty MODELINFO_REGISTRY
  std::string store;
  std::string folder;
  std::string lock;  // writers take turns on it
  std::string temp;  // the next file, renamed over the store
  // The three names in the folder, for a writer's calls on the folder it
  // opened: a folder swapped meanwhile takes none of its files.
  std::string store_name;
  std::string lock_name;
  std::string temp_name;
  bool is_default = false;
  bool read_only = false;  // MODELINFO_REGISTRY_READONLY=1
};

// The paths as the settings name them now.
store_paths read_paths();

}  // namespace hostwin::registry
