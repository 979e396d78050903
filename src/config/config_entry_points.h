// The internal entry points of ReadJson and GetIntJson, shared by the
// exports and the C interface: they tell a file that could not be read apart
// from one that holds -1, which the C interface reports differently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/setting_file.h"

namespace modelinfo {

// ReadJson's document, or nothing (after the "Error opening <path>!" line)
// for a file that could not be read, where ReadJson gives -1.
std::optional<nlohmann::json> read_json_document(const std::string& path);

// The document of a configuration text, parsed strictly by the JSON library
// (the first of repeated members holds), raising its errors.
nlohmann::json parse_config_document(std::string_view text);

// A lookup of one file for this computer, for any number of keys, as
// GetIntJson makes it: the file read and validated (raising parse error 101
// or out-of-range error 406 before any identification), the computer
// identified (raising what GetModelInfo raises), the walk to the name's and
// serial number's settings made once. Built in place: its settings refer to
// its file's text.
class identified_settings {
 public:
  explicit identified_settings(const std::string& path);
  identified_settings(const identified_settings&) = delete;
  identified_settings& operator=(const identified_settings&) = delete;

  bool unreadable() const noexcept { return file_.unreadable(); }
  // GetIntJson's answer for `key` (raises its type errors).
  std::int32_t setting(const char* key) const { return settings_.setting(key); }

 private:
  setting_file file_;
  serial_settings settings_;
};

// GetIntJson's answer and errors; `unreadable` is set when the file could not
// be read (GetIntJson then raises type error 305, as on -1).
int get_int_json(const char* key, const std::string& path, bool& unreadable);

}  // namespace modelinfo
