#include "config/setting_file.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "config/config_entry_points.h"
#include "config/config_text.h"
#include "config/json_input.h"

namespace modelinfo {
namespace {

using nlohmann::json;
using token_type = nlohmann::detail::lexer_base<json>::token_type;
using json_lexer = nlohmann::detail::lexer<json, json_input>;

// A floating value truncated toward zero; outside the 32-bit range (and NaN)
// it gives what the processor's truncating conversion gives there, without
// the undefined behaviour of converting it in C++.
std::int32_t truncate_to_int32(double value) {
  if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The text below has been scanned whole, so each walk step may trust its
// grammar: a string ends at its first unescaped quote, a container at its
// matching bracket, a scalar at white space or punctuation.
bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::size_t skip_space(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// The end of the string token whose quote is at `at`.
std::size_t string_end(std::string_view text, std::size_t at) noexcept {
  for (++at;; ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
}

// The end of the value that starts at `at`.
std::size_t value_end(std::string_view text, std::size_t at) noexcept {
  char first = text[at];
  if (first == '"') return string_end(text, at);
  if (first != '{' && first != '[') {
    while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
    return at;
  }
  std::size_t depth = 0;
  for (;;) {
    char c = text[at];
    if (c == '"') {
      at = string_end(text, at);
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    ++at;
  }
}

// Whether the string token `token` is the name `name`, as the library
// decodes it (only a name with escapes needs its lexer).
bool is_named(std::string_view token, std::string_view name) {
  std::string_view raw = token.substr(1, token.size() - 2);
  if (raw.find('\\') == std::string_view::npos) return raw == name;
  json_lexer lexer(json_input{token});
  return lexer.scan() == token_type::value_string && lexer.get_string() == name;
}

// The members of the object at `object`, in order.
std::vector<scanned_member> members_of(std::string_view text, text_span object) {
  std::vector<scanned_member> members;
  std::size_t at = skip_space(text, object.begin + 1);
  if (text[at] == '}') return members;
  for (;;) {
    std::size_t name_end = string_end(text, at);
    text_span name{at, name_end};
    at = skip_space(text, skip_space(text, name_end) + 1);  // past the colon
    std::size_t end = value_end(text, at);
    members.push_back({name, {at, end}});
    at = skip_space(text, end);
    if (text[at] == '}') return members;
    at = skip_space(text, at + 1);
  }
}

// The value of the first of `members` named `name`: later ones of the same
// name are dropped, as the document keeps the first.
std::optional<text_span> first_named(std::string_view text, const std::vector<scanned_member>& members,
                                     std::string_view name) {
  for (const scanned_member& member : members)
    if (is_named(text.substr(member.name.begin, member.name.end - member.name.begin), name)) return member.value;
  return std::nullopt;
}

// The value the library makes of a scalar token; for a container or a string,
// a value of its kind, which is all the rest of the walk asks of it.
json token_value(std::string_view token) {
  switch (token.front()) {
    case '{':
      return json(json::value_t::object);
    case '[':
      return json(json::value_t::array);
    case '"':
      return json(json::value_t::string);
    case 't':
      return true;
    case 'f':
      return false;
    case 'n':
      return nullptr;
    default:
      break;
  }
  json_lexer lexer(json_input{token});
  switch (lexer.scan()) {
    case token_type::value_unsigned:
      return lexer.get_number_unsigned();
    case token_type::value_integer:
      return lexer.get_number_integer();
    case token_type::value_float:
      return lexer.get_number_float();
    default:
      throw std::logic_error("the setting lookup met a token its scan did not pass");
  }
}

// Member access on the modifiable value by each of `names`.
json walk_rest(json value, const char* const* names, std::size_t count) {
  json* reached = &value;
  for (std::size_t i = 0; i < count; ++i) reached = &(*reached)[names[i]];
  return std::move(*reached);
}

}  // namespace

std::int32_t setting_value(const json& value) {
  if (value.is_number_float()) return truncate_to_int32(value.get<double>());
  if (value.is_number_unsigned())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  if (value.is_number_integer())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  return value.get<std::int32_t>();
}

setting_file::setting_file(const std::string& path) : setting_file(read_config_text(path)) {}

setting_file::setting_file(std::optional<std::string> text) : text_(std::move(text)) {
  if (!text_) {
    document_ = open_failure_value();
  } else if (!scan_json_text(*text_, scanned_)) {
    document_ = parse_config_document(*text_);  // raises the library's error for the text
  }
}

serial_settings setting_file::under(const char* name, const char* serial) const {
  const char* const names[] = {name, serial};
  constexpr std::size_t levels = 2;
  serial_settings settings;
  try {
    if (document_) {
      settings.value_ = walk_rest(*document_, names, levels);
      return settings;
    }
    std::string_view text = *text_;
    auto bytes = [&](text_span span) { return text.substr(span.begin, span.end - span.begin); };
    text_span reached = scanned_.value;
    for (std::size_t level = 0; level < levels; ++level) {
      if (text[reached.begin] != '{') {
        settings.value_ = walk_rest(token_value(bytes(reached)), names + level, levels - level);
        return settings;
      }
      std::optional<text_span> member = level == 0 ? first_named(text, scanned_.members, name)
                                                   : first_named(text, members_of(text, reached), serial);
      if (!member) {
        settings.value_ = walk_rest(nullptr, names + level + 1, levels - level - 1);  // added as null
        return settings;
      }
      reached = *member;
    }
    if (text[reached.begin] != '{') {
      settings.value_ = token_value(bytes(reached));
    } else {
      settings.text_ = text;
      settings.members_ = members_of(text, reached);
    }
  } catch (const nlohmann::json::exception&) {
    settings.failure_ = std::current_exception();  // the walk's type error 305, whatever the key
  }
  return settings;
}

std::int32_t serial_settings::setting(const char* key) const {
  if (failure_) std::rethrow_exception(failure_);
  if (value_) return setting_value(walk_rest(*value_, &key, 1));
  std::optional<text_span> member = first_named(text_, members_, key);
  if (!member) return setting_value(nullptr);  // added as null
  return setting_value(token_value(text_.substr(member->begin, member->end - member->begin)));
}

}  // namespace modelinfo
