/*
 * Writes a JSON document with an explicit stack in place of recursion. Each open container has one
 * entry on the stack, holding its next member; the loop works on the top entry, prints a member or
 * closes the container, and ends when the stack is empty. The stack points into the document,
 * which must stay unchanged meanwhile.
 */
#include "document_printer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace modelinfo::tool {
namespace {

template <class json>
struct open_level {
  const json* container;
  typename json::const_iterator next;
};

template <class json>
std::string scalar_text(const json& value) {
  // Bytes that are not valid UTF-8 come out as the replacement character; the default handler
  // would throw halfway through the output.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void new_line(std::ostream& out, std::size_t depth) {
  out << '\n';
  // Depth 3 gives 6 blanks; from depth 64 on it stays at 128.
  std::size_t blanks = 2 * std::min(depth, max_indent_depth);
  for (std::size_t i = 0; i < blanks; ++i) out << ' ';
}

template <class json>
void print_any(std::ostream& out, const json& document) {
  std::vector<open_level<json>> levels;
  // Writes a value, or opens it when it is a container with members.
  auto begin_value = [&](const json& value) {
    if (value.is_structured() && !value.empty()) {
      out << (value.is_object() ? '{' : '[');
      levels.push_back({&value, value.cbegin()});
    } else {
      out << scalar_text(value);  // a scalar, {} or []
    }
  };
  begin_value(document);
  while (!levels.empty()) {
    open_level<json>& level = levels.back();
    if (level.next == level.container->cend()) {
      bool object = level.container->is_object();
      levels.pop_back();
      // The level is popped first, so the closing bracket gets the indentation of the line that
      // opened it.
      new_line(out, levels.size());
      out << (object ? '}' : ']');
      continue;
    }
    if (level.next != level.container->cbegin()) out << ',';
    new_line(out, levels.size());
    if (level.container->is_object()) out << scalar_text(json(level.next.key())) << ": ";
    const json& member = *level.next;
    ++level.next;
    begin_value(member);  // may grow `levels`: `level` is not used after this
  }
  out << '\n';
}

}  // namespace

void print_document(std::ostream& out, const nlohmann::json& document) { print_any(out, document); }
void print_document(std::ostream& out, const nlohmann::ordered_json& document) { print_any(out, document); }

}  // namespace modelinfo::tool
