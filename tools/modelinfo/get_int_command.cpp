// modelinfo get-int KEY CONFIG.json: the integer setting the configuration
// holds for this computer.
#include <iostream>

#include "command.h"
#include "errors.h"
#include "modelinfo.h"

namespace modelinfo::tool {

int get_int_command(const arguments& args) {
  if (args.size() != 2) return usage_error(find_command("get-int"), "expects KEY and CONFIG.json");
  return report_exceptions([&] {
    std::cout << GetIntJson(args[0].c_str(), args[1]) << "\n";
    return 0;
  });
}

}  // namespace modelinfo::tool
