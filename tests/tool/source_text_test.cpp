// A configuration file as the tool reads it for check: the content the
// library's text-mode read gives, and places in it as an editor shows them.
#include "source_text.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace modelinfo::tool {
namespace {

// One file as raw bytes on disk, with the text and the flag that reading it must give.
struct content_case {
  // Also the last part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  std::string content;  // what the library reads
  bool ignored;         // text the library never reads follows a 0x1A byte
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// content.
void PrintTo(const content_case& c, std::ostream* out) { *out << c.name; }

// CR is dropped only in front of LF. A 0x1A byte ends the content, but the flag is set only when
// something other than blanks or line ends follows it.
const content_case content_cases[] = {
    {"plain", "{\"a\": 1}\n", "{\"a\": 1}\n", false},
    {"cr_lf_reads_as_lf", "{\r\n\"a\": 1\r\n}", "{\n\"a\": 1\n}", false},
    {"lone_cr_stays", "{\r\"a\": 1}", "{\r\"a\": 1}", false},
    {"0x1a_ends_the_content", std::string("{}\x1a{not json", 13), "{}", true},
    {"0x1a_then_blanks_only", std::string("{}\x1a\r\n", 5), "{}", false},
    {"0x1a_at_the_end", std::string("{}\x1a", 3), "{}", false},
};

class library_text_of_a_file : public testing::TestWithParam<content_case> {};

TEST_P(library_text_of_a_file, is_what_the_text_mode_read_gives) {
  const content_case& row = GetParam();
  test::temp_dir dir;
  std::string path = dir.file("config.json");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(path, std::ios::binary) << row.bytes;
  library_text text = read_library_text(path);
  EXPECT_EQ(text.content, row.content);
  EXPECT_EQ(text.ignored_from.has_value(), row.ignored);
  if (row.ignored) {
    // In the flagged row the content is the two bytes of {}, so the expected offset is 2, the
    // place of the 0x1A byte itself.
    EXPECT_EQ(*text.ignored_from, row.content.size());
  }
}

INSTANTIATE_TEST_SUITE_P(cases, library_text_of_a_file, testing::ValuesIn(content_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(library_text_of_a_file, names_the_file_and_why_it_cannot_be_opened) {
  test::temp_dir dir;
  // file("") yields the path of the folder itself, which exists but cannot be read as a file.
  for (const auto& [path, reason] :
       {std::pair{dir.file("missing.json"), "it does not exist"}, std::pair{dir.file(""), "it is a folder"}}) {
    try {
      (void)read_library_text(path);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << path << " was read";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), path + " cannot be opened: " + reason);
    }
  }
}

// offset counts bytes from 0, while line and column count from 1.
struct place_case {
  const char* name;
  std::string text;
  std::size_t offset;
  std::size_t line;
  std::size_t column;
};

void PrintTo(const place_case& c, std::ostream* out) { *out << c.name; }

// In columns_count_characters, byte 7 is the closing quote: the brace and quote take columns 1 and
// 2, the two-byte and three-byte characters one column each, so the quote is in column 5. A byte
// order mark takes three bytes but no column, so byte 4 after one is column 2.
const place_case place_cases[] = {
    {"start", "{}", 0, 1, 1},
    {"same_line", "{\"a\": 1}", 6, 1, 7},
    {"after_a_line_feed", "{\n  \"a\": 1}", 4, 2, 3},
    {"columns_count_characters", "{\"\xC3\xA9\xE2\x82\xAC\": 1}", 7, 1, 5},
    {"byte_order_mark_not_counted", "\xEF\xBB\xBF{\"a\": 1}", 4, 1, 2},
    {"byte_order_mark_only_on_line_one", "\xEF\xBB\xBF{\n\"a\"}", 5, 2, 1},
    {"past_the_end_is_the_end", "ab", 9, 1, 3},
};

class place_in_a_text : public testing::TestWithParam<place_case> {};

TEST_P(place_in_a_text, is_counted_as_editors_count) {
  const place_case& row = GetParam();
  text_position at = position_finder(row.text).at(row.offset);
  EXPECT_EQ(at.line, row.line);
  EXPECT_EQ(at.column, row.column);
}

INSTANTIATE_TEST_SUITE_P(cases, place_in_a_text, testing::ValuesIn(place_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Places asked in rising order share one pass; one asked out of order is
// still found.
TEST(place_in_a_text, asked_in_any_order) {
  std::string text = "{\n\"a\": 1,\n\"b\": 2}";
  position_finder finder(text);
  EXPECT_EQ(finder.at(10).line, 3u);
  EXPECT_EQ(finder.at(12).column, 3u);
  // Byte 2 lies before the places already asked for, so the finder cannot simply carry on from
  // where it stopped.
  text_position back = finder.at(2);
  EXPECT_EQ(back.line, 2u);
  EXPECT_EQ(back.column, 1u);
}

TEST(overflow_offset, is_where_the_number_starts) {
  // 1e400 is beyond the range of a double; its first digit is byte 10, after the bracket at 6 and
  // the element 1 at 7.
  EXPECT_EQ(overflow_offset("{\"A\": [1, 1e400]}"), std::optional<std::size_t>(10));
  EXPECT_EQ(overflow_offset("{\"A\": 1}"), std::nullopt);
  EXPECT_EQ(overflow_offset("{\"A\": 1,}"), std::nullopt);  // another parse error
}

}  // namespace
}  // namespace modelinfo::tool
