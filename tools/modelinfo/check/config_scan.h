// One pass over a configuration's text as the parser reads it, holding no
// document: the findings of every member (names no identity matches, levels
// that are no objects, settings get-int raises for or converts, members named
// twice), each with the offset of its member's name, the file's deliberate
// marks, and what the document holds along one identity's path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/findings.h"

namespace modelinfo::tool {

// The entry of an identity: its system configuration name and serial number.
struct entry_path {
  std::string name;
  std::string serial;
};

// NOLINTNEXTLINE(bugprone-exception-escape): its implicit moves move a JSON value, which does not throw
struct config_scan {
  bool parsed = false;  // the text is one JSON value; nothing else holds otherwise
  std::vector<finding> findings;
  std::vector<deliberate_mark> marks;
  // The document as far as the path asked for goes (its kind, the member of
  // that name and its kind, the serial number member's kind), enough for
  // first_gap to say what the whole document would.
  nlohmann::json along_path;
  std::optional<std::size_t> path_place;  // of the serial number member's name, when there is one
};

// Scans TEXT (the library's text of a configuration); PATH, when given, is
// the entry to report the document along.
config_scan scan_config(const std::string& text, const std::optional<entry_path>& path);

}  // namespace modelinfo::tool
