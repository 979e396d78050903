#include "config/setting_file.h"

#include <cmath>
#include <cstdint>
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
  // An integer of up to 18 digits is the value the library's lexer gives it
  // (unsigned without a minus, signed with one), without a lexer to build.
  bool negative = token.front() == '-';
  std::string_view digits = token.substr(negative ? 1 : 0);
  if (digits.size() <= 18 && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    std::uint64_t value = 0;
    for (char digit : digits) value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (negative) return -static_cast<json::number_integer_t>(value);
    return static_cast<json::number_unsigned_t>(value);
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

// The file's bytes are scanned before they are folded as text mode: a text
// the scan accepts has no 0x1A byte (which no JSON text holds) and a CR only
// in white space, so the fold would change nothing but white space, and the
// lookup's answers on the bytes as read are those on the folded text. Only a
// text the scan refuses is folded, and then decided on as text mode gives it.
setting_file::setting_file(const std::string& path) : text_(read_config_bytes(path)) {
  if (!text_) {
    document_ = open_failure_value();
    return;
  }
  if (scan_json_text(*text_, scanned_)) return;
  std::size_t read = text_->size();
  fold_text_mode(*text_);
  if (text_->size() != read && scan_json_text(*text_, scanned_)) return;
  document_ = parse_config_document(*text_);  // raises the library's error for the text
}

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
    // The configuration's member was noted by the scan; the serial number's
    // is found in the configuration's object, and its members noted, by
    // walks of the text that stop where they have what they need.
    if (text[scanned_.value.begin] != '{') {
      settings.value_ = walk_rest(token_value(bytes(scanned_.value)), names, levels);
      return settings;
    }
    std::optional<text_span> configuration = first_named(text, scanned_.members, name);
    if (!configuration) {
      settings.value_ = walk_rest(nullptr, names + 1, levels - 1);  // added as null
      return settings;
    }
    if (text[configuration->begin] != '{') {
      settings.value_ = walk_rest(token_value(bytes(*configuration)), names + 1, levels - 1);
      return settings;
    }
    std::optional<text_span> found = first_member_value(text, configuration->begin, serial, scanned_.passable[0]);
    if (!found) {
      settings.value_ = walk_rest(nullptr, names + 2, 0);  // added as null
      return settings;
    }
    if (text[found->begin] != '{') {
      settings.value_ = token_value(bytes(*found));
    } else {
      settings.text_ = text;
      settings.object_ = found->begin;
      settings.passable_ = &scanned_.passable[1];
    }
  } catch (const nlohmann::json::exception&) {
    settings.failure_ = std::current_exception();  // the walk's type error 305, whatever the key
  }
  return settings;
}

std::int32_t serial_settings::setting(const char* key) const {
  if (failure_) std::rethrow_exception(failure_);
  if (value_) return setting_value(walk_rest(*value_, &key, 1));
  std::optional<text_span> member;
  if (!looked_up_) {
    looked_up_ = true;
    member = first_member_value(text_, object_, key, *passable_);
  } else {
    if (!members_) members_of(text_, object_, members_.emplace(), *passable_);
    member = first_named(text_, *members_, key);
  }
  if (!member) return setting_value(nullptr);  // added as null
  return setting_value(token_value(text_.substr(member->begin, member->end - member->begin)));
}

}  // namespace modelinfo
