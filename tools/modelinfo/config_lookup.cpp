#include "config_lookup.h"

#include <filesystem>
#include <fstream>

#include "library_output.h"
#include "modelinfo.h"
#include "source_text.h"
#include "text.h"

namespace modelinfo::tool {

// "~" and "/" inside a name are escaped, since a bare "/" separates levels: {"a/b", "c~d"} gives
// "/a~1b/c~0d".
std::string json_pointer(const std::vector<std::string>& members) {
  std::string pointer;
  for (const std::string& member : members) {
    pointer += '/';
    for (char c : member) {
      if (c == '~')
        pointer += "~0";
      else if (c == '/')
        pointer += "~1";
      else
        pointer += c;
    }
  }
  return pointer;
}

namespace {

// "null", "an array", "a string": the kind as a sentence names it.
std::string kind_phrase(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  return std::string(value.is_array() || value.is_object() ? "an " : "a ") + value.type_name();
}

}  // namespace

std::string first_gap(const nlohmann::json& document, const std::vector<std::string>& members, bool to_setting) {
  const nlohmann::json* value = &document;
  std::vector<std::string> path;
  for (const std::string& member : members) {
    std::string where = path.empty() ? "the document" : json_pointer(path);
    if (value->is_null()) return where + " is null, so it has no member " + quoted_bytes(member);
    if (!value->is_object()) return where + " is " + kind_phrase(*value) + ", not an object";
    if (!valid_utf8(member))
      return where + " can have no member " + escaped_bytes(member) +
             ": those bytes are not UTF-8 (a character cut short, or another code page), and JSON names its members "
             "in UTF-8 only";
    auto found = value->find(member);
    if (found == value->end()) return where + " has no member " + quoted_bytes(member);
    value = &*found;
    path.push_back(member);
  }
  if (to_setting && !value->is_number() && !value->is_boolean())
    return json_pointer(path) + " is " + kind_phrase(*value) + ", not a number or boolean";
  return "";
}

// The error code overload turns a path that cannot be examined into false instead of an exception.
bool readable_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

lookup_failure explain_lookup_failure(const std::string& file, const std::string& key) {
  lookup_failure failure;
  if (std::optional<std::string> problem = file_problem(file)) {
    failure.file_unreadable = true;
    failure.message = file + " cannot be opened: " + *problem;
    return failure;
  }
  char name[MODELINFO_NAME_SIZE] = {};
  char serial[MODELINFO_SERIAL_SIZE] = {};
  nlohmann::json document = with_library_output_on_stderr([&] {
    GetModelInfo(name, serial);
    return ReadJson(file);
  });
  failure.message = file + " holds no integer setting " + quoted_bytes(key) + " for system configuration " +
                    quoted_bytes(name) + ", serial number " + quoted_bytes(serial) + ": " +
                    first_gap(document, {name, serial, key}, true);
  return failure;
}

}  // namespace modelinfo::tool
