/*
 * Checks a list of boards against one configuration and reports, board by board, whether the
 * identity each one yields has an entry with the required settings. The configuration is read
 * once, then each listed board becomes a row that is tallied, noted among the reached entries if
 * asked for, filtered and printed before the next is read. The JSON and text forms run that same
 * sequence and differ in output only. Totals, duplicates and unused entries come after the loop
 * because they need all the boards, and the tally decides the exit code.
 */
#include "check/fleet_check.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <system_error>

#include <nlohmann/json.hpp>

#include "board_identity.h"
#include "check/board_list.h"
#include "colour.h"
#include "config_lookup.h"
#include "errors.h"
#include "library_output.h"
#include "modelinfo.h"
#include "source_text.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;

struct missing_setting {
  std::string key;
  std::string reason;
};

// A board is "depends" when its file was read but its identity could not be settled, whether or
// not a code page was named.
enum class verdict { pass, fail, depends };

// The outcome for one listed board, filled by check_board and only read afterwards. It starts as a
// failure, so a pass has to be set explicitly. A row that passes has an empty reason and message;
// the others carry a reason, which the tally by reason relies on.
struct board_row {
  std::string board;
  std::string kind;  // of file, once read
  verdict status = verdict::fail;
  std::string reason;   // why it does not pass, as a word: "no-entry", "depends-on-code-page", ...
  std::string message;  // and as a sentence
  bool read = false;    // the file was taken as a board
  // Filled once the file has been read as a board; test read or decided() before using it.
  board_answer answer;
  std::string entry;  // the entry's JSON pointer, when the configuration has one
  std::vector<missing_setting> missing;
  json settings = json::object();  // each --require setting the entry gives, as the file writes it
  std::vector<std::string> warnings;
  std::string duplicate_of;  // an earlier board whose file holds the same bytes

  const identity_decision& decision() const { return answer.answer.decision; }
  bool decided() const { return read && answer.decided; }
};

void fail(board_row& row, std::string reason, std::string message) {
  row.status = verdict::fail;
  row.reason = std::move(reason);
  row.message = std::move(message);
}

// Takes a board through listing, reading, identity, entry and required settings, and returns at
// the first stage that settles its verdict. A file that cannot be read or parsed gives a failing
// row instead of an exception, so one bad board does not end the run.
board_row check_board(const listed_board& listed, const json& document, const fleet_request& request,
                      duplicate_contents& duplicates) {
  board_row row;
  row.board = listed.path;
  if (!listed.reason.empty()) {
    fail(row, listed.reason, listed.message);
    return row;
  }
  board_text text;
  try {
    std::string bytes = read_file_bytes(listed.path);
    // Noted before parsing, so files with the same bytes are reported as duplicates even when they
    // are no boards. A duplicate is still checked in full and gets its own verdict.
    if (std::optional<std::string> earlier = duplicates.add(listed.path, bytes)) row.duplicate_of = *earlier;
    text = parse_board_text(listed.path, bytes);
  } catch (const tool_error& error) {
    // A tool_error names its own kind, which becomes the reason; the handler below has no such
    // word and uses "not-a-board" for the rest.
    fail(row, error.kind(), error.what());
    return row;
  } catch (const std::exception& error) {
    fail(row, "not-a-board", error.what());
    return row;
  }
  row.read = true;
  row.kind = board_text_kind(text);
  row.answer = answer_board(text, request.code_page);
  if (!row.answer.decided) {
    // With a code page named, the identity cannot be known even in that page. Without one, the
    // message lists the candidates so the user can see what naming a page would decide.
    row.status = verdict::depends;
    row.reason = request.code_page ? "cannot-know" : "depends-on-code-page";
    row.message = request.code_page
                      ? "cannot be known in code page " + std::to_string(*request.code_page) + ": " +
                            row.answer.answer.unknown
                      : "depends on the code page (name the fleet's with --codepage): " + candidates_text(row.answer);
    return row;
  }
  const identity_decision& decision = row.decision();
  std::vector<std::string> members{decision.name, decision.serial};
  // An empty gap means the document holds the entry; otherwise the text says where the path breaks
  // off and ends up in the row's message.
  std::string gap = first_gap(document, members, false);
  if (gap.empty()) {
    row.entry = json_pointer(members);
    // Each key is pushed onto the path for its lookup and popped again, so members is back to name
    // and serial number for the next. The loop goes on after a gap, so one run names all the
    // settings an entry lacks.
    for (const std::string& key : request.required) {
      members.push_back(key);
      if (std::string setting_gap = first_gap(document, members, true); !setting_gap.empty())
        row.missing.push_back({key, setting_gap});
      else
        row.settings[key] = document.at(members[0]).at(members[1]).at(key);
      members.pop_back();
    }
  }
  // Comes after the lookup because the message reports what the empty identity finds. An
  // unidentified board fails even when the document has an entry for it, so entry and settings can
  // be filled on a failing row.
  if (decision.name.empty()) {
    // The library looks up the empty identity as it is: say what that gives.
    fail(row, "not-identified", unidentified_text(row.answer.answer.inputs, decision, gap));
    return row;
  }
  if (!gap.empty()) {
    fail(row, "no-entry", "no entry: " + gap);
    return row;
  }
  if (!row.missing.empty()) {
    std::string message = "entry " + row.entry;
    // The reasons are joined into one sentence: with two settings missing it reads "entry P; first
    // reason; second reason", where P is the entry's pointer.
    for (const missing_setting& each : row.missing) message += "; " + each.reason;
    fail(row, "missing-setting", message);
    return row;
  }
  row.status = verdict::pass;
  // A warning leaves the verdict at pass and counts against the run only under --strict. This is
  // the one place that adds warnings, so a failing row has none.
  if (decision.source == identity_source::board_identity && decision.serial.empty())
    row.warnings.push_back("the identity entry (entry " + std::to_string(decision.identity_entry.value_or(0)) +
                           ") has 10 bytes or fewer: the serial number is empty");
  return row;
}

// Characters as a terminal shows them (UTF-8 lead bytes), for the columns.
std::size_t characters(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, and the mask leaves 0x80 for them alone. The
  // two bytes C3 A9 of "é" therefore count as one character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string hex_text(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up is negative and its shift would index outside
    // digits. As unsigned, 0xC3 gives 12 and 3, written "c3".
    auto byte = static_cast<unsigned char>(c);
    shown += digits[byte >> 4];
    shown += digits[byte & 0xF];
  }
  return shown;
}

// Tests read and decided before touching the decision, so rows without an identity get a
// placeholder. The name and serial number are escaped because they are raw bytes from a board.
std::string identity_text(const board_row& row) {
  if (!row.read) return "-";
  if (!row.answer.decided) return row.reason == "cannot-know" ? "(cannot be known)" : "(depends on the code page)";
  return escaped_bytes(row.decision().name) + " / " + escaped_bytes(row.decision().serial);
}

std::string source_text(const board_row& row) { return row.decided() ? source_name(row.decision().source) : "-"; }

std::string verdict_text(const board_row& row) {
  switch (row.status) {
    case verdict::pass:
      return "entry " + row.entry;
    case verdict::depends:
      return "DEPENDS: " + row.message;
    case verdict::fail:
      break;
  }
  return "FAIL: " + row.message;
}

const char* status_name(verdict status) {
  switch (status) {
    case verdict::pass:
      return "pass";
    case verdict::depends:
      return "depends";
    case verdict::fail:
      break;
  }
  return "fail";
}

// An identity as JSON: the bytes as text (what JSON cannot carry replaced)
// and, exactly, in hexadecimal.
void identity_json(json& out, const identity_decision& decision) {
  out["source"] = source_name(decision.source);
  out["systemConfiguration"] = decision.name;
  out["serialNumber"] = decision.serial;
  out["systemConfigurationHex"] = hex_text(decision.name);
  out["serialNumberHex"] = hex_text(decision.serial);
}

// The same members, null: a row or candidate without an identity.
void no_identity_json(json& out) {
  for (const char* member :
       {"source", "systemConfiguration", "serialNumber", "systemConfigurationHex", "serialNumberHex"})
    out[member] = nullptr;
}

// Gives each row the same members whatever its outcome, with null where there is nothing to say,
// so a reader need not test whether a member exists. "error" is set just for boards that could not
// be read; other failures are told by reason and message.
json row_json(const board_row& row) {
  json missing = json::array();
  for (const missing_setting& each : row.missing) missing.push_back({{"key", each.key}, {"reason", each.reason}});
  json out = {{"board", row.board},
              {"kind", row.kind.empty() ? json(nullptr) : json(row.kind)},
              {"status", status_name(row.status)},
              {"reason", row.reason.empty() ? json(nullptr) : json(row.reason)},
              {"message", row.message.empty() ? json(nullptr) : json(row.message)},
              {"error", row.read ? json(nullptr) : json(row.message)},
              {"candidates", nullptr},
              {"duplicateOf", row.duplicate_of.empty() ? json(nullptr) : json(row.duplicate_of)},
              {"entry", row.entry.empty() ? json(nullptr) : json(row.entry)},
              {"missing", missing},
              {"settings", row.settings},
              {"warnings", row.warnings},
              {"passes", row.status == verdict::pass}};
  // The identity members start as null and are overwritten for a decided board, so an undecided or
  // unread row still has them.
  no_identity_json(out);
  if (row.decided()) {
    identity_json(out, row.decision());
  } else if (row.read) {
    json candidates = json::array();
    for (const code_page_answer& each : row.answer.candidates) {
      json candidate = {{"codePage", each.code_page},
                        {"unknown", each.unknown.empty() ? json(nullptr) : json(each.unknown)}};
      // A candidate whose unknown text is empty has a settled identity in its code page; the
      // others keep their code page and the reason, with null identity members.
      if (each.unknown.empty())
        identity_json(candidate, each.decision);
      else
        no_identity_json(candidate);
      candidates.push_back(candidate);
    }
    out["candidates"] = candidates;
  }
  return out;
}

// The tally of the whole run. It takes in rows that the output leaves out, so --failures-only
// changes neither the totals nor the exit code. The warnings member counts warnings, not boards.
struct counts {
  std::size_t boards = 0, pass = 0, fail = 0, depends = 0, warnings = 0;
  std::map<std::string, std::size_t> reasons;  // of the rows that do not pass

  void add(const board_row& row) {
    ++boards;
    if (row.status == verdict::pass) ++pass;
    if (row.status == verdict::fail) ++fail;
    if (row.status == verdict::depends) ++depends;
    if (!row.reason.empty()) ++reasons[row.reason];
    warnings += row.warnings.size();
  }
  // A run with no boards does not pass, so an empty list cannot look like success.
  bool passes(bool strict) const { return boards > 0 && fail == 0 && depends == 0 && !fails_on_warnings(strict); }
  bool fails_on_warnings(bool strict) const { return strict && warnings > 0; }
};

// The entries (system configuration, serial number) that some board reaches:
// what each decided board looks up, and every candidate of one that depends
// on the code page, which it may reach.
class reached_entries {
 public:
  void add(const board_row& row) {
    // An unread board has no identity and reaches nothing, so the entry meant for it can show up
    // as unused.
    if (!row.read) return;
    if (row.answer.decided) {
      reached_.emplace(row.decision().name, row.decision().serial);
      return;
    }
    // An undecided board may turn out to be any of its settled candidates, so all of those entries
    // count as reached and are not listed as unused.
    for (const code_page_answer& each : row.answer.candidates)
      if (each.unknown.empty()) reached_.emplace(each.decision.name, each.decision.serial);
  }
  // The document's entries none reaches, as JSON pointers; members whose
  // name starts with '_' are notes.
  std::vector<std::string> unused(const json& document) const {
    std::vector<std::string> found;
    if (!document.is_object()) return found;
    for (const auto& [name, configuration] : document.items()) {
      if (!name.empty() && name[0] == '_') continue;
      // A level that is no object cannot hold entries by serial number, so it is passed over here.
      if (!configuration.is_object()) continue;
      // A member counts as an entry whatever its value is, and its serial number is not tested for
      // a leading '_'.
      for (const auto& [serial, settings] : configuration.items())
        if (reached_.count({name, serial}) == 0) found.push_back(json_pointer({name, serial}));
    }
    return found;
  }

 private:
  std::set<std::pair<std::string, std::string>> reached_;
};

json duplicates_json(const duplicate_contents& duplicates) {
  json out = json::array();
  for (const auto& [board, earlier] : duplicates.pairs()) out.push_back({{"board", board}, {"sameAs", earlier}});
  return out;
}

// Under --strict a warning fails the run, so a passing row that has one stays visible even with
// --failures-only; otherwise the cause would be hidden.
bool shown(const board_row& row, const fleet_request& request) {
  return !request.failures_only || row.status != verdict::pass || (request.strict && !row.warnings.empty());
}

}  // namespace

int run_fleet_check(const fleet_request& request) {
  // Read and indexed once: the document's objects find members by name.
  if (std::optional<std::string> problem = file_problem(request.file))
    throw tool_error("cannot-open", request.file + " cannot be opened: " + *problem);
  // Standard output carries the report, under --json a single object, so reading goes through this
  // wrapper to keep the library's own output from mixing with it.
  json document = with_library_output_on_stderr([&] { return ReadJson(request.file); });

  std::vector<listed_board> listed = list_boards(request.boards);
  // Done before the loop and the column widths, so a file listed under two names is checked and
  // counted once and does not appear as a duplicate of itself.
  std::size_t named_again = drop_files_named_again(listed);
  // Lives across the whole loop: check_board adds each file in list order, which is why a
  // duplicate refers to an earlier board.
  duplicate_contents duplicates;
  counts total;
  reached_entries reached;
  if (request.json_output) {
    // Streamed, a row at a time: a fleet's rows need not all be held.
    std::cout << "{\"file\":" << json_line(request.file) << ",\"required\":" << json_line(request.required)
              << ",\"codePage\":" << (request.code_page ? json(*request.code_page) : json(nullptr)).dump()
              << ",\"boards\":[";
    bool first = true;
    for (const listed_board& each : listed) {
      board_row row = check_board(each, document, request, duplicates);
      // Tallied before the filter below, so rows that are not shown still count.
      total.add(row);
      if (request.unused) reached.add(row);
      if (!shown(row, request)) continue;
      std::cout << (first ? "" : ",") << json_line(row_json(row));
      // Cleared once a row has been written, not at the first board: if the first two rows are
      // filtered out, the third still gets no leading comma.
      first = false;
    }
    json reasons = json::object();
    for (const auto& [reason, count] : total.reasons) reasons[reason] = count;
    std::cout << "],\"counts\":"
              << json_line({{"boards", total.boards},
                            {"pass", total.pass},
                            {"fail", total.fail},
                            {"depends", total.depends},
                            {"warnings", total.warnings}})
              << ",\"reasons\":" << json_line(reasons) << ",\"passed\":" << total.pass << ",\"failed\":" << total.fail
              << ",\"passes\":" << (total.passes(request.strict) ? "true" : "false")
              << ",\"failsOnWarnings\":" << (total.fails_on_warnings(request.strict) ? "true" : "false")
              << ",\"namedAgain\":" << named_again << ",\"duplicates\":" << json_line(duplicates_json(duplicates));
    // null says the question was not asked; an empty array says each entry is reached. Without
    // --unused nothing was added to reached, so asking it then would list all entries.
    std::cout << ",\"unused\":" << (request.unused ? json_line(reached.unused(document)) : std::string("null"));
    std::cout << "}\n";
    return total.passes(request.strict) ? exit_done : exit_failed;
  }

  // Each row is printed as it is decided: the columns are as wide as the
  // longest board name and as the usual identity and source; a longer
  // identity widens its own row only.
  const colours paint = standard_output_colours(true);
  // Starts at the length of the heading "BOARD", so short paths do not push the heading out of
  // line.
  std::size_t board_width = 5;
  for (const listed_board& each : listed) board_width = std::max(board_width, characters(shown_text(each.path)));
  constexpr std::size_t identity_width = 27;  // a 19-byte name and its serial number: "ORVA Slim 15 Notebo" / "0"
  constexpr std::size_t source_width = 14;    // "board identity", "computer model"
  // Pads by characters, not bytes: "é" in a width of 5 gets four spaces though it takes two bytes.
  // Text that is too long is returned whole, never cut.
  auto padded = [](std::string text, std::size_t width) {
    std::size_t shown_width = characters(text);
    if (shown_width < width) text.append(width - shown_width, ' ');
    return text;
  };
  std::cout << padded("BOARD", board_width) << "  " << padded("IDENTITY", identity_width) << "  "
            << padded("SOURCE", source_width) << "  ENTRY\n";
  for (const listed_board& each : listed) {
    board_row row = check_board(each, document, request, duplicates);
    total.add(row);
    if (request.unused) reached.add(row);
    if (!shown(row, request)) continue;
    // The coloured verdict comes last and is not padded, so colour codes do not enter into the
    // width of a column.
    std::cout << padded(shown_text(row.board), board_width) << "  " << padded(identity_text(row), identity_width)
              << "  " << padded(source_text(row), source_width) << "  "
              << (row.status == verdict::pass ? paint.good : paint.fault) << shown_text(verdict_text(row))
              << paint.reset << "\n";
    for (const std::string& warning : row.warnings)
      std::cout << "  " << paint.note << "warning: " << shown_text(warning) << paint.reset << "\n";
  }
  std::cout << request.file << ": boards " << total.boards << ", pass " << total.pass << ", fail " << total.fail
            << ", depends " << total.depends << ", warnings " << total.warnings << "\n";
  if (!total.reasons.empty()) {
    std::cout << request.file << ": not passing by reason:";
    bool first = true;
    for (const auto& [reason, count] : total.reasons) {
      std::cout << (first ? " " : ", ") << reason << " " << count;
      first = false;
    }
    std::cout << "\n";
  }
  // Says why the run fails when the rows above may all read as passing.
  if (total.fails_on_warnings(request.strict))
    std::cout << request.file << ": the run fails under --strict on " << total.warnings
              << (total.warnings == 1 ? " warning" : " warnings") << "\n";
  if (named_again > 0)
    std::cout << request.file << ": named again and checked once (the same file by another name or link) "
              << named_again << "\n";
  if (!duplicates.pairs().empty()) {
    // A generated fleet may copy many boards: the first few are named, --json names them all.
    constexpr std::size_t named_duplicates = 10;
    const auto& pairs = duplicates.pairs();
    std::cout << request.file << ": duplicates " << pairs.size()
              << " (boards that hold the same bytes as an earlier one)"
              << (pairs.size() > named_duplicates ? ", the first " + std::to_string(named_duplicates) + ":" : ":")
              << "\n";
    // Stops at the shorter of the list and the limit: 12 pairs print ten lines under a heading
    // that gives the full count of 12.
    for (std::size_t i = 0; i < pairs.size() && i < named_duplicates; ++i)
      std::cout << "  " << shown_text(pairs[i].first) << " holds the same bytes as " << shown_text(pairs[i].second)
                << "\n";
  }
  if (request.unused) {
    std::vector<std::string> unused = reached.unused(document);
    std::cout << request.file << ": entries no board reaches " << unused.size() << (unused.empty() ? "" : ":") << "\n";
    for (const std::string& pointer : unused) std::cout << "  " << shown_text(pointer) << "\n";
  }
  // The same rule as the JSON form. Duplicates, files named again and unused entries are reported
  // but do not affect the exit code.
  return total.passes(request.strict) ? exit_done : exit_failed;
}

}  // namespace modelinfo::tool
