// One configuration file, read and validated once, answering setting
// lookups as the walk of its whole document would: GetIntJson's one key and
// the C interface's many keys take the same path.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/json_scan.h"

namespace modelinfo {

// A setting value converted to GetIntJson's result: booleans give 0 or 1,
// integers their low 32 bits, floating values their truncation; every other
// kind raises the JSON library's type error 302.
std::int32_t setting_value(const nlohmann::json& value);

// The settings under one system configuration name and serial number: the
// walk to the serial number's value is made once, for any number of keys.
// The first key is looked for in that object's text directly; a second
// notes the object's members, once, for it and every later one.
class serial_settings {
 public:
  // document[name][serial][key], converted (see setting_file::setting).
  std::int32_t setting(const char* key) const;

 private:
  friend class setting_file;
  std::exception_ptr failure_;           // what the walk to the serial number raised, for every key
  std::optional<nlohmann::json> value_;  // the serial number's value where it is no object in the text
  std::string_view text_;                // otherwise the text, where that object opens, and the
  std::size_t object_ = 0;               // containers in it the scan noted
  const std::vector<text_span>* passable_ = nullptr;
  mutable bool looked_up_ = false;  // whether a key was looked for
  mutable std::optional<std::vector<scanned_member>> members_;
};

class setting_file {
 public:
  // Reads `path` and validates the whole text, raising what ReadJson raises
  // for it (parse error 101, out-of-range error 406). A file that cannot be
  // read is kept as ReadJson's open-failure value, after its line.
  explicit setting_file(const std::string& path);

  // The same for a text already read (folded as text mode), or for nothing
  // (a file that could not be read, with no line printed).
  static setting_file of_text(std::optional<std::string> text) { return setting_file(std::move(text)); }

  bool unreadable() const noexcept { return !text_; }

  // document[name][serial][key] on the modifiable document, converted: type
  // error 305 where a level is no object, 302 where the value is no number.
  // The member the name selects is walked in the text; only the value reached
  // is converted, by the JSON library.
  std::int32_t setting(const char* name, const char* serial, const char* key) const {
    return under(name, serial).setting(key);
  }

  // The settings under `name` and `serial`, which refer to this file's text.
  serial_settings under(const char* name, const char* serial) const;

 private:
  explicit setting_file(std::optional<std::string> text);

  std::optional<std::string> text_;
  scanned_text scanned_;
  // The open-failure value, or the document of a text the scan refused and
  // the library's parse did not (which the scan's tests hold never happens).
  std::optional<nlohmann::json> document_;
};

}  // namespace modelinfo
