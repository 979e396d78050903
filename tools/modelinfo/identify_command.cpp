// modelinfo identify: the system configuration name and serial number the
// library works out for this computer (and stores, when it had to work them out).
#include <iostream>

#include "command.h"
#include "errors.h"
#include "modelinfo.h"

namespace modelinfo::tool {

int identify_command(const arguments& args) {
  bool json_output = false;
  for (const std::string& word : args) {
    if (word == "--json")
      json_output = true;
    else
      return usage_error(find_command("identify"), "unknown option '" + word + "'");
  }
  return report_exceptions([&] {
    char name[21] = {};  // the most GetModelInfo writes into each
    char serial[3] = {};
    GetModelInfo(name, serial);
    if (json_output) {
      // Board texts are ANSI bytes, not always UTF-8: replace what JSON cannot carry.
      std::cout << nlohmann::json{{"systemConfiguration", name}, {"serialNumber", serial}}.dump(
                       -1, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
    } else {
      std::cout << "system configuration: " << name << "\nserial number: " << serial << "\n";
    }
    return name[0] == '\0' ? 1 : 0;
  });
}

}  // namespace modelinfo::tool
