// What the scan's tests share: the instruction sets this processor can run
// the scan with, and the library's own verdict on a text.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config_entry_points.h"
#include "config/json_scan.h"

namespace modelinfo::test {

// Portable always; SSSE3 and AVX2 where the processor has them.
inline std::vector<scan_instructions> scan_instruction_sets() {
  std::vector<scan_instructions> sets = {scan_instructions::portable};
  scan_instructions widest = widest_scan_instructions();
  if (widest != scan_instructions::portable) sets.push_back(scan_instructions::ssse3);
  if (widest == scan_instructions::avx2) sets.push_back(scan_instructions::avx2);
  return sets;
}

// Whether the library's parse of the text, as ReadJson makes it, accepts it.
inline bool library_accepts(const std::string& text) {
  try {
    (void)parse_config_document(text);
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace modelinfo::test
