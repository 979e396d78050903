/*
 * Writes a finished list of findings to standard output, either as coloured text lines or as one
 * JSON object, and turns the verdict into an exit code. Whether the file is clean is settled
 * before the first byte goes out, since the JSON form opens with it. Both forms then share one
 * loop that turns byte offsets into lines and columns, and end with what is known of the
 * identity's entry.
 */
#include "check/findings_printer.h"

#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "colour.h"
#include "source_text.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

int print_findings(const std::string& file, const std::string& text, const std::vector<finding>& findings,
                   const std::optional<identity_result>& identity, bool json_output) {
  using json = nlohmann::json;
  const colours paint = standard_output_colours(!json_output);
  position_finder positions(text);
  // An empty list counts as clean, and so does one where each finding carries a reason, even an
  // empty one: what is tested is that the optional is set.
  bool clean = std::all_of(findings.begin(), findings.end(), [](const finding& each) { return each.deliberate; });
  // Under --json the findings are written one at a time, inside the object's
  // members in their usual order: a file may hold a finding for every setting.
  if (json_output)
    std::cout << "{\"clean\":" << (clean ? "true" : "false") << ",\"file\":" << json_line(file) << ",\"findings\":[";
  bool first = true;
  for (const finding& each : findings) {
    std::optional<text_position> at;
    // A finding without an offset is still printed, without line and column in the text and with
    // null for both in JSON.
    if (each.place) at = positions.at(*each.place);
    if (json_output) {
      // Both arms of a conditional need a common type, hence the json(...) around the value and
      // the null alike.
      std::cout << (first ? "" : ",")
                << json_line({{"kind", each.kind},
                              {"pointer", each.pointer},
                              {"line", at ? json(at->line) : json(nullptr)},
                              {"column", at ? json(at->column) : json(nullptr)},
                              {"message", each.message},
                              {"value", each.value ? json(*each.value) : json(nullptr)},
                              {"deliberate", each.deliberate ? json(*each.deliberate) : json(nullptr)}});
      first = false;
      continue;
    }
    std::cout << paint.place << file;
    if (at) std::cout << ":" << at->line << ":" << at->column;
    std::cout << ":" << paint.reset << " " << (each.deliberate ? paint.note : paint.fault)
              << shown_text((each.pointer.empty() ? "" : each.pointer + ": ") + each.message) << paint.reset;
    if (each.deliberate) std::cout << " [deliberate: " << shown_text(*each.deliberate) << "]";
    std::cout << "\n";
  }
  // An empty name never counts as having an entry, even when the gap is empty because the document
  // does hold a member named "".
  bool has_entry = identity && !identity->decision.name.empty() && identity->gap.empty();
  if (json_output) {
    json shown_identity = nullptr;
    if (identity)
      shown_identity = {{"source", source_name(identity->decision.source)},
                        {"systemConfiguration", identity->decision.name},
                        {"serialNumber", identity->decision.serial},
                        {"hasEntry", has_entry}};
    // Closes the array and object opened before the loop. The identity is null when none was
    // checked.
    std::cout << "],\"identity\":" << json_line(shown_identity) << "}\n";
  } else {
    if (has_entry)
      std::cout << file << ": the identity " << quoted_bytes(identity->decision.name) << " / "
                << quoted_bytes(identity->decision.serial) << " (" << source_name(identity->decision.source)
                << ") has an entry\n";
    std::cout << file << ": " << (clean ? paint.good + "clean" : paint.fault + "findings to mend") << paint.reset
              << "\n";
  }
  // The exit code rests on the findings alone; an identity without an entry does not change it
  // here.
  return clean ? exit_done : exit_failed;
}

}  // namespace modelinfo::tool
