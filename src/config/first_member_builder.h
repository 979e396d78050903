// Builds a JSON document from the parser's events like the library's own DOM
// builder, except that when an object names a member twice the first value
// holds: the repeated member's value is parsed (so errors inside it still
// count) and dropped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace modelinfo {

class first_member_builder {
 public:
  using json = nlohmann::json;

  explicit first_member_builder(json& root) : root_(root) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(json::number_integer_t value) { return add(value); }
  bool number_unsigned(json::number_unsigned_t value) { return add(value); }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) { return add(value); }
  // Strings are copied, as the library's own builder does: the lexer keeps
  // its buffer for the next token, and the copy holds no spare capacity.
  bool string(json::string_t& value) { return add(value); }
  bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }

  bool start_object(std::size_t /*elements*/) { return open(json::value_t::object); }
  bool start_array(std::size_t /*elements*/) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    if (skipping_ > 0) return true;
    auto& members = stack_.back()->get_ref<json::object_t&>();
    auto [slot, inserted] = members.try_emplace(name, nullptr);
    if (inserted) {
      member_ = &slot->second;
    } else {
      skip_next_ = true;  // a repeated member: its value is dropped
    }
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

 private:
  // Places a finished scalar or an empty container; returns where it went, or
  // null when it is being dropped.
  json* place(json value) {
    if (skipping_ > 0) return nullptr;
    if (skip_next_) {
      skip_next_ = false;
      return nullptr;
    }
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool add(json value) {
    place(std::move(value));
    return true;
  }

  bool open(json::value_t kind) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    json* container = place(json(kind));
    if (container == nullptr) {
      skipping_ = 1;  // the whole container is a dropped value
      return true;
    }
    stack_.push_back(container);
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    stack_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> stack_;  // open containers, innermost last
  json* member_ = nullptr;    // where the value of the last key goes
  bool skip_next_ = false;    // the next value belongs to a repeated member
  std::size_t skipping_ = 0;  // depth inside a dropped container
};

}  // namespace modelinfo
