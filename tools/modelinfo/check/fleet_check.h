// modelinfo check CONFIG.json --boards: a configuration against a fleet of
// boards, each identified as the library identifies its computer with
// nothing stored (board_identity.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace modelinfo::tool {

struct fleet_request {
  std::string file;                   // the configuration
  std::vector<std::string> boards;    // folders and files of boards
  std::vector<std::string> required;  // settings each board's entry must give
  std::optional<unsigned> code_page;  // the fleet's ANSI code page, when named
  bool json_output = false;
  bool failures_only = false;  // rows of the boards that do not pass, only
  bool strict = false;         // a warning fails the run
  bool unused = false;         // also list the configuration's entries no board reaches
};

// One row per board (and per folder entry that is no board), then the
// counts; exit 1 when any board fails or depends on the code page (or, with
// strict, is warned of), or when there was nothing to check.
int run_fleet_check(const fleet_request& request);

}  // namespace modelinfo::tool
