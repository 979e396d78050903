// What the identification reads, gathered by the tool without writing
// anything: from this computer through the exports, or from a WMI repository
// file as a computer with a fresh identity store would see it.
#pragma once

#include <string>
#include <vector>

#include "model/identity_decision.h"

namespace modelinfo::tool {

// The stored values as the identification reads them, the board's
// configuration options and the computer model (the library's lines on
// standard error).
identity_inputs read_this_computer();

// The board of a file, with nothing stored, as the library on this computer
// receives it (see board_identity.h). Throws tool_error naming the file and
// what it is not.
identity_inputs read_board_file(const std::string& path);

// Warnings about board text beyond ASCII, whose bytes depend on how the
// platform decodes SMBIOS text (the identity then may differ between builds).
std::vector<std::string> board_text_warnings(const identity_inputs& inputs);

// Where WMI's board and computer classes come from on this build, and, on
// the host, why that source gives nothing when it cannot be read.
struct board_source {
  std::string name;
  std::string problem;  // empty when the source can be read
  std::string file;     // the file WMI reads the board from; empty for this system's WMI
};
board_source describe_board_source();

// "nothing to identify from: SOURCE gives no board configuration options
// (WHY)", or what it gives instead ("2 configuration options, all empty").
std::string nothing_to_identify_from(const identity_inputs& inputs);

}  // namespace modelinfo::tool
