// modelinfo check CONFIG.json [--board FILE | --this-computer]: what in a
// configuration no lookup uses as written, found in one pass over its text
// (the document is never held whole), and whether an identity has an entry.
#pragma once

#include <optional>
#include <string>

namespace modelinfo::tool {

struct lint_request {
  std::string file;
  std::string board;                  // a board whose identity must have an entry
  bool this_computer = false;         // this computer's identity must have an entry
  std::optional<unsigned> code_page;  // the board's computer's ANSI code page, when named
  bool json_output = false;
};

// The findings on standard output (text or one JSON object); exit 0 when
// every finding is deliberate, else 1.
int run_lint(const lint_request& request);

}  // namespace modelinfo::tool
