// The scan's wide loads against window edges: each stop byte (or sequence)
// put at every offset of runs of every length from 1 to 70, the run itself
// starting at every offset of a 64-byte block and of the buffer's alignment,
// scanned with every instruction set this processor has; and the numbers'
// digits, read eight at a time, against every byte that can end them. A load that skips
// or double-checks a byte at some edge decides one of these texts otherwise
// than the library's parse does.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "config/config_entry_points.h"
#include "config/json_scan.h"
#include "config/scan_test_support.h"

namespace {

using modelinfo::scan_instructions;
using modelinfo::test::scan_instruction_sets;
using modelinfo::test::library_accepts;

// Where the run stands: inside a string, inside a string the text ends in
// (so that a sequence can be cut by the text's end), or in the white space
// between two values of an array.
enum class frame { string, string_to_the_end, white_space };

struct stop_case {
  const char* name;
  frame where;
  std::string stop;  // the bytes put into the run
};

void PrintTo(const stop_case& row, std::ostream* out) { *out << row.name; }

const stop_case stop_cases[] = {
    {"quote", frame::string, "\""},
    {"escaped_quote", frame::string, "\\\""},
    {"lone_backslash", frame::string, "\\"},
    {"escaped_backslash", frame::string, "\\\\"},
    {"three_backslashes", frame::string, "\\\\\\"},
    {"escaped_line_feed", frame::string, "\\n"},
    {"unicode_escape", frame::string, "\\u00e9"},
    {"surrogate_pair", frame::string, "\\ud83d\\ude00"},
    {"lone_low_surrogate", frame::string, "\\ude00"},
    {"control_byte", frame::string, "\x01"},
    {"unit_separator", frame::string, "\x1F"},
    {"zero_byte", frame::string, std::string(1, '\0')},
    {"raw_tab", frame::string, "\t"},
    {"delete", frame::string, "\x7F"},
    {"two_byte_sequence", frame::string, "\xC3\xA9"},
    {"three_byte_sequence", frame::string, "\xE2\x82\xAC"},
    {"four_byte_sequence", frame::string, "\xF0\x9F\x98\x80"},
    {"two_byte_bad_continuation", frame::string, "\xC3\x28"},
    {"three_byte_bad_continuation", frame::string, "\xE2\x82\x28"},
    {"four_byte_bad_continuation", frame::string, "\xF0\x9F\x98\x28"},
    {"lone_continuation", frame::string, "\x80"},
    {"overlong_lead", frame::string, "\xC0\x80"},
    {"utf8_surrogate", frame::string, "\xED\xA0\x80"},
    {"lead_byte_ff", frame::string, "\xFF"},
    {"overlong_lead_c1", frame::string, "\xC1\xBF"},
    {"overlong_three_bytes", frame::string, "\xE0\x80\x80"},
    {"overlong_three_bytes_largest", frame::string, "\xE0\x9F\xBF"},
    {"smallest_three_byte_sequence", frame::string, "\xE0\xA0\x80"},
    {"overlong_four_bytes", frame::string, "\xF0\x80\x80\x80"},
    {"overlong_four_bytes_largest", frame::string, "\xF0\x8F\xBF\xBF"},
    {"smallest_four_byte_sequence", frame::string, "\xF0\x90\x80\x80"},
    {"last_before_surrogates", frame::string, "\xED\x9F\xBF"},
    {"utf8_surrogate_largest", frame::string, "\xED\xBF\xBF"},
    {"first_after_surrogates", frame::string, "\xEE\x80\x80"},
    {"largest_code_point", frame::string, "\xF4\x8F\xBF\xBF"},
    {"above_largest_code_point", frame::string, "\xF4\x90\x80\x80"},
    {"lead_byte_f5", frame::string, "\xF5\x80\x80\x80"},
    {"lone_continuation_bf", frame::string, "\xBF"},
    {"two_byte_too_short", frame::string, "\xC3"},
    {"three_byte_too_short", frame::string, "\xE2\x82"},
    {"four_byte_too_short", frame::string, "\xF0\x9F\x98"},
    {"lead_after_lead", frame::string, "\xC3\xC3\xA9"},
    {"two_byte_too_long", frame::string, "\xC3\xA9\xA9"},
    {"three_byte_too_long", frame::string, "\xE2\x82\xAC\x80"},
    {"four_byte_too_long", frame::string, "\xF0\x9F\x98\x80\x80"},
    {"two_byte_cut_by_the_end", frame::string_to_the_end, "\xC3"},
    {"three_byte_cut_by_the_end", frame::string_to_the_end, "\xE2\x82"},
    {"four_byte_cut_by_the_end", frame::string_to_the_end, "\xF0\x9F\x98"},
    {"comma_in_white_space", frame::white_space, ","},
    {"letter_in_white_space", frame::white_space, "x"},
    {"control_byte_in_white_space", frame::white_space, "\x01"},
    {"zero_byte_in_white_space", frame::white_space, std::string(1, '\0')},
    {"quote_in_white_space", frame::white_space, "\""},
    {"non_ascii_in_white_space", frame::white_space, "\xC3\xA9"},
};

// A run of `length` filler bytes with `stop` at `offset`.
std::string run_with_stop(frame where, std::size_t length, std::size_t offset, const std::string& stop) {
  std::string run(length, where == frame::white_space ? ' ' : 'a');
  run.replace(offset, stop.size(), stop);
  return run;
}

std::string framed(frame where, const std::string& run) {
  switch (where) {
    case frame::string:
      return "[\"" + run + "\"]";
    case frame::string_to_the_end:
      return "[\"" + run;
    case frame::white_space:
      break;
  }
  return "[0" + run + "1]";
}

class json_scan_offsets : public testing::TestWithParam<stop_case> {};

TEST_P(json_scan_offsets, every_offset_length_and_alignment) {
  const stop_case& row = GetParam();
  constexpr std::size_t block = 64;
  constexpr std::size_t longest_run = 70;
  const std::vector<scan_instructions> sets = scan_instruction_sets();
  // Text placed at each offset of a 64-byte aligned buffer, after as many
  // spaces as that offset: the run then starts at every offset of a block of
  // the text, and at every other one of the buffer.
  alignas(block) static std::array<char, 4 * block + longest_run> buffer;
  int failures = 0;
  for (std::size_t length = row.stop.size(); length <= longest_run; ++length) {
    for (std::size_t offset = 0; offset + row.stop.size() <= length; ++offset) {
      const std::string text = framed(row.where, run_with_stop(row.where, length, offset, row.stop));
      const bool expected = library_accepts(text);
      for (std::size_t shift = 0; shift < block; ++shift) {
        std::string shifted = std::string(shift, ' ') + text;
        std::copy(shifted.begin(), shifted.end(), buffer.begin() + static_cast<std::ptrdiff_t>(shift));
        std::string_view view(buffer.data() + shift, shifted.size());
        for (scan_instructions with : sets) {
          modelinfo::scanned_text scanned;
          if (modelinfo::scan_json_text(view, scanned, with) == expected) continue;
          ADD_FAILURE() << "instructions " << static_cast<int>(with) << ": run of " << length << ", stop at " << offset
                        << ", after " << shift << " spaces: the library " << (expected ? "accepts" : "refuses")
                        << " it";
          if (++failures == 10) return;
        }
      }
    }
  }
}

// Numbers read eight digits at a time: every length of run from 1 to 40,
// then each byte that ends it or breaks it (the bytes just below and above
// the digits, bytes from 0xFA on whose addition carries), in an array and as
// the whole text and with more text after, from every offset of a block.
TEST(json_scan_numbers, every_length_and_what_follows) {
  constexpr std::size_t block = 64;
  const std::vector<scan_instructions> sets = scan_instruction_sets();
  const std::vector<std::string> follows = {"",
                                            ",",
                                            "]",
                                            " ",
                                            "\n",
                                            "x",
                                            ".5",
                                            "e1",
                                            "E+2",
                                            "e",
                                            ".",
                                            "-",
                                            "/",
                                            ":",
                                            "0",
                                            "\"",
                                            "\xFA"
                                            "5",
                                            "\xFF"
                                            "9",
                                            "\x80"
                                            "9",
                                            ".0e-3",
                                            ".x",
                                            "e+",
                                            "e5x",
                                            "%",
                                            "@",
                                            ";",
                                            "?"};
  alignas(block) static std::array<char, 2 * block + 64> buffer;
  int failures = 0;
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string digits;
    for (std::size_t i = 0; i < length; ++i) digits += static_cast<char>('1' + (i * 7 + 3) % 9);
    for (const std::string& number : {digits, "-" + digits, "0." + digits, "-0" + digits}) {
      for (const std::string& follow : follows) {
        for (const std::string& text :
             {number + follow, "[" + number + follow + "]", "[" + number + follow + ", 1234567]"}) {
          const bool expected = library_accepts(text);
          for (std::size_t shift = 0; shift < block; ++shift) {
            std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(shift));
            std::string_view view(buffer.data() + shift, text.size());
            for (scan_instructions with : sets) {
              modelinfo::scanned_text scanned;
              if (modelinfo::scan_json_text(view, scanned, with) == expected) continue;
              ADD_FAILURE() << "instructions " << static_cast<int>(with) << ": " << text << " at " << shift
                            << ": the library " << (expected ? "accepts" : "refuses") << " it";
              if (++failures == 10) return;
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(stops, json_scan_offsets, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<stop_case>& info) { return std::string(info.param.name); });

}  // namespace
