// modelinfo check CONFIG.json --boards: a configuration against a fleet of
// boards, each identified as a computer with nothing stored.
#pragma once

#include <string>
#include <vector>

namespace modelinfo::tool {

struct fleet_request {
  std::string file;                   // the configuration
  std::vector<std::string> boards;    // folders and files of boards
  std::vector<std::string> required;  // settings each board's entry must give
  bool json_output = false;
};

// One row per board, then how many pass; exit 1 when any fails.
int run_fleet_check(const fleet_request& request);

}  // namespace modelinfo::tool
