#include <filesystem>
#include <fstream>
#include <iostream>

#include "command.h"
#include "errors.h"
#include "modelinfo.h"

namespace modelinfo::tool {
namespace {

bool readable_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

}  // namespace

int read_json_command(const arguments& args) {
  if (args.size() != 1) return usage_error(find_command("read-json"), "expects one FILE");
  return report_exceptions([&] {
    nlohmann::json document = ReadJson(args[0]);
    // The library has printed its "Error opening" line for the open-failure value.
    // A file that holds -1 gives the same document; only an unreadable one is a failure.
    if (document.is_number_integer() && document.get<long long>() == -1 && !readable_file(args[0])) return 1;
    std::cout << document.dump(2) << "\n";
    return 0;
  });
}

}  // namespace modelinfo::tool
