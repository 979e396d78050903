/*
 * Checks a fleet of board files against one configuration document and reports which boards find
 * an entry and the settings asked for. The paths named are expanded into one ordered list and
 * stripped of files already listed; each listing then becomes a row that the counters and, on
 * request, the record of reached entries take in before it is filtered for display. JSON output
 * writes each row as it is made, while the table holds its rows back to measure the columns.
 * Duplicates, reasons and unused entries build up across rows, so both forms print them last.
 */
#include "fleet_check.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <system_error>

#include <nlohmann/json.hpp>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

#include "board_identity.h"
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

// A setting asked for with --require that the board's entry does not give, with the text first_gap
// returned for it.
struct missing_setting {
  std::string key;
  std::string reason;
};

// A depends row is neither a pass nor a fail, but it keeps the whole run from passing just as a
// fail does.
enum class verdict { pass, fail, depends };

// The result for one listing. check_board fills it from top to bottom and returns early, so later
// fields keep their defaults when an earlier step settles the verdict: a file that could not be
// parsed has no kind, entry or settings.
struct board_row {
  std::string board;
  std::string kind;  // of file, once read
  // Starts as fail, so a row passes only when check_board reaches its end and says so.
  verdict status = verdict::fail;
  std::string reason;   // why it does not pass, as a word: "no-entry", "depends-on-code-page", ...
  std::string message;  // and as a sentence
  bool read = false;    // the file was taken as a board
  // Holds a result only when read is true, so test read or decided() before using it.
  board_answer answer;
  std::string entry;  // the entry's JSON pointer, when the configuration has one
  std::vector<missing_setting> missing;
  // Starts as an empty object because a default json value is null; a row without settings is then
  // written as {} and not as null.
  json settings = json::object();  // each --require setting the entry gives, as the file writes it
  std::vector<std::string> warnings;
  std::string duplicate_of;  // an earlier board whose file holds the same bytes

  // Does not check that there is a decision: callers test decided(), or read and answer.decided,
  // first.
  const identity_decision& decision() const { return answer.answer.decision; }
  bool decided() const { return read && answer.decided; }
};

// A board to check, or a folder entry that is none, with why.
struct listed_board {
  std::string path;
  std::string reason;  // empty: a file to read as a board
  std::string message;
};

// Which file a path names, whatever the path: a copy named twice, through a
// hard or symbolic link or a second spelling, is one file, checked once.
std::optional<std::string> file_identity(const std::string& path) {
#if defined(_WIN32)
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical.string();
#else
  // stat follows symbolic links, so a link and its target give the same pair, and so do hard
  // links. The device is part of the key because inode numbers are unique only within one file
  // system: inode 12 on devices 1 and 2 gives "1:12" and "2:12".
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
#endif
}

// The boards listed, each file once (the first naming of it kept), and how
// many namings were dropped as a file already listed.
std::size_t drop_files_named_again(std::vector<listed_board>& listed) {
  // The predicate captures this set by reference, so copies of it made inside remove_if still
  // share one record of what was seen.
  std::set<std::string> seen;
  std::size_t before = listed.size();
  listed.erase(std::remove_if(listed.begin(), listed.end(),
                              [&](const listed_board& each) {
                                // Rows that carry a reason are no files to read, so they stay even
                                // when named twice.
                                if (!each.reason.empty()) return false;
                                std::optional<std::string> identity = file_identity(each.path);
                                // insert reports false when the identity was there already, which
                                // marks a repeat. A path without an identity is kept, so that
                                // reading it later can report the trouble. With a.json, a link to
                                // a.json and b.json listed, two remain and the function returns 1.
                                return identity && !seen.insert(*identity).second;
                              }),
               listed.end());
  return before - listed.size();
}

// Boards whose files hold the same bytes as an earlier board's: the same
// board captured twice, or one file copied.
class duplicate_contents {
 public:
  // The earlier board with the same bytes, if any; remembers this one.
  std::optional<std::string> add(const std::string& path, const std::string& bytes) {
    // The hash only narrows the search. Different contents can share a hash, so each candidate is
    // read again and compared byte for byte before it counts as a copy.
    auto [first, last] = first_by_hash_.equal_range(std::hash<std::string>{}(bytes));
    for (auto it = first; it != last; ++it) {
      std::string earlier;
      try {
        earlier = read_file_bytes(it->second);
      } catch (const tool_error&) {
        // An earlier file that can no longer be read cannot be compared, so it is passed over and
        // does not fail the present board.
        continue;
      }
      if (earlier == bytes) {
        // A copy is recorded as a pair but not added to the index, so a third identical file is
        // also reported against the first one and not against the second.
        pairs_.emplace_back(path, it->second);
        return it->second;
      }
    }
    first_by_hash_.emplace(std::hash<std::string>{}(bytes), path);
    return std::nullopt;
  }
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  // Keeps paths instead of contents, so memory does not grow with the size of the files; the price
  // is a second read whenever hashes match. It is a multimap so that different files with equal
  // hashes can all be kept.
  std::multimap<std::size_t, std::string> first_by_hash_;
  std::vector<std::pair<std::string, std::string>> pairs_;  // board, the earlier board it copies
};

// Says why a directory entry cannot be read as a board, worded to follow "PATH is "; an empty
// string means it can be. symlink_status looks at the link itself, and the target is examined only
// afterwards, so that a dangling link and a link to a folder get messages of their own.
std::string entry_problem(const std::filesystem::directory_entry& item) {
  std::error_code error;
  std::filesystem::file_status own = item.symlink_status(error);
  if (std::filesystem::is_symlink(own)) {
    std::filesystem::file_status target = item.status(error);
    if (target.type() == std::filesystem::file_type::not_found) return "a link to nothing (it dangles)";
    if (std::filesystem::is_directory(target)) return "a link to a folder: folders inside a folder are not searched";
    if (!std::filesystem::is_regular_file(target)) return "a link to something that is no regular file";
    return "";
  }
  switch (own.type()) {
    case std::filesystem::file_type::regular:
      return "";
    case std::filesystem::file_type::directory:
      return "a folder: folders inside a folder are not searched";
    case std::filesystem::file_type::fifo:
      return "a FIFO, not a file";
    case std::filesystem::file_type::socket:
      return "a socket, not a file";
    // Also reached when the status could not be had, since its type is then none of those above.
    default:
      return "not a regular file";
  }
}

// The files named, and every entry of each folder named, in name order: a
// regular file (or a link to one) is a board, anything else a row that says
// what it is. A folder with no entry is a row of its own.
std::vector<listed_board> list_boards(const std::vector<std::string>& named) {
  std::vector<listed_board> listed;
  for (const std::string& path : named) {
    std::error_code error;
    // is_directory follows links, so a link to a folder is searched when named directly, although
    // the same link found inside a folder is only reported.
    if (!std::filesystem::is_directory(path, error)) {
      // What is no file is said alike whether named or found in a folder.
      std::filesystem::directory_entry item(path, error);
      // A path that does not exist or cannot be examined is given no problem here. It is listed as
      // a file, and check_board meets the error when it reads it.
      std::string problem = error || !item.exists(error) ? "" : entry_problem(item);
      if (problem.empty())
        listed.push_back({path, "", ""});
      else
        listed.push_back({path, "not-a-file", path + " is " + problem});
      continue;
    }
    std::string folder = path;
    // back() needs a non-empty string, which holds here because an empty path is no directory and
    // was dealt with above.
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    std::vector<listed_board> inside;
    std::filesystem::directory_iterator items(path, error);
    // A folder that cannot be listed becomes a failing row, so the remaining paths are still
    // checked and the run cannot pass without it.
    if (error) {
      listed.push_back({path, "cannot-open", path + " cannot be listed: " + error.message()});
      continue;
    }
    for (const auto& item : items) {
      // Named as the folder was given, with '/', on every build.
      std::string name = folder + item.path().filename().string();
      std::string problem = entry_problem(item);
      if (problem.empty())
        inside.push_back({name, "", ""});
      else
        inside.push_back({name, "not-a-file", name + " is " + problem});
    }
    // Empty means no entry of any kind. A folder holding nothing but subfolders gives one
    // not-a-file row for each of them instead.
    if (inside.empty()) {
      listed.push_back({path, "empty-folder", path + " is an empty folder: no board to check"});
      continue;
    }
    // Directory iteration has no set order, and order decides which naming of a file is kept and
    // which of two copies counts as the earlier. The comparison is by characters, so board10 comes
    // before board2. Only this folder's entries are sorted; the paths named keep the order they
    // were given in.
    std::sort(inside.begin(), inside.end(),
              [](const listed_board& a, const listed_board& b) { return a.path < b.path; });
    listed.insert(listed.end(), inside.begin(), inside.end());
  }
  return listed;
}

// Sets the three verdict fields together and leaves the rest, so a failing row can still carry its
// kind, entry, settings or duplicate_of.
void fail(board_row& row, std::string reason, std::string message) {
  row.status = verdict::fail;
  row.reason = std::move(reason);
  row.message = std::move(message);
}

// Takes one listing through reading, parsing, identification and lookup, and returns at the first
// step that settles the verdict. Trouble with reading or parsing the file becomes a failing row
// and is not thrown on, so one bad file does not end the run. Calls must follow the list order,
// because duplicates remembers the boards already seen.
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
    // Done before parsing, so copies are noticed even among files that turn out not to be boards.
    if (std::optional<std::string> earlier = duplicates.add(listed.path, bytes)) row.duplicate_of = *earlier;
    text = parse_board_text(listed.path, bytes);
  } catch (const tool_error& error) {
    // The error's own kind becomes the reason. This handler has to come before the general one,
    // which would report not-a-board for everything.
    fail(row, error.kind(), error.what());
    return row;
  } catch (const std::exception& error) {
    fail(row, "not-a-board", error.what());
    return row;
  }
  row.read = true;
  row.kind = board_text_kind(text);
  row.answer = answer_board(text, request.code_page);
  // Without one settled identity there is nothing to look up, so entry, missing and settings stay
  // empty. The reason depends on whether a code page was given: if it was, naming one is no longer
  // the remedy, and the message says what stays unknown.
  if (!row.answer.decided) {
    row.status = verdict::depends;
    row.reason = request.code_page ? "cannot-know" : "depends-on-code-page";
    row.message = request.code_page
                      ? "cannot be known in code page " + std::to_string(*request.code_page) + ": " +
                            row.answer.answer.unknown
                      : "depends on the code page (name the fleet's with --codepage): " + candidates_text(row.answer);
    return row;
  }
  const identity_decision& decision = row.decision();
  // The path into the document: configuration name, then serial number. The loop below adds each
  // required key as a third step and takes it off again, so the next key starts from the same two.
  std::vector<std::string> members{decision.name, decision.serial};
  std::string gap = first_gap(document, members, false);
  if (gap.empty()) {
    row.entry = json_pointer(members);
    for (const std::string& key : request.required) {
      members.push_back(key);
      // Every required key is tried even after one is missing, so a single run names all the gaps
      // of an entry. at() throws on an absent member, so the value is fetched only when first_gap
      // found nothing wrong.
      if (std::string setting_gap = first_gap(document, members, true); !setting_gap.empty())
        row.missing.push_back({key, setting_gap});
      else
        row.settings[key] = document.at(members[0]).at(members[1]).at(key);
      members.pop_back();
    }
  }
  // Tested before the gap, so a board with an empty name fails even if the document has an entry
  // for it. The lookup above still ran, because its gap goes into the message and the entry found
  // is kept in the row.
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
    for (const missing_setting& each : row.missing) message += "; " + each.reason;
    fail(row, "missing-setting", message);
    return row;
  }
  row.status = verdict::pass;
  // A warning leaves the verdict at pass; it affects the outcome of the run only under strict.
  if (decision.source == identity_source::board_identity && decision.serial.empty())
    row.warnings.push_back("the identity entry (entry " + std::to_string(decision.identity_entry.value_or(0)) +
                           ") has 10 bytes or fewer: the serial number is empty");
  return row;
}

// Characters as a terminal shows them (UTF-8 lead bytes), for the columns.
std::size_t characters(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they are
  // not counted. The two bytes C3 A9 count as one character: C3 gives C0 and is counted, A9 gives
  // 80 and is not.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string hex_text(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    // Where char is signed, a byte above 0x7F would be negative and index outside the digits. Byte
    // 0xE9 gives 14 and 9, written as "e9".
    auto byte = static_cast<unsigned char>(c);
    shown += digits[byte >> 4];
    shown += digits[byte & 0xF];
  }
  return shown;
}

// A dash means the file was not read as a board; the texts in parentheses mean it was read but no
// single identity follows from it.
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
  // The hexadecimal members keep apart two names that would look the same once their unprintable
  // bytes are replaced.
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

// Every row has the same members, with null for what does not apply, so a consumer need not test
// whether a member exists. message explains any row that does not pass, while error is set only
// when the file could not be taken as a board.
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
  // Written first so the identity members exist in every row; a decided row then overwrites them.
  no_identity_json(out);
  if (row.decided()) {
    identity_json(out, row.decision());
  } else if (row.read) {
    // Built only for a board that was read but not decided. Candidates with an unknown part are
    // listed too, with null identity members, so that no code page is silently left out.
    json candidates = json::array();
    for (const code_page_answer& each : row.answer.candidates) {
      json candidate = {{"codePage", each.code_page},
                        {"unknown", each.unknown.empty() ? json(nullptr) : json(each.unknown)}};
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

struct counts {
  std::size_t boards = 0, pass = 0, fail = 0, depends = 0, warnings = 0;
  std::map<std::string, std::size_t> reasons;  // of the rows that do not pass

  // Each row adds to exactly one of pass, fail and depends, so the three sum to boards. A passing
  // row has no reason, so reasons tallies just the others.
  void add(const board_row& row) {
    ++boards;
    if (row.status == verdict::pass) ++pass;
    if (row.status == verdict::fail) ++fail;
    if (row.status == verdict::depends) ++depends;
    if (!row.reason.empty()) ++reasons[row.reason];
    warnings += row.warnings.size();
  }
  // A run over no boards does not pass. Two passing boards with one warning between them pass
  // normally but not under strict.
  bool passes(bool strict) const { return boards > 0 && fail == 0 && depends == 0 && !fails_on_warnings(strict); }
  bool fails_on_warnings(bool strict) const { return strict && warnings > 0; }
};

// The entries (system configuration, serial number) that some board reaches:
// what each decided board looks up, and every candidate of one that depends
// on the code page, which it may reach.
class reached_entries {
 public:
  // A candidate with an unknown part has no complete identity to look up, so it marks nothing as
  // reached.
  void add(const board_row& row) {
    if (!row.read) return;
    if (row.answer.decided) {
      reached_.emplace(row.decision().name, row.decision().serial);
      return;
    }
    for (const code_page_answer& each : row.answer.candidates)
      if (each.unknown.empty()) reached_.emplace(each.decision.name, each.decision.serial);
  }
  // The document's entries none reaches, as JSON pointers; members whose
  // name starts with '_' are notes.
  std::vector<std::string> unused(const json& document) const {
    // Right only after every row has been added: before that, entries of boards still to come
    // would appear unused.
    std::vector<std::string> found;
    if (!document.is_object()) return found;
    for (const auto& [name, configuration] : document.items()) {
      if (!name.empty() && name[0] == '_') continue;
      if (!configuration.is_object()) continue;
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

// Under failures_only a passing row is still shown when strict is set and it has a warning, since
// that warning makes the run fail.
bool shown(const board_row& row, const fleet_request& request) {
  return !request.failures_only || row.status != verdict::pass || (request.strict && !row.warnings.empty());
}

}  // namespace

int run_fleet_check(const fleet_request& request) {
  // Read and indexed once: the document's objects find members by name.
  if (std::optional<std::string> problem = file_problem(request.file))
    throw tool_error("cannot-open", request.file + " cannot be opened: " + *problem);
  // Loaded before anything is printed, so a configuration that cannot be opened or parsed leaves
  // no half-written JSON behind.
  json document = with_library_output_on_stderr([&] { return ReadJson(request.file); });

  std::vector<listed_board> listed = list_boards(request.boards);
  // Has to run before the checks: a file listed twice would otherwise be counted twice and
  // reported as a duplicate of itself.
  std::size_t named_again = drop_files_named_again(listed);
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
      // Totals and reached entries take in the row before the display filter, so hidden rows still
      // count towards the numbers and the exit code.
      total.add(row);
      if (request.unused) reached.add(row);
      if (!shown(row, request)) continue;
      std::cout << (first ? "" : ",") << json_line(row_json(row));
      // Cleared only once a row is written, so hidden rows at the start leave no stray comma.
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
    // null says that unused entries were not asked for; an empty array says they were and that
    // there are none.
    std::cout << ",\"unused\":" << (request.unused ? json_line(reached.unused(document)) : std::string("null"));
    std::cout << "}\n";
    return total.passes(request.strict) ? exit_done : exit_failed;
  }

  // The column widths depend on the longest cell, so the shown rows must all be known before the
  // first line is printed.
  std::vector<board_row> rows;
  rows.reserve(listed.size());
  for (const listed_board& each : listed) {
    board_row row = check_board(each, document, request, duplicates);
    total.add(row);
    if (request.unused) reached.add(row);
    // The row is moved from here, so the totals and reached entries must be taken beforehand.
    if (shown(row, request)) rows.push_back(std::move(row));
  }
  const colours paint = standard_output_colours(true);
  // The starting widths are the lengths of the headings BOARD, IDENTITY and SOURCE, so the columns
  // never get narrower than their titles.
  std::size_t board_width = 5, identity_width = 8, source_width = 6;
  for (const board_row& row : rows) {
    board_width = std::max(board_width, characters(shown_text(row.board)));
    identity_width = std::max(identity_width, characters(identity_text(row)));
    source_width = std::max(source_width, source_text(row).size());
  }
  // Pads by characters and not bytes, as setw would. Text of 6 bytes that shows as 5 characters
  // gets 3 blanks in a column of 8.
  auto padded = [](std::string text, std::size_t width) {
    std::size_t shown_width = characters(text);
    if (shown_width < width) text.append(width - shown_width, ' ');
    return text;
  };
  std::cout << padded("BOARD", board_width) << "  " << padded("IDENTITY", identity_width) << "  "
            << padded("SOURCE", source_width) << "  ENTRY\n";
  for (const board_row& row : rows) {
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
    // The map yields the reasons in alphabetical order, so the line reads the same from run to
    // run, for example " no-entry 2, not-a-board 1".
    for (const auto& [reason, count] : total.reasons) {
      std::cout << (first ? " " : ", ") << reason << " " << count;
      first = false;
    }
    std::cout << "\n";
  }
  // Printed whenever strict meets a warning, even if some boards also failed; without it, a run
  // whose boards all pass would end in failure with no reason given.
  if (total.fails_on_warnings(request.strict))
    std::cout << request.file << ": the run fails under --strict on " << total.warnings
              << (total.warnings == 1 ? " warning" : " warnings") << "\n";
  if (named_again > 0)
    std::cout << request.file << ": named again and checked once (the same file by another name or link) "
              << named_again << "\n";
  for (const auto& [board, earlier] : duplicates.pairs())
    std::cout << request.file << ": duplicate: " << shown_text(board) << " holds the same bytes as "
              << shown_text(earlier) << "\n";
  if (request.unused) {
    std::vector<std::string> unused = reached.unused(document);
    std::cout << request.file << ": entries no board reaches " << unused.size() << (unused.empty() ? "" : ":") << "\n";
    for (const std::string& pointer : unused) std::cout << "  " << shown_text(pointer) << "\n";
  }
  return total.passes(request.strict) ? exit_done : exit_failed;
}

}  // namespace modelinfo::tool
