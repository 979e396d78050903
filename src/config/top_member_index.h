// Validates a whole configuration text with the JSON library's parser while
// building nothing but an index of the document's top level: its kind and,
// when it is an object, each member's name, kind and (for a container) the
// byte range of its value, in the order they appear.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/json_input.h"

namespace modelinfo {

class top_member_index {
 public:
  using json = nlohmann::json;

  struct member {
    std::string name;
    json::value_t kind;
    std::size_t begin = 0;  // a container's bytes, from its bracket to its closing one
    std::size_t end = 0;
  };

  // Parses all of `text`, raising what the library raises for it.
  explicit top_member_index(std::string_view text) { parse_json_text(text, *this, &input_); }

  json::value_t document_kind() const { return document_kind_; }

  // The first member named `name`, or null: the later ones of a repeated name
  // are dropped, as the document keeps the first.
  const member* find(std::string_view name) const {
    for (const member& entry : members_)
      if (entry.name == name) return &entry;
    return nullptr;
  }

  // Parser events.
  bool null() { return scalar(json::value_t::null); }
  bool boolean(bool) { return scalar(json::value_t::boolean); }
  bool number_integer(json::number_integer_t) { return scalar(json::value_t::number_integer); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(json::value_t::number_unsigned); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(json::value_t::number_float); }
  bool string(json::string_t&) { return scalar(json::value_t::string); }
  bool binary(json::binary_t&) { return scalar(json::value_t::binary); }
  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& name) {
    if (depth_ == 1) name_ = std::move(name);
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

 private:
  bool at_top_member() const { return depth_ == 1 && document_kind_ == json::value_t::object; }

  bool scalar(json::value_t kind) {
    if (depth_ == 0)
      document_kind_ = kind;
    else if (at_top_member())
      members_.push_back({std::move(name_), kind});
    return true;
  }

  bool open(json::value_t kind) {
    if (depth_ == 0) {
      document_kind_ = kind;
    } else if (at_top_member()) {
      // The bracket was the last byte the lexer took.
      members_.push_back({std::move(name_), kind, input_->position() - 1});
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (at_top_member()) members_.back().end = input_->position();
    return true;
  }

  const json_input* input_ = nullptr;
  json::value_t document_kind_ = json::value_t::discarded;
  std::size_t depth_ = 0;  // containers open
  std::string name_;       // the name of the top-level member whose value comes next
  std::vector<member> members_;
};

}  // namespace modelinfo
