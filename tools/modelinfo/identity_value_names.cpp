#include "identity_value_names.h"

#include <cctype>
#include <iterator>
#include <string>

namespace modelinfo::tool {

const identity_value_kind* find_identity_value(const std::string& name) {
  for (const identity_value_kind& value : identity_values) {
    std::string known = value.name;
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(known[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return &value;
  }
  return nullptr;
}

std::string identity_value_list(const char* identity_value_kind::*field, const char* last_joint) {
  std::string list;
  const std::size_t count = std::size(identity_values);
  for (std::size_t at = 0; at < count; ++at) {
    if (at > 0) list += at + 1 == count ? last_joint : ", ";
    list += identity_values[at].*field;
  }
  return list;
}

std::string identity_value_count() {
  static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  const std::size_t count = std::size(identity_values);
  return count < std::size(words) ? words[count] : std::to_string(count);
}

}  // namespace modelinfo::tool
