// The tool's document printer: the JSON library's indented form for every
// document it can print itself, and any depth without recursion.
#include "document_printer.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;

std::string printed(const json& document) {
  std::ostringstream out;
  print_document(out, document);
  return out.str();
}

struct shallow_case {
  const char* name;
  const char* text;
};

const shallow_case shallow_cases[] = {
    {"null", "null"},
    {"number", "-12.5e3"},
    {"string_with_escapes", R"("a\"b\\c\u0001\u00e9")"},
    {"empty_object", "{}"},
    {"empty_array", "[]"},
    {"flat_object", R"({"b": 1, "a": [true, false, null], "c": {}})"},
    {"nested", R"([[[]], {"x": {"y": [1, {"z": "w"}]}}, [], {}])"},
    {"key_escapes", R"({"a/b~c": 1, "\n": 2, "": 3})"},
};

void PrintTo(const shallow_case& c, std::ostream* out) { *out << c.name; }

class document_printer_shallow : public testing::TestWithParam<shallow_case> {};

TEST_P(document_printer_shallow, prints_what_the_json_library_indents) {
  json document = json::parse(GetParam().text);
  EXPECT_EQ(printed(document), document.dump(2) + "\n");
}

INSTANTIATE_TEST_SUITE_P(documents, document_printer_shallow, testing::ValuesIn(shallow_cases),
                         [](const testing::TestParamInfo<shallow_case>& info) { return info.param.name; });

// What the printer gives for `depth` arrays nested in one another: each level
// on a line of its own, indented up to the cap.
std::string indent(std::size_t level) { return std::string(2 * std::min(level, max_indent_depth), ' '); }

std::string nested_arrays_text(std::size_t depth) {
  std::string text = "[";
  for (std::size_t level = 1; level < depth; ++level) text += "\n" + indent(level) + "[";
  text += "]";
  for (std::size_t level = depth - 1; level > 0; --level) text += "\n" + indent(level - 1) + "]";
  return text + "\n";
}

json nested_arrays(std::size_t depth) { return json::parse(std::string(depth, '[') + std::string(depth, ']')); }

TEST(document_printer_deep, sixty_thousand_nested_arrays_print_without_recursion) {
  EXPECT_EQ(printed(nested_arrays(60000)), nested_arrays_text(60000));
}

TEST(document_printer_deep, indentation_stops_growing_at_the_cap) {
  // Up to the cap the printer agrees with the library; beyond, lines keep the cap's indentation.
  json at_cap = nested_arrays(max_indent_depth + 1);
  EXPECT_EQ(printed(at_cap), at_cap.dump(2) + "\n");
  EXPECT_EQ(printed(nested_arrays(max_indent_depth + 3)), nested_arrays_text(max_indent_depth + 3));
}

TEST(document_printer_deep, deep_objects_print_their_keys_at_every_level) {
  constexpr std::size_t depth = 50000;
  std::string text;
  for (std::size_t level = 0; level < depth; ++level) text += R"({"k":)";
  text += "1" + std::string(depth, '}');
  std::string expected = "{";
  for (std::size_t level = 1; level < depth; ++level) expected += "\n" + indent(level) + "\"k\": {";
  expected += "\n" + indent(depth) + "\"k\": 1";
  for (std::size_t level = depth; level > 0; --level) expected += "\n" + indent(level - 1) + "}";
  EXPECT_EQ(printed(json::parse(text)), expected + "\n");
}

}  // namespace
}  // namespace modelinfo::tool
