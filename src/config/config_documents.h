// ReadJson's and GetIntJson's work, telling a file that could not be read
// apart from one that holds -1, for the C interface, which reports the two
// differently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace modelinfo {

// ReadJson's document, or nothing (after the "Error opening <path>!" line)
// for a file that could not be read, where ReadJson gives -1.
std::optional<nlohmann::json> read_json_document(const std::string& path);

// The document of a configuration text, parsed strictly by the JSON library
// (the first of repeated members holds), raising its errors.
nlohmann::json parse_config_document(std::string_view text);

// GetIntJson's answer and errors; `unreadable` is set when the file could not
// be read (GetIntJson then raises type error 305, as on -1).
int get_int_json(const char* key, const std::string& path, bool& unreadable);

}  // namespace modelinfo
