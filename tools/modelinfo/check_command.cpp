// modelinfo check: what in a configuration file no lookup can use, or uses
// otherwise than its writer meant, before the file ships.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "colour.h"
#include "config_lookup.h"
#include "board_identity.h"
#include "errors.h"
#include "fleet_check.h"
#include "identity_inputs.h"
#include "identity_values.h"
#include "library_output.h"
#include "modelinfo.h"
#include "source_text.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;

// Compared with size(), so it counts bytes. The finding's message in check_document and the
// command's help spell out the number 20 themselves and must change with it.
constexpr std::size_t longest_name = 20;   // bytes of the longest system configuration name an identity has
// Also compared with size(), hence in bytes; the message and the help repeat the 2.
constexpr std::size_t longest_serial = 2;  // characters of the longest serial number
// The leading underscore matters: check_document skips such top-level members as notes, so the
// marks are never judged as a system configuration.
constexpr const char* deliberate_member = "_deliberate";

// One thing to report. The checks fill in a pointer or an offset; check_file later turns either
// into a place, sorts by it and prints.
struct finding {
  // The trailing parameters default to empty so that a brace list can stop early. There is none
  // for place, which only check_file sets, once all findings are gathered.
  finding(std::string kind_, std::string pointer_, std::string message_, std::optional<std::int64_t> value_ = {},
          std::optional<std::string> deliberate_ = {}, std::optional<std::size_t> offset_ = {})
      : kind(std::move(kind_)),
        pointer(std::move(pointer_)),
        message(std::move(message_)),
        value(value_),
        deliberate(std::move(deliberate_)),
        offset(offset_) {}

  // Printed only under --json; the text output shows pointer and message alone.
  std::string kind;
  // Also the key by which marks and member offsets are matched, as an exact string. It is empty
  // when the finding concerns the file or the identity rather than one member.
  std::string pointer;
  std::string message;
  std::optional<std::int64_t> value;  // what get-int returns, for numbers
  // The reason from the file's marks. Its mere presence, even as an empty string, keeps the
  // finding from failing the run.
  std::optional<std::string> deliberate;
  std::optional<std::size_t> offset;  // where it is, when not where the member first is
  std::optional<std::size_t> place;   // where it is shown: its offset, or where its member first is
};

// Counts the bytes the parser has taken, so that each event knows where it is.
class counting_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The count lives outside the iterator, so copies the parser makes all add to one total, which
  // member_scan reads through the same pointer.
  counting_iterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  reference operator*() const { return *at_; }
  // Each step adds a byte to the shared total, so the text may be walked only once, by one copy,
  // for the total to equal the offset reached.
  counting_iterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  // Only positions are compared. The end iterator shares the counter but is never advanced, so it
  // does not disturb the count.
  bool operator==(const counting_iterator& other) const { return at_ == other.at_; }
  bool operator!=(const counting_iterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
};

// Walks the text as the parser reads it: where each member's name starts,
// and the members named twice in one object.
class member_scan : public json::json_sax_t {
 public:
  // Keeps a reference and a pointer, not copies: the text and the counter must outlive the parse.
  member_scan(const std::string& text, const std::size_t* taken) : text_(text), taken_(taken) {}

  // Compared with the number of open levels: a top-level name is read with one level open, a
  // setting's name with three.
  static constexpr std::size_t recorded_levels = 3;  // configuration, serial number, setting
  std::map<std::string, std::size_t> first_offsets;  // JSON pointer -> offset of the member's name
  // A name used three times in one object gives two entries, each with the offset of its own later
  // occurrence.
  std::vector<std::pair<std::string, std::size_t>> repeats;

  // Scalars carry no names, so their content is ignored; they matter only for counting array
  // elements. Returning true tells the parser to go on.
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  // Called once the parser has read a name and before its value, so top.member is current when the
  // value opens a deeper level. A repeat is judged within one object only, since each level has
  // its own set of names.
  bool key(string_t& name) override {
    level& top = levels_.back();
    top.member = name;
    bool repeated = !top.names.insert(name).second;
    // Findings name members of the first three levels; deeper ones only when repeated, so that a
    // deep document costs time and memory in proportion to its size.
    if (!repeated && levels_.size() > recorded_levels) return true;
    // Searched for only after the early return above, because walking back over the name costs
    // time.
    std::size_t offset = name_start();
    // If a whole object is repeated, its members come by with the same pointers as before; emplace
    // then leaves the earlier offset in place.
    std::string pointer = json_pointer(path_with(name));
    if (repeated)
      repeats.emplace_back(pointer, offset);
    else
      first_offsets.emplace(pointer, offset);
    return true;
  }
  // Returning false ends the parse without an exception. What was collected up to there stays in
  // the maps.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // One open object or array. Its names are dropped when it closes, so memory follows the depth
  // and the objects now open, not the whole document.
  struct level {
    bool object;
    std::set<std::string> names;
    std::string member;    // the current member's name, in an object
    std::size_t next = 0;  // the next element's index, in an array
  };

  // The path of the value about to come, at the innermost level.
  std::vector<std::string> path_with(const std::string& last) const {
    std::vector<std::string> path;
    // The innermost level is left out because the caller gives its name as last. An array
    // contributes next - 1, as next was already advanced when the element opened. In
    // {"A":{"1":{"k":[{"x":1,"x":2}]}}} the second x gets the path A, 1, k, 0, x.
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i)
      path.push_back(levels_[i].object ? levels_[i].member : std::to_string(levels_[i].next - 1));
    path.push_back(last);
    return path;
  }
  bool open(bool object) {
    // An object or array inside an array is an element too, so the parent's index advances before
    // the new level is pushed and becomes the back.
    if (!levels_.empty() && !levels_.back().object) ++levels_.back().next;
    levels_.push_back({object, {}, {}, 0});
    return true;
  }
  bool close() {
    levels_.pop_back();
    return true;
  }
  bool value() {
    // Scalars must advance the index as well, or later objects would get wrong pointers: in
    // [5,{"a":1,"a":2}] the 5 makes next 1, the object makes it 2, and the path shows index 1.
    if (!levels_.empty() && !levels_.back().object) ++levels_.back().next;
    return true;
  }
  // The parser has just read the closing quote of the name: back to its opening one.
  std::size_t name_start() const {
    // The count is one past the closing quote, so this is the quote itself. In {"ab":1} the count
    // is 5 after the name, at starts at 4, and the loop steps back to the opening quote at 1.
    std::size_t at = *taken_ >= 1 ? *taken_ - 1 : 0;
    while (at > 0) {
      --at;
      if (text_[at] != '"') continue;
      // A quote after an odd run of backslashes is escaped and belongs to the name, as in "a\"b".
      // After an even run it is a real quote, and the first of those going backwards must be the
      // opening one. The loop's bound keeps the unsigned index from passing below 0.
      std::size_t backslashes = 0;
      while (at >= backslashes + 1 && text_[at - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return at;
    }
    // Reached only when no opening quote was found, which does not happen for a name the parser
    // accepted.
    return 0;
  }

  const std::string& text_;
  const std::size_t* taken_;
  std::vector<level> levels_;
};

std::string kind_phrase(const json& value) {
  // The only kind that takes no article; the others become "a string", "a number", "an array", "an
  // object".
  if (value.is_null()) return "null";
  return std::string(value.is_array() || value.is_object() ? "an " : "a ") + value.type_name();
}

// A setting's value as get-int converts it, when that differs from the number written.
void check_setting(const json& value, const std::string& pointer, std::vector<finding>& findings) {
  // The JSON library converts true and false to an int as 1 and 0 instead of raising, so there is
  // nothing to report.
  if (value.is_boolean()) return;
  if (!value.is_number()) {
    findings.push_back({"setting-raises", pointer, "is " + kind_phrase(value) + ": get-int raises type_error 302",
                        std::nullopt, std::nullopt});
    return;
  }
  // Must come before is_number_integer, which is true for unsigned values as well: a number above
  // the signed 64-bit range would be misread there. The parser stores integers without a minus
  // sign as unsigned.
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    if (number <= INT32_MAX) return;
    // Keeps the low 32 bits and reads them as signed: 4294967297 gives 1, and 3000000000 gives
    // -1294967296.
    auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    findings.push_back({"number-wraps", pointer,
                        value.dump() + " is outside 32 bits: get-int gives its low 32 bits, " + std::to_string(wrapped),
                        wrapped, std::nullopt});
    return;
  }
  if (value.is_number_integer()) {
    std::int64_t number = value.get<std::int64_t>();
    if (number >= INT32_MIN && number <= INT32_MAX) return;
    // Going through the unsigned types makes the cut modulo 2^32: -2147483649 becomes 2147483647.
    auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number)));
    findings.push_back({"number-wraps", pointer,
                        value.dump() + " is outside 32 bits: get-int gives its low 32 bits, " + std::to_string(wrapped),
                        wrapped, std::nullopt});
    return;
  }
  // Numbers written with a point or an exponent arrive here, and so do integers too large for 64
  // bits, which the parser stores as doubles.
  double number = value.get<double>();
  // Tested before any cast, since converting a double outside the int range is undefined in C++.
  // The upper bound is exclusive, so 2147483647.5 passes and is reported below as truncating to
  // 2147483647.
  if (!(number >= -2147483648.0 && number < 2147483648.0)) {
    findings.push_back({"number-wraps", pointer,
                        value.dump() + " is outside 32 bits: get-int's result is not settled (-2147483648 here)",
                        INT32_MIN, std::nullopt});
    return;
  }
  // A whole value written as 1.0 or 1e3 converts exactly, so it is no finding.
  if (std::trunc(number) == number) return;
  // The cast drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
  auto truncated = static_cast<std::int32_t>(number);
  findings.push_back({"number-truncates", pointer,
                      value.dump() + " has a fraction: get-int truncates it to " + std::to_string(truncated), truncated,
                      std::nullopt});
}

// Goes down through system configurations, serial numbers and settings. A member of the wrong kind
// is reported and not entered, while a bad name is reported and its contents are still checked.
// Findings carry only pointers; check_file adds the places.
void check_document(const json& document, std::vector<finding>& findings) {
  if (!document.is_object()) {
    findings.push_back({"not-an-object", "",
                        "the document is " + kind_phrase(document) + ", not an object of system configurations",
                        std::nullopt, std::nullopt});
    return;
  }
  for (const auto& [name, configuration] : document.items()) {
    // Applies to top-level names only: a serial number or setting starting with '_' is checked
    // like any other. The empty test comes first so that name[0] is not read from an empty name.
    if (!name.empty() && name[0] == '_') continue;  // a note
    std::string pointer = json_pointer({name});
    if (name.empty())
      findings.push_back({"unidentified-entry", pointer,
                          "the system configuration \"\": only a computer that could not be identified looks it up",
                          std::nullopt, std::nullopt});
    // A name of 20 bytes passes and one of 21 is reported. There is no continue, so one member can
    // have several findings under the same pointer.
    if (name.size() > longest_name)
      findings.push_back(
          {"name-too-long", pointer,
           "a system configuration name of " + std::to_string(name.size()) + " bytes: no identity is longer than 20",
           std::nullopt, std::nullopt});
    if (!configuration.is_object()) {
      findings.push_back({"not-an-object", pointer,
                          "is " + kind_phrase(configuration) + ", not an object of serial numbers", std::nullopt,
                          std::nullopt});
      continue;
    }
    for (const auto& [serial, settings] : configuration.items()) {
      std::string serial_pointer = json_pointer({name, serial});
      // Under an empty system configuration name the empty serial number is not reported, as the
      // parent already has its own finding.
      if (serial.empty() && !name.empty())
        findings.push_back(
            {"empty-serial", serial_pointer,
             "the serial number \"\": only a board whose identity entry has 10 bytes or fewer looks it up",
             std::nullopt, std::nullopt});
      if (serial.size() > longest_serial)
        findings.push_back(
            {"serial-too-long", serial_pointer,
             "a serial number of " + std::to_string(serial.size()) + " bytes: no identity has more than 2",
             std::nullopt, std::nullopt});
      if (!settings.is_object()) {
        findings.push_back({"not-an-object", serial_pointer,
                            "is " + kind_phrase(settings) + ", not an object of settings", std::nullopt, std::nullopt});
        continue;
      }
      for (const auto& [key, value] : settings.items())
        check_setting(value, json_pointer({name, serial, key}), findings);
    }
  }
}

// The file's own marks: "_deliberate": {"JSON pointer": "why", ...}.
void apply_deliberate_marks(const json& document, std::vector<finding>& findings) {
  // Has to run after the findings it may mark are in the list. In check_file the identity findings
  // are added later, so no mark can excuse them.
  if (!document.is_object()) return;
  auto marks = document.find(deliberate_member);
  if (marks == document.end()) return;
  std::string marks_pointer = json_pointer({deliberate_member});
  if (!marks->is_object()) {
    findings.push_back({"not-an-object", marks_pointer,
                        "is " + kind_phrase(*marks) + ", not an object of JSON pointers", std::nullopt, std::nullopt});
    return;
  }
  // Kept apart until the loop is over, so that a later mark cannot match a stale-mark finding and
  // the result does not depend on the order of the marks.
  std::vector<finding> stale;
  for (const auto& [pointer, reason] : marks->items()) {
    bool used = false;
    // Does not stop at the first match, because one mark covers every finding with its pointer.
    // The match is exact: marking an object does not cover the members inside it.
    for (finding& each : findings) {
      if (each.pointer != pointer) continue;
      // A reason that is no string is kept as its JSON text, so even null works as a mark.
      each.deliberate = reason.is_string() ? reason.get<std::string>() : reason.dump();
      used = true;
    }
    if (!used)
      stale.push_back({"stale-mark", json_pointer({deliberate_member, pointer}),
                       "marks " + pointer + " as deliberate, but nothing is found there", std::nullopt, std::nullopt});
  }
  // Stale marks have no reason of their own, so a leftover mark makes the run fail until it is
  // removed.
  findings.insert(findings.end(), stale.begin(), stale.end());
}

// An empty gap does not suffice to say that there is an entry: the output also requires a name in
// the decision, since a computer that was not identified has none.
struct identity_check {
  identity_decision decision;
  std::string gap;  // empty: the configuration has an entry for the identity
};

// The member names, where they are and which repeat, of the library's text.
member_scan scan_members(const std::string& content) {
  // Lives only for this call while the returned scan still points to it, so the caller may read
  // the collected offsets and repeats but must not parse with the scan again.
  std::size_t taken = 0;
  member_scan scan(content, &taken);
  // The counter has to start at 0 with the first byte of content, so that counts are offsets into
  // it. The final false lets the parse end after the first value without requiring that nothing
  // follows.
  json::sax_parse(counting_iterator(content.data(), &taken), counting_iterator(content.data() + content.size(), &taken),
                  &scan, nlohmann::detail::input_format_t::json, false);
  return scan;
}

// Filled by the command line options. An empty board means that none was named; board and
// this_computer exclude each other, and code_page is set only after it has been checked.
struct check_request {
  std::string file;
  std::string board;
  std::optional<unsigned> code_page;
  bool this_computer = false;
  bool json_output = false;
};

// The identity finding of a board or this computer, when it has one to give.
std::optional<finding> identity_finding(const identity_decision& decision, const identity_inputs& inputs,
                                        const std::string& who, const std::string& gap) {
  std::vector<std::string> members{decision.name, decision.serial};
  // Comes before the gap test: without an identity the run must fail even if the lookup of the
  // empty name found something. The gap goes into the message instead.
  if (decision.name.empty())
    return finding{"no-identity", "", who + ": " + unidentified_text(inputs, decision, gap), std::nullopt,
                   std::nullopt};
  if (gap.empty()) return std::nullopt;
  // The pointer names the entry that was looked up. When the file has no such member there is no
  // offset for it, so the finding is listed last, without line and column.
  return finding{"no-entry", json_pointer(members),
                 "no entry for the identity of " + who + " (system configuration " + json_quoted(decision.name) +
                     ", serial number " + json_quoted(decision.serial) + "): " + gap,
                 std::nullopt, std::nullopt};
}

// Uses the file in two forms: ReadJson gives the values the library would see, and the raw text
// gives the offsets that the parsed document does not keep. The order is parse, check, apply
// marks, check the identity, place, sort, print.
int check_file(const check_request& request) {
  const std::string& file = request.file;
  library_text text = read_library_text(file);
  std::vector<finding> findings;
  std::map<std::string, std::size_t> offsets;
  json document;
  bool parsed = false;
  try {
    // Anything the library prints goes to standard error, so that it cannot land in the JSON
    // object on standard output.
    document = with_library_output_on_stderr([&] { return ReadJson(file); });
    parsed = true;
  } catch (const nlohmann::detail::parse_error& error) {
    // The parser counts bytes from 1 and offsets here start at 0, hence the subtraction; a count
    // of 0 stays 0 rather than wrapping around.
    findings.push_back({"parse-error", "", empty_file_note(file) + current_exception_text(), std::nullopt, std::nullopt,
                        error.byte > 0 ? error.byte - 1 : 0});
  } catch (const nlohmann::detail::out_of_range& error) {
    // 406 is the JSON library's id for a number overflow, as 1e999 causes. Other range errors are
    // not about the text, so they go on to the caller.
    if (error.id != 406) throw;
    // A number too large for a double: the parser stops there as at a syntax error.
    findings.push_back(
        {"parse-error", "", current_exception_text(), std::nullopt, std::nullopt, overflow_offset(text.content)});
  }
  // Done even if the parse failed. It comes before the marks are applied and has an empty pointer,
  // so a mark for "" can cover it.
  if (text.ignored_from) {
    text_position at = position_finder(text.content).at(*text.ignored_from);
    findings.push_back({"ignored-text", "",
                        "text after 0x1A at " + std::to_string(at.line) + ":" + std::to_string(at.column) +
                            " is ignored: the library reads the file in text mode, which ends there",
                        std::nullopt, std::nullopt, *text.ignored_from});
  }
  if (parsed) {
    member_scan scan = scan_members(text.content);
    offsets = std::move(scan.first_offsets);
    // The offset is given explicitly because the offsets map would lead to the first occurrence,
    // not the repeated one. The parsed document cannot show repeats, as it holds each name once.
    for (const auto& [pointer, offset] : scan.repeats)
      findings.push_back({"repeated-member", pointer, "is named twice in its object: the first occurrence holds",
                          std::nullopt, std::nullopt, offset});
    check_document(document, findings);
    apply_deliberate_marks(document, findings);
  }

  std::optional<identity_check> identity;
  if (!request.board.empty() || request.this_computer) {
    if (request.this_computer) {
      if (std::optional<std::string> warning = shared_store_folder_warning())
        std::cerr << "modelinfo check: warning: " << *warning << "\n";
      if (std::optional<std::string> note = old_store_note()) std::cerr << "modelinfo check: " << *note << "\n";
    }
    std::string who = request.board.empty() ? "this computer" : request.board;
    identity_inputs inputs;
    identity_check checked;
    // When it turns false, no entry is looked up and identity stays empty, which --json shows as
    // null; the finding added below fails the run.
    bool decided = true;
    if (request.board.empty()) {
      inputs = read_this_computer();
      checked.decision = decide_identity(inputs);
    } else {
      // The board's own computer: decided as the library decides there.
      board_answer answer = answer_board(read_board_text(request.board), request.code_page);
      decided = answer.decided;
      if (decided) {
        inputs = answer.answer.inputs;
        checked.decision = answer.answer.decision;
      } else {
        findings.push_back({"depends-on-code-page", "",
                            who + ": the identity depends on the code page" +
                                (request.code_page ? "" : " (name the board's with --codepage)") + ": " +
                                candidates_text(answer),
                            std::nullopt, std::nullopt});
      }
    }
    if (decided) {
      // Runs after a failed parse too; document is then still the null it was created as.
      checked.gap = first_gap(document, {checked.decision.name, checked.decision.serial}, false);
      if (std::optional<finding> found = identity_finding(checked.decision, inputs, who, checked.gap))
        findings.push_back(*found);
      identity = checked;
    }
  }

  // In the order of the file; findings without a place come last. Places are
  // found once each, and their lines and columns in one pass in that order.
  for (finding& each : findings) {
    // A finding's own offset wins over that of its pointer; otherwise a repeated member would be
    // shown where it was first named.
    if (each.offset) {
      each.place = each.offset;
    } else if (auto found = offsets.find(each.pointer); found != offsets.end()) {
      each.place = found->second;
    }
  }
  // Findings at the same place keep the order in which they were added; SIZE_MAX stands in for a
  // missing place.
  std::stable_sort(findings.begin(), findings.end(), [](const finding& a, const finding& b) {
    return a.place.value_or(SIZE_MAX) < b.place.value_or(SIZE_MAX);
  });

  const colours paint = standard_output_colours(!request.json_output);
  position_finder positions(text.content);
  // True for an empty list as well. It is worked out before printing because the JSON object
  // starts with it.
  bool clean = std::all_of(findings.begin(), findings.end(), [](const finding& each) { return each.deliberate; });
  // Under --json the findings are written one at a time, inside the object's
  // members in their usual order: a file may hold a finding for every setting.
  if (request.json_output)
    std::cout << "{\"clean\":" << (clean ? "true" : "false") << ",\"file\":" << json_line(file) << ",\"findings\":[";
  bool first = true;
  for (const finding& each : findings) {
    std::optional<text_position> at;
    if (each.place) at = positions.at(*each.place);
    if (request.json_output) {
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
    // The separator belongs to the pointer, so a finding without one shows its message directly
    // after the file and position.
    std::cout << ":" << paint.reset << " " << (each.deliberate ? paint.note : paint.fault)
              << (each.pointer.empty() ? "" : each.pointer + ": ") << each.message << paint.reset;
    if (each.deliberate) std::cout << " [deliberate: " << *each.deliberate << "]";
    std::cout << "\n";
  }
  if (request.json_output) {
    // Stays null when no identity was asked for or when it depends on the code page.
    json shown_identity = nullptr;
    if (identity)
      shown_identity = {{"source", source_name(identity->decision.source)},
                        {"systemConfiguration", identity->decision.name},
                        {"serialNumber", identity->decision.serial},
                        {"hasEntry", !identity->decision.name.empty() && identity->gap.empty()}};
    std::cout << "],\"identity\":" << json_line(shown_identity) << "}\n";
  } else {
    // Says only the good case; otherwise a finding above has already told why there is no entry.
    if (identity && !identity->decision.name.empty() && identity->gap.empty())
      std::cout << file << ": the identity " << json_quoted(identity->decision.name) << " / "
                << json_quoted(identity->decision.serial) << " (" << source_name(identity->decision.source)
                << ") has an entry\n";
    std::cout << file << ": " << (clean ? paint.good + "clean" : paint.fault + "findings to mend") << paint.reset
              << "\n";
  }
  return clean ? exit_done : exit_failed;
}

}  // namespace

// Only registers the options and the callback. The callback runs when the command line is parsed,
// after this function has returned, and writes its result to status, which must still exist then.
void add_check_command(CLI::App& app, int& status) {
  // Static because the options and the callback keep references to these objects beyond this call.
  static check_request request;
  static fleet_request fleet;
  CLI::App* command =
      app.add_subcommand("check",
                         "what in a configuration file no lookup can use as meant; with --boards, a fleet against it");
  command->add_option("CONFIG.json", request.file, "the configuration file")->required()->type_name("FILE");
  CLI::Option* board_option = command
                                  ->add_option("--board", request.board,
                                               "also check that the identity of this board (a WMI repository file,\n"
                                               "with nothing stored) has an entry")
                                  ->type_name("FILE");
  CLI::Option* this_option =
      command
          ->add_flag("--this-computer", request.this_computer, "also check that this computer's identity has an entry")
          ->excludes(board_option);
  CLI::Option* boards_option =
      command
          ->add_option("--boards", fleet.boards,
                       "the fleet check: identify every board of these folders and files (WMI repositories,\n"
                       "capture files, dmidecode --dump-bin files), with nothing stored, and show one row\n"
                       "per board: its identity and the entry it selects or that none does")
          ->type_name("DIR|FILE ...")
          ->excludes(board_option)
          ->excludes(this_option);
  // Split here rather than by CLI11, which would drop an empty KEY unsaid.
  static std::vector<std::string> required_lists;
  command->add_option("--require", required_lists, "with --boards: settings each board's entry must give as an integer")
      ->type_name("KEY[,KEY...]")
      ->needs(boards_option);
  // A plain number for the option to write to; the callback copies it into the requests' optionals
  // only if the option was given and the value is accepted.
  static unsigned code_page = 0;
  command
      ->add_option("--codepage", code_page,
                   "the ANSI code page of the boards' computers (" + decidable_code_page_list() +
                       "): a board whose\n"
                       "text goes beyond ASCII is decided as such a Windows computer decides it; without it,\n"
                       "such a board depends on the code page, which fails the run")
      ->type_name("N");
  command->add_flag("--failures-only", fleet.failures_only, "with --boards: show only the boards that do not pass")
      ->needs(boards_option);
  command->add_flag("--strict", fleet.strict, "with --boards: a warning fails the run as a failing board does")
      ->needs(boards_option);
  command
      ->add_flag("--unused", fleet.unused,
                 "with --boards: also list the entries (system configuration and serial number) no\n"
                 "board reaches (a board that depends on the code page reaches each of its candidates)")
      ->needs(boards_option);
  command->add_flag("--json", request.json_output,
                    "one JSON object: file, findings (kind, pointer, line, column, message, value,\n"
                    "deliberate), identity, clean; with --boards: file, boards, failed");
  command->footer("Reads CONFIG.json as ReadJson does and reports, by JSON pointer with line and column:\n"
                  "members named twice (the first holds); system configuration names over 20 bytes and serial\n"
                  "numbers over 2, which no identity matches; configuration and serial members that are no\n"
                  "objects; settings that are null, strings, arrays or objects (get-int raises 302); numbers\n"
                  "outside 32 bits or with a fraction, with the value get-int gives; text after a 0x1A byte,\n"
                  "which the library never reads. Lines and columns count from 1, columns in characters\n"
                  "(as editors show them; a byte order mark is not counted). Top-level members whose name\n"
                  "starts with '_' are notes. A finding the file means to keep is listed in its\n"
                  "\"_deliberate\" member, {\"POINTER\": \"why\"}: it is shown but does not count.\n"
                  "With --boards, CONFIG.json is read and indexed once and every board identified against\n"
                  "it, as the library identifies the board's computer with nothing stored: a board fails\n"
                  "when it is not identified, when no entry matches its identity, or when its entry lacks\n"
                  "a --require setting or cannot give it as an integer; a board whose text goes beyond\n"
                  "ASCII depends on the computer's code page (--codepage). Every entry of a folder is a\n"
                  "row (a subfolder, a FIFO or a dangling link fails); an empty folder fails.\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 clean (every board passes); 1 a finding, a failing board, a board that\n"
                              "depends on the code page, nothing to check (or the file cannot be read);\n"
                              "2 bad usage. The environment counts only with --this-computer."));
  // Usage problems set status and return before any file is read; otherwise status is the result
  // of the chosen check.
  command->callback([&status, command] {
    if (request.this_computer && !registry_setting_usable("check")) {
      status = exit_usage;
      return;
    }
    for (const std::string& list : required_lists) {
      std::size_t start = 0;
      while (true) {
        std::size_t comma = list.find(',', start);
        // For "A,B" the first round takes A and moves start to 2, and the second finds no comma
        // and takes B. "A," leaves an empty key in its second round and "" in its first; both are
        // refused.
        std::string key = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (key.empty()) {
          std::cerr << "modelinfo check: --require " << json_quoted(list)
                    << " names an empty setting key (KEY[,KEY...], no KEY empty)\n";
          status = exit_usage;
          return;
        }
        // Keys from several --require options collect in one list.
        fleet.required.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    // Asks whether the option was given rather than looking at the value, so an explicit 0 is
    // checked too and not taken for the default.
    if (command->count("--codepage") > 0) {
      if (std::optional<std::string> problem = code_page_problem(code_page)) {
        std::cerr << "modelinfo check: --codepage " << code_page << ": " << *problem << "\n";
        status = exit_usage;
        return;
      }
      request.code_page = code_page;
      fleet.code_page = code_page;
    }
    // Both checks run inside this call so that their exceptions also become an exit status,
    // reported in the form that --json asks for.
    status = report_exceptions(request.json_output, request.file, [&] {
      if (!fleet.boards.empty()) {
        // The options write the file and the --json flag to request only, so the fleet's copy is
        // filled here.
        fleet.file = request.file;
        fleet.json_output = request.json_output;
        return run_fleet_check(fleet);
      }
      return check_file(request);
    });
  });
}

}  // namespace modelinfo::tool
