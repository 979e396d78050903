// Prints a JSON document of any depth, indented as the JSON library indents
// by two blanks, without recursion: the only memory it needs is one position
// per open level. Indentation stops growing at `max_indent_depth` levels, so
// the output of a deep document stays in proportion to its size.
#pragma once

#include <cstddef>
#include <ostream>

#include <nlohmann/json.hpp>

namespace modelinfo::tool {

constexpr std::size_t max_indent_depth = 64;

void print_document(std::ostream& out, const nlohmann::json& document);
void print_document(std::ostream& out, const nlohmann::ordered_json& document);  // members in insertion order

}  // namespace modelinfo::tool
