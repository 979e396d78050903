/*
 * Checks a configuration in one streaming pass, so that findings can carry byte positions and
 * repeated members are seen, which a parsed document would have lost. The parser pulls characters
 * through counting_iterator, whose shared counter tells the scanner how far the text has been
 * read. Each event goes through a stack of open containers: key() records the member name, value()
 * judges what follows by its depth, and open() and close() keep the stack. Results gather in a
 * config_scan: findings, deliberate marks, and the kinds met along a requested path.
 */
#include "check/config_scan.h"

#include <iterator>
#include <unordered_set>
#include <utility>

#include "config_lookup.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;

// Counts the bytes the parser has taken, so that each event knows where it is.
class counting_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The counter is held by pointer because the parser copies its iterators; every copy must
  // advance the same count. Equality compares positions alone.
  counting_iterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  reference operator*() const { return *at_; }
  counting_iterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  bool operator==(const counting_iterator& other) const { return at_ == other.at_; }
  bool operator!=(const counting_iterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
};

// A value of the kind of another, for first_gap, which looks at kinds only.
json of_kind(json::value_t kind) {
  switch (kind) {
    case json::value_t::object:
      return json::object();
    case json::value_t::array:
      return json::array();
    case json::value_t::string:
      return "";
    case json::value_t::boolean:
      return false;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return 0;
    default:
      return nullptr;
  }
}

// The depth of a value is the number of containers open around it. In {"ABC":{"K":{"size":4}}} the
// document is at depth 0, the value of "ABC" at 1, of "K" at 2, and the 4 at 3. Handlers return
// true to keep parsing; a syntax error returns false, which ends the parse with the findings so
// far kept.
class scanner : public json::json_sax_t {
 public:
  scanner(const std::string& text, const std::size_t* taken, const std::optional<entry_path>& path, config_scan& out)
      : text_(text), taken_(taken), path_(path), out_(out) {}

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool value) override { return scalar(json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(json(value)); }
  bool string(string_t& value) override { return scalar(json(std::move(value))); }
  bool binary(binary_t&) override { return scalar(json(nullptr)); }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override;
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct level {
    bool object = false;
    bool dead = false;  // inside a note or a member named again: nothing beneath is looked up
    std::unordered_set<std::string> names;
    std::string member;  // the current member's name, in an object
    bool member_repeated = false;
    std::size_t member_place = 0;  // where the current member's name starts
    std::size_t next = 0;          // the next element's index, in an array
    bool on_path = false;          // the current member lies on the path asked for
  };

  // The value about to come: its depth (0 the document) and whether anything looks it up.
  std::size_t depth() const { return levels_.size(); }
  // True for anything in an array, beneath a repeated member, or within a container that was
  // itself dead. Notes are not covered here: key() and value() skip them by their top-level name.
  bool value_dead() const {
    if (levels_.empty()) return false;
    const level& top = levels_.back();
    return top.dead || (top.object && top.member_repeated) || !top.object;
  }
  const std::string& member(std::size_t at) const { return levels_[at].member; }
  bool note(const std::string& name) const { return !name.empty() && name[0] == '_'; }

  void value(const json& given);
  bool scalar(const json& given) {
    value(given);
    advance();
    return true;
  }
  // The order matters: the value is judged and the enclosing array's index advanced while the
  // parent is still on top, and the new level inherits deadness from that parent before it is
  // pushed.
  bool open(json::value_t kind) {
    value(of_kind(kind));
    advance();
    level fresh;
    fresh.object = kind == json::value_t::object;
    fresh.dead = value_dead();
    levels_.push_back(std::move(fresh));
    return true;
  }
  bool close() {
    // The end of a mark's reason that is an object or an array: read whole from the text.
    if (mark_depth_ != 0 && levels_.size() == mark_depth_ + 1) {
      mark_depth_ = 0;
      mark(json::parse(text_.substr(mark_start_, *taken_ - mark_start_)), levels_[levels_.size() - 2]);
    }
    levels_.pop_back();
    return true;
  }
  void advance() {
    if (!levels_.empty() && !levels_.back().object) ++levels_.back().next;
  }
  void record_path(const json& given);
  void mark(const json& given, const level& holder);
  std::string pointer_with(const std::string& last) const;
  std::size_t name_start() const;

  const std::string& text_;
  const std::size_t* taken_;
  const std::optional<entry_path>& path_;
  config_scan& out_;
  std::vector<level> levels_;
  std::size_t mark_depth_ = 0;  // while inside a mark's reason that is an object or array: its depth
  std::size_t mark_start_ = 0;  // and where it starts
};

std::string scanner::pointer_with(const std::string& last) const {
  std::vector<std::string> path;
  // An array's index has already advanced past the element being read, hence the minus one. For a
  // repeated "x" in {"a":[{"x":1,"x":2}]}, next is 1 and the pointer is "/a/0/x".
  for (std::size_t i = 0; i + 1 < levels_.size(); ++i)
    path.push_back(levels_[i].object ? levels_[i].member : std::to_string(levels_[i].next - 1));
  path.push_back(last);
  return json_pointer(path);
}

// The parser has just read the closing quote of the name: back to its opening one.
std::size_t scanner::name_start() const {
  std::size_t at = *taken_ >= 1 ? *taken_ - 1 : 0;
  // A quote after an odd number of backslashes is escaped and belongs to the name. For the text
  // "a\"b" the scan passes the inner quote, which has one backslash before it, and stops at the
  // outer one.
  while (at > 0) {
    --at;
    if (text_[at] != '"') continue;
    std::size_t backslashes = 0;
    while (at >= backslashes + 1 && text_[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
  }
  return 0;
}

bool scanner::key(string_t& name) {
  level& top = levels_.back();
  // Names arrive with escapes decoded, so two spellings of one name count as a repeat. This test
  // comes before the others, so repeats are reported inside notes and dead parts as well.
  top.member_repeated = !top.names.insert(name).second;
  top.member_place = name_start();
  top.member = name;
  if (top.member_repeated) {
    out_.findings.push_back({"repeated-member", pointer_with(name),
                             "is named twice in its object: the first occurrence holds", std::nullopt, std::nullopt,
                             top.member_place});
    top.on_path = false;
    return true;
  }
  // The path asked for, whatever the member: an identity looks a note's name up as any other.
  std::size_t at = depth();
  top.on_path = path_ && ((at == 1 && name == path_->name) || (at == 2 && levels_[0].on_path && name == path_->serial));
  if (top.dead) return true;
  if (at == 1 && !note(name)) {
    for (finding& each : check_configuration_name(name, top.member_place)) out_.findings.push_back(std::move(each));
  } else if (at == 2 && !note(member(0))) {
    for (finding& each : check_serial_name(member(0), name, top.member_place)) out_.findings.push_back(std::move(each));
  }
  return true;
}

// Builds a skeleton of the requested path, holding kinds without contents. A parent is recorded
// before its members, so the nested assignments find an object to write into. A repeated member is
// never on the path, which keeps the first occurrence.
void scanner::record_path(const json& given) {
  std::size_t at = depth();
  if (at == 0) {
    out_.along_path = of_kind(given.type());
  } else if (at == 1 && levels_[0].on_path) {
    out_.along_path[member(0)] = of_kind(given.type());
  } else if (at == 2 && levels_[0].on_path && levels_[1].on_path) {
    out_.along_path[member(0)][member(1)] = of_kind(given.type());
    out_.path_place = levels_[1].member_place;
  }
}

void scanner::mark(const json& given, const level& holder) {
  std::string why = given.is_string() ? given.get<std::string>() : given.dump();
  out_.marks.push_back({holder.member, std::move(why), holder.member_place});
}

void scanner::value(const json& given) {
  std::size_t at = depth();
  // Must come before the early returns below, because the requested path may lead through a note.
  if (path_ && at <= 2) record_path(given);
  if (value_dead()) return;
  if (at == 0) {
    if (!given.is_object())
      out_.findings.push_back(
          {"not-an-object", "", "the document is " + kind_phrase(given) + ", not an object of system configurations"});
    return;
  }
  const level& top = levels_.back();
  if (at == 1) {
    // Tested before the general note rule, which would otherwise skip this member without checking
    // its kind.
    if (member(0) == deliberate_member) {
      if (!given.is_object())
        out_.findings.push_back({"not-an-object", json_pointer({deliberate_member}),
                                 "is " + kind_phrase(given) + ", not an object of JSON pointers", std::nullopt,
                                 std::nullopt, top.member_place});
      return;
    }
    if (note(member(0))) return;
    if (!given.is_object())
      out_.findings.push_back({"not-an-object", json_pointer({member(0)}),
                               "is " + kind_phrase(given) + ", not an object of serial numbers", std::nullopt,
                               std::nullopt, top.member_place});
    return;
  }
  if (note(member(0))) {
    // A mark's reason: a string, or another value as JSON writes it (read whole from the text).
    if (at == 2 && member(0) == deliberate_member) {
      if (!given.is_object() && !given.is_array()) {
        mark(given, top);
      } else {
        mark_depth_ = at;
        // For an object or array only the opening bracket has been read, so its position is kept
        // and close() cuts the whole text out later.
        mark_start_ = *taken_ - 1;  // the bracket just read
      }
    }
    return;
  }
  if (at == 2) {
    if (!given.is_object())
      out_.findings.push_back({"not-an-object", json_pointer({member(0), member(1)}),
                               "is " + kind_phrase(given) + ", not an object of settings", std::nullopt, std::nullopt,
                               top.member_place});
    return;
  }
  // Values deeper than a setting draw no finding of their own; the object or array that holds them
  // was reported here.
  if (at == 3) {
    if (given.is_object() || given.is_array())
      out_.findings.push_back({"setting-raises", json_pointer({member(0), member(1), member(2)}),
                               "is " + kind_phrase(given) + ": get-int raises type_error 302", std::nullopt,
                               std::nullopt, top.member_place});
    else if (std::optional<finding> found =
                 check_setting(given, json_pointer({member(0), member(1), member(2)}), top.member_place))
      out_.findings.push_back(std::move(*found));
  }
}

}  // namespace

config_scan scan_config(const std::string& text, const std::optional<entry_path>& path) {
  config_scan out;
  std::size_t taken = 0;
  scanner events(text, &taken, path, out);
  // Both iterators share one counter, but the end one is never advanced. The final false turns off
  // strict mode, so parsing stops after the document's value and does not judge text behind it.
  // The scanner refers to text, path and out, so it must not outlive this call.
  out.parsed = json::sax_parse(counting_iterator(text.data(), &taken),
                               counting_iterator(text.data() + text.size(), &taken), &events,
                               nlohmann::detail::input_format_t::json, false);
  return out;
}

}  // namespace modelinfo::tool
