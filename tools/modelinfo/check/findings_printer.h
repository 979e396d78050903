// check's findings as a technician reads them (FILE:LINE:COLUMN: POINTER:
// message, coloured on a terminal) or as one JSON object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "model/identity_decision.h"

namespace modelinfo::tool {

// The identity check's outcome: the identity, and why the configuration has
// no entry for it (empty when it has).
struct identity_result {
  identity_decision decision;
  std::string gap;
};

// Prints FINDINGS (in the file's order) of FILE, whose library text is TEXT,
// with their lines and columns found in one pass; returns exit 0 when every
// finding is deliberate, else 1.
int print_findings(const std::string& file, const std::string& text, const std::vector<finding>& findings,
                   const std::optional<identity_result>& identity, bool json_output);

}  // namespace modelinfo::tool
