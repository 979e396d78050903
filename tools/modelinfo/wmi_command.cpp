// modelinfo wmi: one property of every instance of a WMI class, as the
// library's GetWmiValue appends it.
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "errors.h"
#include "modelinfo.h"

namespace modelinfo::tool {

int wmi_command(const arguments& args) {
  std::vector<std::string> names;
  bool array_mode = false;
  bool json_output = false;
  for (const std::string& word : args) {
    if (word == "--array")
      array_mode = true;
    else if (word == "--json")
      json_output = true;
    else if (word.rfind("--", 0) == 0)
      return usage_error(find_command("wmi"), "unknown option '" + word + "'");
    else
      names.push_back(word);
  }
  if (names.size() != 3) return usage_error(find_command("wmi"), "expects NAMESPACE CLASS PROPERTY");

  return report_exceptions([&] {
    std::vector<std::string> values;
    GetWmiValue(names[0].c_str(), names[1].c_str(), names[2].c_str(), array_mode, &values);
    if (json_output) {
      // Values are ANSI bytes, not always UTF-8: replace what JSON cannot carry.
      std::cout << nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
      for (const std::string& value : values) std::cout << value << "\n";
    }
    return values.empty() ? 1 : 0;
  });
}

}  // namespace modelinfo::tool
