// GetIntJson: the integer a configuration file holds for this computer's
// system configuration name, serial number and a setting key.
//
// The answer is what a walk of the whole document gives: member access on a
// modifiable value (null becomes an object, a missing member is added as
// null, any other kind raises type error 305), then the conversion. The text
// is validated whole by one scan that builds nothing; after the
// identification only the value the walk reaches is converted.
#include "modelinfo.h"

#include <stdexcept>

#include "config/config_entry_points.h"

modelinfo::identified_settings::identified_settings(const std::string& path) : file_(path) {
  // Read and validated before the identification: a malformed file raises
  // without it, a file that cannot be read still identifies.
  char name[MODELINFO_NAME_SIZE] = {};  // the most GetModelInfo writes into each
  char serial[MODELINFO_SERIAL_SIZE] = {};
  GetModelInfo(name, serial);
  settings_ = file_.under(name, serial);
}

int modelinfo::get_int_json(const char* key, const std::string& path, bool& unreadable) {
  if (key == nullptr) throw std::invalid_argument("GetIntJson: the setting key is null");
  unreadable = false;
  identified_settings settings(path);
  unreadable = settings.unreadable();
  return settings.setting(key);
}

// The export's signature takes the path by value.
int GetIntJson(const char* key, std::string path) {  // NOLINT(performance-unnecessary-value-param)
  bool unreadable = false;
  return modelinfo::get_int_json(key, path, unreadable);
}
