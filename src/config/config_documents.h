// ReadJson's and GetIntJson's work, telling a file that could not be read
// apart from one that holds -1, for the C interface, which reports the two
// differently.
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

// What a lookup of one file for this computer has once its file is read and
// validated and the computer identified, as GetIntJson does them, for any
// number of keys.
struct identified_settings {
  explicit identified_settings(const std::string& path) : file(path) {}
  setting_file file;
  char name[21] = {};  // the most GetModelInfo writes into each
  char serial[3] = {};
  // GetIntJson's answer for `key` (raises its type errors).
  std::int32_t setting(const char* key) const { return file.setting(name, serial, key); }
};

// Reads and validates `path` (raising parse error 101 or out-of-range error
// 406 before any identification), then identifies (raising what
// GetModelInfo raises).
identified_settings read_and_identify(const std::string& path);

// GetIntJson's answer and errors; `unreadable` is set when the file could not
// be read (GetIntJson then raises type error 305, as on -1).
int get_int_json(const char* key, const std::string& path, bool& unreadable);

}  // namespace modelinfo
