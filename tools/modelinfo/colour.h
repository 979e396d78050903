// Colour for findings, on a terminal only: off when standard output is not
// one, when NO_COLOR is set to anything, or when TERM is "dumb".
#pragma once

#include <string>

namespace modelinfo::tool {

// Escape sequences to put around text; all empty when colour is off.
struct colours {
  std::string place;  // FILE:LINE:COLUMN
  std::string fault;  // what needs mending
  std::string note;   // what the file marks as deliberate, a warning
  std::string good;   // clean, passes
  std::string reset;
};

// The colours for standard output; none unless `wanted` (not for --json).
colours standard_output_colours(bool wanted);

}  // namespace modelinfo::tool
