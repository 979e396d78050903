// What the identification reads, gathered by the tool without writing
// anything: from this computer through the exports, or from a WMI repository
// file as a computer with a fresh identity store would see it.
#pragma once

#include <string>

#include "model/identity_decision.h"

namespace modelinfo::tool {

// The stored values as the identification reads them, the board's
// configuration options and the computer model (the library's lines on
// standard error).
identity_inputs read_this_computer();

// The board of a repository file (the format MODELINFO_WMI_REPOSITORY reads),
// with nothing stored. Throws std::runtime_error naming what is malformed.
identity_inputs read_board_file(const std::string& path);

}  // namespace modelinfo::tool
