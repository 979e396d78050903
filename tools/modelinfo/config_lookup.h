// The lookup GetIntJson makes, walked again by the tool to say where it
// stops: document[name][serial][key].
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace modelinfo::tool {

// A JSON pointer to the member named by `members`, one per level ("" is the document).
std::string json_pointer(const std::vector<std::string>& members);

// The first member on the way to `members` that is missing or of a kind the
// lookup cannot go through, as a sentence; empty when the walk reaches a
// number or a boolean (a setting when `members` has three names).
std::string first_gap(const nlohmann::json& document, const std::vector<std::string>& members, bool to_setting);

// Whether `path` names a regular file that can be opened for reading.
bool readable_file(const std::string& path);

struct lookup_failure {
  bool file_unreadable = false;
  std::string message;
};

// Why GetIntJson(key, file) found no integer: reads the file and identifies
// again (the identity is stored by now), with the library's lines on standard error.
lookup_failure explain_lookup_failure(const std::string& file, const std::string& key);

}  // namespace modelinfo::tool
