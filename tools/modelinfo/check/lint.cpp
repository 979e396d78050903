#include "check/lint.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "board_identity.h"
#include "check/config_scan.h"
#include "check/findings.h"
#include "check/findings_printer.h"
#include "config_lookup.h"
#include "errors.h"
#include "identity_inputs.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "library_output.h"
#include "modelinfo.h"
#include "source_text.h"
#include "text.h"

namespace modelinfo::tool {
namespace {

// The identity whose entry the configuration must have: of the board, or of
// this computer; none when its identity depends on the code page (a finding
// says so).
struct identity_to_check {
  std::string who;
  identity_inputs inputs;
  std::optional<identity_decision> decision;
  std::optional<finding> undecided;
};

identity_to_check identity_of(const lint_request& request) {
  identity_to_check identity;
  identity.who = request.board.empty() ? "this computer" : request.board;
  if (request.board.empty()) {
    if (std::optional<std::string> warning = shared_store_folder_warning())
      std::cerr << "modelinfo check: warning: " << shown_text(*warning) << "\n";
    if (std::optional<std::string> note = old_store_note())
      std::cerr << "modelinfo check: " << shown_text(*note) << "\n";
    identity.inputs = read_this_computer();
    identity.decision = decide_identity(identity.inputs);
    return identity;
  }
  // The board's own computer: decided as the library decides there.
  board_answer answer = answer_board(read_board_text(request.board), request.code_page);
  if (answer.decided) {
    identity.inputs = answer.answer.inputs;
    identity.decision = answer.answer.decision;
  } else {
    identity.undecided = finding{"depends-on-code-page", "",
                                 identity.who + ": the identity depends on the code page" +
                                     (request.code_page ? "" : " (name the board's with --codepage)") + ": " +
                                     candidates_text(answer)};
  }
  return identity;
}

// The identity finding of a board or this computer, when it has one to give.
std::optional<finding> identity_finding(const identity_decision& decision, const identity_inputs& inputs,
                                        const std::string& who, const std::string& gap) {
  if (decision.name.empty()) return finding{"no-identity", "", who + ": " + unidentified_text(inputs, decision, gap)};
  if (gap.empty()) return std::nullopt;
  return finding{"no-entry", json_pointer({decision.name, decision.serial}),
                 "no entry for the identity of " + who + " (system configuration " + quoted_bytes(decision.name) +
                     ", serial number " + quoted_bytes(decision.serial) + "): " + gap};
}

// A file the scan found no JSON value in is no configuration to check: the
// library's own parse failure is thrown, for the run's one error, as the
// fleet check's reading of the same file throws it.
[[noreturn]] void throw_parse_failure(const std::string& file) {
  (void)with_library_output_on_stderr([&] { return ReadJson(file); });
  throw tool_error("parse-error", file + ": the text is not one JSON value", file);
}

}  // namespace

int run_lint(const lint_request& request) {
  library_text text = read_library_text(request.file);
  std::optional<identity_to_check> identity;
  std::optional<entry_path> path;
  if (!request.board.empty() || request.this_computer) {
    identity = identity_of(request);
    if (identity->decision) path = entry_path{identity->decision->name, identity->decision->serial};
  }

  config_scan scan = scan_config(text.content, path);
  if (!scan.parsed) throw_parse_failure(request.file);
  std::vector<finding> findings = std::move(scan.findings);
  apply_deliberate_marks(scan.marks, findings);
  if (text.ignored_from) {
    text_position at = position_finder(text.content).at(*text.ignored_from);
    findings.push_back({"ignored-text", "",
                        "text after 0x1A at " + std::to_string(at.line) + ":" + std::to_string(at.column) +
                            " is ignored: the library reads the file in text mode, which ends there",
                        std::nullopt, std::nullopt, *text.ignored_from});
  }
  std::optional<identity_result> result;
  if (identity) {
    if (identity->undecided) findings.push_back(*identity->undecided);
    if (identity->decision) {
      std::string gap = first_gap(scan.along_path, {identity->decision->name, identity->decision->serial}, false);
      if (std::optional<finding> found = identity_finding(*identity->decision, identity->inputs, identity->who, gap))
        findings.push_back(*found);
      result = identity_result{*identity->decision, gap};
    }
  }

  // In the order of the file; findings without a place come last.
  std::stable_sort(findings.begin(), findings.end(), [](const finding& a, const finding& b) {
    return a.place.value_or(SIZE_MAX) < b.place.value_or(SIZE_MAX);
  });
  return print_findings(request.file, text.content, findings, result, request.json_output);
}

}  // namespace modelinfo::tool
