// ReadJson: every file a caller may hand it, the value or exception it gives,
// and exactly what it writes to standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "modelinfo.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using modelinfo::test::capture_stdout;
using modelinfo::test::temp_dir;

// Writes chosen bytes to a file in a temporary directory, hands the path to ReadJson and compares
// the value returned or the exception raised, mostly together with the standard output captured
// around the call. Two tables feed parameterized tests, one for content that parses and one for
// content that must raise. The remaining tests cover paths that cannot be opened, a large array,
// and random documents checked against json::parse. Every test makes its own temp_dir, so no files
// pass from one test to another.
struct parsed_case {
  const char* name;
  std::string bytes;
  json expected;
};

// The row name becomes part of the test name, so it must be unique here and hold only letters,
// digits and underscores. A hex escape takes in every hex digit after it, so a character such as
// the space after \x1A has to end it. Of repeated members the first stays, at any depth: "c" keeps
// 3 and {"d": 4} is dropped.
const parsed_case parsed_cases[] = {
    {"object", R"({"a": 1, "b": [true, null]})", json{{"a", 1}, {"b", {true, nullptr}}}},
    {"array", "[1, 2, 3]", json::array({1, 2, 3})},
    {"string", R"("text")", json("text")},
    {"unsigned", "42", json(42u)},
    {"minus_one_is_a_plain_value", "-1", json(-1)},
    {"floating", "2.5", json(2.5)},
    {"boolean", "false", json(false)},
    {"null", "null", json(nullptr)},
    {"byte_order_mark_is_skipped", "\xEF\xBB\xBF{\"a\": 1}", json{{"a", 1}}},
    {"crlf_between_tokens", "{\r\n  \"a\": 1,\r\n  \"b\": 2\r\n}\r\n", json{{"a", 1}, {"b", 2}}},
    {"crlf_inside_a_string_reads_as_lf_and_fails_nothing", "[\"x\"]\r\n", json::array({"x"})},
    {"ctrl_z_ends_the_content", "{\"a\": 1}\x1A garbage ] } {", json{{"a", 1}}},
    {"first_of_a_repeated_member_holds", R"({"a": 1, "a": 2, "b": {"c": 3, "c": {"d": 4}}, "e": [{"f": 5, "f": [6]}]})",
     json{{"a", 1}, {"b", {{"c", 3}}}, {"e", json::array({json{{"f", 5}}})}}},
    {"repeated_member_whose_first_value_is_a_container", R"({"a": {"x": 1}, "a": 7, "b": 2})",
     json{{"a", {{"x", 1}}}, {"b", 2}}},
    {"white_space_around_the_value", " \t\n 7 \n\t ", json(7u)},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; failures then show the row's name.
void PrintTo(const parsed_case& row, std::ostream* out) { *out << row.name; }

class read_json_parses : public testing::TestWithParam<parsed_case> {};

TEST_P(read_json_parses, returns_the_document_and_prints_nothing) {
  const parsed_case& row = GetParam();
  temp_dir dir;
  std::string path = dir.write("config.json", row.bytes);
  json document;
  std::string out = capture_stdout([&] { document = ReadJson(path); });
  EXPECT_EQ(document, row.expected) << row.name;
  // Equality alone lets numbers of different kinds match, json(42) and json(42u) for instance, so
  // the type is checked too. This covers the outermost value only; numbers inside containers are
  // compared by value.
  EXPECT_EQ(document.type(), row.expected.type()) << row.name;
  EXPECT_EQ(out, "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(files, read_json_parses, testing::ValuesIn(parsed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct rejected_case {
  const char* name;
  std::string bytes;
  int id;  // 101 parse error, 406 out of range
};

// \x1A ends the content, so the row that has it inside the value leaves an object cut off after
// the colon. 1e400 is well-formed JSON but exceeds the largest double, about 1.8e308, hence 406
// and not 101.
const rejected_case rejected_cases[] = {
    {"empty_file", "", 101},
    {"only_white_space", " \r\n\t ", 101},
    {"two_values", "{} {}", 101},
    {"trailing_comma", "[1, 2,]", 101},
    {"line_comment", "// note\n{}", 101},
    {"block_comment", "{/* note */}", 101},
    {"bad_escape", R"(["\q"])", 101},
    {"invalid_utf8_in_a_string", "[\"\xC3\x28\"]", 101},
    {"ctrl_z_inside_the_value_cuts_it", "{\"a\": \x1A 1}", 101},
    {"number_beyond_a_double", "[1e400]", 406},
};

void PrintTo(const rejected_case& row, std::ostream* out) { *out << row.name; }

class read_json_rejects : public testing::TestWithParam<rejected_case> {};

TEST_P(read_json_rejects, raises_the_json_library_error_and_prints_nothing) {
  const rejected_case& row = GetParam();
  temp_dir dir;
  std::string path = dir.write("config.json", row.bytes);
  // Stays empty when nothing is thrown, which keeps that outcome apart from every id.
  std::optional<int> id;
  std::string what;
  // The exception is caught inside the lambda, so capture_stdout still returns and the output can
  // be checked after a throw.
  std::string out = capture_stdout([&] {
    try {
      ReadJson(path);
    } catch (const nlohmann::detail::exception& error) {
      id = error.id;
      what = error.what();
    }
  });
  // Must be an ASSERT: the next line dereferences the optional.
  ASSERT_TRUE(id.has_value()) << row.name << ": no exception";
  EXPECT_EQ(*id, row.id) << row.name;
  // Every id other than 101 is taken for out_of_range, so a row with an error of another class
  // needs a further case here.
  const char* kind = row.id == 101 ? "parse_error" : "out_of_range";
  // rfind with position 0 tests for a prefix, such as "[json.exception.parse_error.101] ".
  EXPECT_EQ(what.rfind(std::string("[json.exception.") + kind + "." + std::to_string(row.id) + "] ", 0), 0u)
      << row.name << ": " << what;
  EXPECT_EQ(out, "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(files, read_json_rejects, testing::ValuesIn(rejected_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The exception thrown inside the library is the caller's to catch, by its own
// class and as the standard exception.
TEST(read_json, parse_error_crosses_the_boundary_as_its_class_and_as_std_exception) {
  temp_dir dir;
  std::string path = dir.write("bad.json", "{\"a\": }");
  // EXPECT_THROW swallows the exception, so a second call is needed to look at its text.
  EXPECT_THROW(ReadJson(path), nlohmann::detail::parse_error);
  try {
    ReadJson(path);
    FAIL() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("syntax error"), std::string::npos) << error.what();
  }
}

TEST(read_json, file_that_cannot_be_opened_prints_one_line_and_gives_minus_one) {
  temp_dir dir;
  const std::string unopenable[] = {
      dir.file("missing.json"),  // no such file
      dir.path().string(),       // a directory
      dir.file("no/such/folder/config.json"),
  };
  for (const std::string& path : unopenable) {
    json document;
    std::string out = capture_stdout([&] { document = ReadJson(path); });
    EXPECT_EQ(out, "Error opening " + path + "!" + modelinfo::test::line_end) << path;
    // A file that holds -1 gives the same value, as a row of parsed_cases shows; only the printed
    // line tells the two apart.
    EXPECT_EQ(document.type(), json::value_t::number_integer) << path;
    EXPECT_EQ(document.get<long long>(), -1) << path;
  }
}

TEST(read_json, reads_a_large_file_whole) {
  temp_dir dir;
  std::string text = "[";
  // The first number gets no separator: "[0", then ",\r\n1" and so on, about 1.7 million bytes in
  // all.
  for (int i = 0; i < 200000; ++i) text += (i ? ",\r\n" : "") + std::to_string(i);
  text += "]";
  json document = ReadJson(dir.write("large.json", text));
  ASSERT_EQ(document.size(), 200000u);
  // The size and the last element together show that the tail of the file was neither cut nor
  // altered.
  EXPECT_EQ(document.back(), 199999);
}

// A random document without repeated members, as JSON text.
json random_document(std::mt19937& random, int depth) {
  // At depth 0 only the scalar cases 0 to 5 can be drawn, which ends the recursion.
  std::uniform_int_distribution<int> pick(0, depth > 0 ? 8 : 5);
  switch (pick(random)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      // Widened to 64 bits before the subtraction, so the result runs from -2^31 to 2^31 - 1.
      return static_cast<std::int64_t>(random()) - (1ll << 31);
    case 3:
      // The cast comes before the shift, so the high bits survive and values reach just under
      // 2^52.
      return static_cast<std::uint64_t>(random()) << 20;
    case 4:
      return std::ldexp(static_cast<double>(random()), -16);
    case 5:
      return "text " + std::to_string(random() % 1000) + " \u00e9\t";
    case 6:
    case 7: {
      json object = json::object();
      // Up to five members. A key drawn twice overwrites its earlier value, so the dumped text
      // never repeats a member.
      for (int i = random() % 6; i > 0; --i)
        object["k" + std::to_string(random() % 50)] = random_document(random, depth - 1);
      return object;
    }
    default: {
      json array = json::array();
      for (int i = random() % 6; i > 0; --i) array.push_back(random_document(random, depth - 1));
      return array;
    }
  }
}

// Without repeated members, what ReadJson builds is exactly what the JSON
// library's own parser builds from the same text.
TEST(read_json, builds_what_the_json_library_parses_for_documents_without_repeated_members) {
  temp_dir dir;
  // The fixed seed repeats the same documents on each run with a given standard library; the
  // results of uniform_int_distribution may differ between libraries.
  std::mt19937 random(20261222);
  for (int round = 0; round < 200; ++round) {
    // Every third round is written compactly on one line, the others indented by two spaces over
    // several lines.
    std::string text = random_document(random, 5).dump(round % 3 == 0 ? -1 : 2);
    json document = ReadJson(dir.write("random.json", text));
    ASSERT_EQ(document, json::parse(text)) << text;
  }
}

}  // namespace
