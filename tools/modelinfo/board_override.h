// --board FILE on the commands that read this computer's board (identify,
// get-int, explain, capture, wmi): the library runs as on a computer with that
// board and nothing stored, in place of setting MODELINFO_WMI_REPOSITORY (or
// MODELINFO_SMBIOS) and a fresh MODELINFO_REGISTRY by hand. The store is a
// private folder's, removed when the tool ends; the real store is never
// touched. On Windows, where WMI and the registry are the system's, --board
// is refused.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace modelinfo::tool {

// The commands that take --board.
bool takes_board(const std::string& command);

// Adds --board FILE to a command (the value is taken before parsing, by board_override).
void add_board_option(CLI::App& command);

class board_override {
 public:
  // From the command line's words (before parsing): none unless the command
  // takes --board and it is given. Throws tool_error when the board cannot be
  // used (a file that cannot be read, the Windows build).
  explicit board_override(const std::vector<std::string>& words);
  ~board_override();
  board_override(const board_override&) = delete;
  board_override& operator=(const board_override&) = delete;

 private:
  std::string folder_;  // the private store's folder, when made
};

}  // namespace modelinfo::tool
