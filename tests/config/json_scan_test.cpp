// The setting lookup's scan: every edge of the JSON library's grammar, each
// row checked three ways: what the library's parse through json_input does
// with it (so the table says the truth about the library), that the scan
// accepts exactly those texts with every instruction set, and that a refused
// text raises the library's own exception from the lookup's reading of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config_entry_points.h"
#include "config/json_scan.h"
#include "config/scan_test_support.h"
#include "config/setting_file.h"

namespace {

using nlohmann::json;
using modelinfo::scan_instructions;
using modelinfo::test::scan_instruction_sets;

// Zero can stand for "raised nothing" because the ids it is compared with, such as 101 and 406,
// are positive.
constexpr int accepted = 0;

// The text is a std::string, not a C string, because some rows hold zero bytes. Those rows pass an
// explicit length, as in std::string("{}\0", 3), since a conversion from the bare literal would
// stop at the zero and leave a plain "{}".
struct scan_case {
  const char* name;
  std::string text;
  int outcome;  // accepted, or the id of the library's exception (101, 406)
};

// googletest finds this by argument-dependent lookup and prints a failing row by its name. Without
// it the failure output would carry the row itself, and deep_arrays alone has 200000 bytes of
// text.
void PrintTo(const scan_case& row, std::ostream* out) { *out << row.name; }

// Takes a part of several bytes, such as {"a":[ in the nested rows, which the std::string(count,
// byte) used elsewhere cannot repeat. Zero times gives an empty string.
std::string repeat(const std::string& part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Long strings and white space, so that every row also runs through the wide
// loads of the scan and their tails.
std::string padded(const std::string& inner) { return "{\"" + std::string(70, 'p') + "\": " + inner + "}"; }

// The outcome is that of the bare text; the padded form may differ, as a byte order mark is
// accepted at the start but not in the middle. The rows near the largest double sit on a rounding
// edge: halfway from that double to 2^1024 is about 1.7976931348623158079e308, so
// 1.7976931348623158e308 rounds down and is accepted, while 1.797693134862315808e308 rounds up to
// infinity and raises 406. Leading zeros of a fraction shift the exponent:
// 0.000179769313486231581e312 is 1.79769313486231581e308, just past that edge.
const scan_case scan_cases[] = {
    {"empty_object", "{}", accepted},
    {"empty_array", "[]", accepted},
    {"scalar_zero", "0", accepted},
    {"minus_zero", "-0", accepted},
    {"scalar_string", "\"x\"", accepted},
    {"scalar_literals", "[true,false,null]", accepted},
    {"white_space_around", " \t\r\n{ \"a\" : [ 1 , 2 ] } \n\t", accepted},
    {"long_white_space_runs",
     std::string(100, ' ') + "[" + std::string(65, '\n') + "1" + std::string(40, '\t') + "]" + std::string(33, '\r'),
     accepted},
    {"empty_text", "", 101},
    {"only_white_space", " \n\t\r ", 101},
    {"byte_order_mark", "\xEF\xBB\xBF{}", accepted},
    {"byte_order_mark_alone", "\xEF\xBB\xBF", 101},
    {"byte_order_mark_cut_short", "\xEF\xBB{}", 101},
    {"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF{}", 101},
    {"byte_order_mark_after_white_space", " \xEF\xBB\xBF{}", 101},
    {"byte_order_mark_in_a_string", "\"\xEF\xBB\xBF\"", accepted},
    {"largest_unsigned", "18446744073709551615", accepted},
    {"unsigned_beyond_64_bits", "18446744073709551616", accepted},
    {"signed_beyond_64_bits", "-9223372036854775809", accepted},
    {"integer_of_308_digits", "1" + std::string(307, '0'), accepted},
    {"integer_of_309_digits_that_fits", "1" + std::string(308, '0'), accepted},
    {"integer_of_309_digits_beyond_a_double", std::string(309, '9'), 406},
    {"integer_of_310_digits", "1" + std::string(309, '0'), 406},
    {"largest_double", "1.7976931348623157e308", accepted},
    {"past_the_largest_double", "1.7976931348623159e308", 406},
    {"negative_past_the_largest_double", "-1.7976931348623159e308", 406},
    {"exponent_308_leading_digit_above", "2e308", 406},
    {"exponent_308_second_digit_below", "1.6e308", accepted},
    {"exponent_308_second_digit_above", "1.8e308", 406},
    {"exponent_308_fewer_digits_than_the_largest", "1.797693134862315e308", accepted},
    {"exponent_308_seventeen_digits_then_rounds_down", "1.7976931348623158e308", accepted},
    {"exponent_308_seventeen_digits_then_rounds_up", "1.797693134862315808e308", 406},
    {"exponent_308_from_fraction_zeros", "0.000179769313486231581e312", 406},
    {"exponent_308_from_fraction_zeros_below", "-0.00017976931348623157e312", accepted},
    {"exponent_308_integer_digits_below", "17976931348623157" + std::string(292, '0'), accepted},
    {"exponent_308_integer_digits_above", "17976931348623159" + std::string(292, '0'), 406},
    {"exponent_309", "1e309", 406},
    {"exponent_400", "[1e400]", 406},
    {"huge_exponent", "1e99999999999999999999999", 406},
    {"tiny_exponent", "1e-400", accepted},
    {"huge_negative_exponent", "-1e-99999999999999999999999", accepted},
    {"zero_with_huge_exponent", "0e99999999999999999999", accepted},
    {"zero_fraction_with_huge_exponent", "0.0000e400", accepted},
    {"leading_fraction_zeros_keep_it_finite", "0.000001e314", accepted},
    {"leading_fraction_zeros_not_enough", "0.01e311", 406},
    {"many_digits_then_negative_exponent", "1" + std::string(400, '0') + "e-100", accepted},
    {"number_then_letter", "1x", 101},
    {"leading_zero", "01", 101},
    {"minus_leading_zero", "-01", 101},
    {"fraction_without_digits", "1.", 101},
    {"fraction_without_integer", ".1", 101},
    {"minus_alone", "-", 101},
    {"minus_space", "- 1", 101},
    {"plus_sign", "+1", 101},
    {"exponent_without_digits", "1e", 101},
    {"exponent_sign_without_digits", "1e+", 101},
    {"exponent_then_fraction", "1e5.3", 101},
    {"hex_number", "0x10", 101},
    {"literal_cut_short", "tru", 101},
    {"literal_with_more", "truex", 101},
    {"literal_in_capitals", "NULL", 101},
    {"two_byte_utf8", "\"\xC3\xA9\"", accepted},
    {"three_byte_utf8", "\"\xE2\x82\xAC\"", accepted},
    {"four_byte_utf8", "\"\xF0\x9F\x98\x80\"", accepted},
    {"largest_code_point", "\"\xF4\x8F\xBF\xBF\"", accepted},
    {"overlong_two_bytes", "\"\xC0\x80\"", 101},
    {"overlong_c1", "\"\xC1\xBF\"", 101},
    {"overlong_three_bytes", "\"\xE0\x9F\xBF\"", 101},
    {"overlong_four_bytes", "\"\xF0\x8F\xBF\xBF\"", 101},
    {"surrogate_in_utf8", "\"\xED\xA0\x80\"", 101},
    {"last_before_surrogates", "\"\xED\x9F\xBF\"", accepted},
    {"above_the_largest_code_point", "\"\xF4\x90\x80\x80\"", 101},
    {"lead_byte_f5", "\"\xF5\x80\x80\x80\"", 101},
    {"lone_continuation_byte", "\"\x80\"", 101},
    {"sequence_cut_short", "\"\xE2\x82\"", 101},
    {"sequence_cut_by_the_end", "\"\xE2\x82", 101},
    {"byte_ff", "\"\xFF\"", 101},
    {"non_ascii_outside_a_string", "[\xC3\xA9]", 101},
    {"utf8_after_a_long_run", padded("\"" + std::string(40, 'a') + "\xC3\xA9" + std::string(40, 'b') + "\""), accepted},
    {"bad_utf8_after_a_long_run", padded("\"" + std::string(40, 'a') + "\xC3\x28" + "\""), 101},
    {"escapes", R"("\" \\ \/ \b \f \n \r \t \u00e9 \uABCD")", accepted},
    {"escaped_zero", "\"\\u0000\"", accepted},
    {"unknown_escape", "\"\\a\"", 101},
    {"escape_cut_short", "\"\\u12\"", 101},
    {"bad_hex_digit", "\"\\uABCG\"", 101},
    {"surrogate_pair", "\"\\ud83d\\ude00\"", accepted},
    {"surrogate_pair_in_capitals", "\"\\uD83D\\uDE00\"", accepted},
    {"lone_high_surrogate", "\"\\ud83d\"", 101},
    {"high_surrogate_then_text", "\"\\ud83dx\"", 101},
    {"high_surrogate_then_other_escape", "\"\\ud83d\\u0041\"", 101},
    {"high_surrogate_twice", "\"\\ud83d\\ud83d\"", 101},
    {"lone_low_surrogate", "\"\\ude00\"", 101},
    {"control_character", "\"\x1F\"", 101},
    {"raw_tab_in_a_string", "\"\t\"", 101},
    {"raw_line_feed_in_a_string", "\"a\nb\"", 101},
    {"delete_character", "\"\x7F\"", accepted},
    {"control_character_after_a_long_run", padded("\"" + std::string(50, 'a') + "\x01\""), 101},
    {"zero_byte_after_the_value", std::string("{}\0", 3), 101},
    {"zero_byte_before_the_value", std::string("\0{}", 3), 101},
    {"zero_byte_in_a_string", std::string("\"a\0\"", 4), 101},
    {"zero_byte_in_white_space", std::string("[1,\0 2]", 7), 101},
    {"unterminated_string", "\"abc", 101},
    {"two_values", "{} {}", 101},
    {"trailing_comma_in_array", "[1,]", 101},
    {"trailing_comma_in_object", "{\"a\":1,}", 101},
    {"leading_comma", "[,1]", 101},
    {"missing_comma", "[1 2]", 101},
    {"missing_colon", "{\"a\" 1}", 101},
    {"member_name_not_a_string", "{a:1}", 101},
    {"member_without_value", "{\"a\":}", 101},
    {"mismatched_brackets", "[1}", 101},
    {"unclosed_array", "[1", 101},
    {"unclosed_object_after_member", "{\"a\":1", 101},
    {"close_without_open", "]", 101},
    {"comment", "/* note */ {}", 101},
    {"line_comment", "{} // note", 101},
    {"duplicate_members", "{\"K\":{\"a\":1},\"K\":{\"a\":2}}", accepted},
    {"deep_arrays", repeat("[", 100000) + repeat("]", 100000), accepted},
    {"deep_objects", repeat("{\"a\":", 5000) + "0" + repeat("}", 5000), accepted},
    {"deep_mixed", repeat("{\"a\":[", 3000) + "1" + repeat("]}", 3000), accepted},
    {"deep_arrays_one_short", repeat("[", 70000) + repeat("]", 69999), 101},
    {"deep_arrays_closed_wrongly", repeat("[", 200) + "}" + repeat("]", 199), 101},
    {"deep_member_without_value", repeat("{\"a\":", 130) + "}", 101},
};

// The id of what the library's parse of `text` raises, or `accepted`.
int library_outcome(const std::string& text, std::string* message = nullptr) {
  // Only whether the parse raises matters, so its document is thrown away.
  try {
    (void)modelinfo::parse_config_document(text);
    return accepted;
  } catch (const nlohmann::json::exception& error) {
    // The message is written only when something was raised; after an accepted text the caller's
    // string keeps what it held before.
    if (message != nullptr) *message = error.what();
    // The handler takes the common base of the library's exceptions, so a parse error (101) and a
    // number out of range (406) both come back as their ids. An exception of another kind passes
    // through and fails the test.
    return error.id;
  }
}

// The fixture holds no state; it ties the row type to the suite's name.
class json_scan_edges : public testing::TestWithParam<scan_case> {};

// The library is asked first and its answer is the measure for the rest: each instruction set must
// agree with it on accepting, and for a refused text the lookup's reading must raise the same
// exception.
TEST_P(json_scan_edges, decide_as_the_library_does) {
  const scan_case& row = GetParam();
  // The library is asked anew for each form, because padding can turn an accepted text into a
  // refused one. The padded form is 76 bytes longer than the bare one, so comparing with row.text
  // tells the two apart even when the row is empty.
  for (const std::string& text : {row.text, padded(row.text)}) {
    std::string message;
    int library = library_outcome(text, &message);
    if (text == row.text) {
      // A row that is wrong about the library ends its test here, before the scan is compared. The
      // library's own message is shown, and is empty if it accepted the text.
      ASSERT_EQ(library, row.outcome) << "the library itself: " << message;
    }
    for (scan_instructions with : scan_instruction_sets()) {
      modelinfo::scanned_text scanned;
      // The scan answers only yes or no, so 101 and 406 both count as a refusal here. The ids are
      // told apart further down, through the lookup's reading.
      EXPECT_EQ(modelinfo::scan_json_text(text, scanned, with), library == accepted)
          << "instructions " << static_cast<int>(with) << (text == row.text ? "" : ", padded");
    }
    // An accepted text has no exception to compare, and the loop still has to reach the padded
    // form.
    if (library == accepted) continue;
    try {
      (void)modelinfo::setting_file::of_text(text);
      // This records a failure without leaving the test, so the other form of the row is still
      // checked.
      ADD_FAILURE() << "the lookup's reading raised nothing";
    } catch (const nlohmann::json::exception& error) {
      EXPECT_EQ(error.id, library);
      // One side is a std::string, so the characters are compared and not the pointers. For a
      // parse error the text also names the place where parsing stopped, so an equal message means
      // the same position too.
      EXPECT_EQ(error.what(), message);
    }
  }
}

// The row's name becomes the last part of the test's name, as in
// texts/json_scan_edges.decide_as_the_library_does/empty_object. googletest wants these names
// unique and made of letters, digits and underscores, so a new row must follow that.
INSTANTIATE_TEST_SUITE_P(texts, json_scan_edges, testing::ValuesIn(scan_cases),
                         [](const testing::TestParamInfo<scan_case>& info) { return std::string(info.param.name); });

// Every byte after a backslash, and every byte in each place of a \u's four
// hex digits (the others zeros): the scan's tables of escapes and of hex
// digits against the library's lexer.
TEST(json_scan, decides_every_escape_byte_as_the_library_does) {
  // The 255 bytes other than zero give five texts each, one for the byte right after the backslash
  // and four for the hex places, 1275 in all.
  std::vector<std::string> texts;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    if (c == 0) continue;  // a NUL is refused anywhere, escape or not
    texts.push_back(std::string("[\"\\") + static_cast<char>(c) + "\"]");
    for (std::size_t place = 0; place < 4; ++place) {
      std::string digits = "0041";
      digits[place] = static_cast<char>(c);
      texts.push_back("[\"\\u" + digits + "\"]");
    }
  }
  for (const std::string& text : texts) {
    // The library's answer does not depend on the instruction set, so it is asked once per text.
    bool library = library_outcome(text, nullptr) == accepted;
    for (scan_instructions with : scan_instruction_sets()) {
      modelinfo::scanned_text scanned;
      // Many of these texts hold control bytes or broken UTF-8, so the message prints them
      // escaped.
      EXPECT_EQ(modelinfo::scan_json_text(text, scanned, with), library)
          << "instructions " << static_cast<int>(with) << ": " << testing::PrintToString(text);
    }
  }
}

// The members of the top-level object, in order, as spans of the text; the
// document's value without the white space around it.
TEST(json_scan, notes_the_top_level_members_as_spans) {
  // The text joins the cases that could shift a span: a byte order mark, white space before a
  // colon and a comma, a name with an escape, a nested object with a member of its own, and a name
  // that comes twice.
  const std::string text = "\xEF\xBB\xBF { \"a\" : 1 ,\"b\\u0041\":{\"c\":[1,{}]}, \"a\":\"x\", \"e\":{} } \n";
  for (scan_instructions with : scan_instruction_sets()) {
    modelinfo::scanned_text scanned;
    // The spans are read only after an accepted scan, so a refusal ends the test here.
    ASSERT_TRUE(modelinfo::scan_json_text(text, scanned, with));
    // Spans are half-open offsets into the whole text, counted from its first byte and so
    // including the byte order mark.
    auto bytes = [&](modelinfo::text_span span) { return text.substr(span.begin, span.end - span.begin); };
    // The value starts at 4, after three bytes of byte order mark and one space, and stops before
    // the final space and line feed: 4 + 2 = 6 bytes less than the text.
    EXPECT_EQ(bytes(scanned.value), text.substr(4, text.size() - 6));
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& member : scanned.members) members.emplace_back(bytes(member.name), bytes(member.value));
    std::vector<std::pair<std::string, std::string>> expected = {{"\"a\"", "1"},
                                                                 {"\"b\\u0041\"", "{\"c\":[1,{}]}"},
                                                                 {"\"a\"", "\"x\""},
                                                                 {"\"e\"", "{}"}};
    EXPECT_EQ(members, expected);
  }
}

TEST(json_scan, notes_no_members_of_a_document_that_is_no_object) {
  // The first text does hold a member, but inside an array, so it must not be noted as a top-level
  // one.
  for (const std::string text : {"[{\"a\": 1}]", "\"a\"", " 7 "}) {
    modelinfo::scanned_text scanned;
    // The scan has to empty the list it is given; if it only appended, this entry would survive
    // and the check below would fail.
    scanned.members.push_back({});  // left from an earlier scan
    ASSERT_TRUE(modelinfo::scan_json_text(text, scanned)) << text;
    EXPECT_TRUE(scanned.members.empty()) << text;
  }
}

// A row has no expected value: the test works it out by walking the library's document. The three
// names looked up are given decoded, while the text may spell them with escapes. The row's name is
// a std::string because passable_cases builds names at run time.
struct lookup_case {
  std::string name;
  std::string text;
  const char* configuration;
  const char* serial;
  const char* key;
};

void PrintTo(const lookup_case& row, std::ostream* out) { *out << row.name; }

// Many rows set the decoded name against its written form. In name_that_is_an_escape_as_written
// the lookup asks for N, backslash, n. The first member is written with exactly those bytes but
// means N and a line feed; the second is written with two backslashes and is the one meant, so
// comparing raw bytes would pick the wrong member. In escaped_names_shorter_and_longer the names
// decode to NA, NABC and NAB, and only the third is asked for, so neither a prefix nor a longer
// name may match.
const lookup_case lookup_cases[] = {
    {"plain", R"({"N": {"K": {"S": 7}}})", "N", "K", "S"},
    {"first_of_repeated_names_at_every_level", R"({"N": {"K": {"S": 1, "S": 2}, "K": {"S": 3}}, "N": {"K": {"S": 4}}})",
     "N", "K", "S"},
    {"repeated_name_first_not_an_object", R"({"N": 5, "N": {"K": {"S": 4}}})", "N", "K", "S"},
    {"escaped_names", R"({"\u004E\n": {"\u004b": {"\u00e9\"": 9}}})", "N\n", "K", "\xC3\xA9\""},
    {"escaped_names_beyond_two_bytes", R"({"\u20ac\ud83d\ude00": {"K": {"S": 5}}})", "\xE2\x82\xAC\xF0\x9F\x98\x80",
     "K", "S"},
    {"escaped_names_shorter_and_longer",
     R"({"N\u0041": {"K": {"S": 1}}, "NA\u0042C": {"K": {"S": 2}}, "NA\u0042": {"K": {"S": 3}}})", "NAB", "K", "S"},
    {"escaped_serial_and_key", R"({"N": {"\/K\\": {"\"S\t\b\f\r": 4}}})", "N", "/K\\", "\"S\t\b\f\r"},
    {"serial_name_deeper_first", R"({"N": {"x": {"K": {"S": 1}}, "y": ["K", {"K": 0}], "K" : {"S": 2}}})", "N", "K",
     "S"},
    {"white_space_before_commas_and_braces", "{\"N\": {\"K\": {\"S\" : 5 \n , \"T\": [1] \t}\r\n , \"M\": 1 } }", "N",
     "K", "S"},
    {"serial_a_string_with_escaped_quotes", R"({"N": {"K": "a\"}\\", "L": 1}})", "N", "K", "S"},
    {"serial_a_number_before_white_space", "{\"N\": {\"K\": 12 \n}}", "N", "K", "S"},
    {"name_that_is_an_escape_as_written", R"({"N\n": {"K": {"S": 1}}, "N\\n": {"K": {"S": 2}}})", "N\\n", "K", "S"},
    {"escaped_name_that_differs", R"({"N\u0000": {"K": {"S": 9}}, "N": {"K": {"S": 8}}})", "N", "K", "S"},
    {"escape_at_the_end_of_a_longer_name", R"({"x\n": 1, "N\u0041": {"K": {"S": 5}}})", "NA", "K", "S"},
    {"escaped_backslash_before_text_like_an_escape", R"({"N\\u0041": {"K": {"S": 6}}, "NA": {"K": {"S": 1}}})",
     "N\\u0041", "K", "S"},
    {"longer_names_whose_last_bytes_differ", R"({"\u0041B": {"K": {"S": 1}}, "\u0041C": {"K": {"S": 2}}})", "AC", "K",
     "S"},
    {"longer_names_whose_first_bytes_differ", R"({"B\u0041": 1, "A\u0041": {"K": {"S": 4}}})", "AA", "K", "S"},
    {"empty_name_against_escaped_names", R"({"\u0041": 1, "\/": 2, "": {"K": {"S": 3}}})", "", "K", "S"},
    {"names_of_one_escaped_byte", R"({"\n": {"K": {"S": 1}}, "\t": {"K": {"S": 2}}})", "\t", "K", "S"},
    {"names_that_differ_in_case", R"({"n": {"K": {"S": 1}}, "N": {"k": {"S": 2}, "K": {"s": 3, "S": 4}}})", "N", "K",
     "S"},
    {"values_of_every_kind_before_the_member",
     R"({"N": {"K": {"a": [1, {"S": 0}], "b": {"S": 1}, "c": "S\"}", "d": -1.5e3, "e": null, "S": 6}}})", "N", "K",
     "S"},
    {"white_space_everywhere", "\n{ \"N\" :\t{\r\n\"K\"\n:\n{ \"S\" : 2.9 } } }\n", "N", "K", "S"},
    {"unsigned_wraps", R"({"N": {"K": {"S": 4294967295}}})", "N", "K", "S"},
    {"integer_of_18_digits", R"({"N": {"K": {"S": 999999999999999999}}})", "N", "K", "S"},
    {"negative_integer_of_18_digits", R"({"N": {"K": {"S": -999999999999999999}}})", "N", "K", "S"},
    {"negative_integer_of_19_digits", R"({"N": {"K": {"S": -9223372036854775808}}})", "N", "K", "S"},
    {"minus_zero_setting", R"({"N": {"K": {"S": -0}}})", "N", "K", "S"},
    {"integer_beyond_64_bits", R"({"N": {"K": {"S": 18446744073709551616}}})", "N", "K", "S"},
    {"float_beyond_32_bits", R"({"N": {"K": {"S": -1e300}}})", "N", "K", "S"},
    {"boolean", R"({"N": {"K": {"S": true}}})", "N", "K", "S"},
    {"missing_configuration", R"({"M": {"K": {"S": 1}}})", "N", "K", "S"},
    {"missing_serial", R"({"N": {"M": {"S": 1}}})", "N", "K", "S"},
    {"missing_key", R"({"N": {"K": {"T": 1}}})", "N", "K", "S"},
    {"empty_objects", R"({"N": {"K": {}}})", "N", "K", "S"},
    {"null_configuration", R"({"N": null})", "N", "K", "S"},
    {"null_setting", R"({"N": {"K": {"S": null}}})", "N", "K", "S"},
    {"configuration_an_array", R"({"N": [{"K": 1}]})", "N", "K", "S"},
    {"serial_a_string", R"({"N": {"K": "S"}})", "N", "K", "S"},
    {"serial_a_number", R"({"N": {"K": 12}})", "N", "K", "S"},
    {"serial_a_boolean", R"({"N": {"K": false}})", "N", "K", "S"},
    {"setting_a_string", R"({"N": {"K": {"S": "5"}}})", "N", "K", "S"},
    {"setting_an_object", R"({"N": {"K": {"S": {}}}})", "N", "K", "S"},
    {"setting_an_array", R"({"N": {"K": {"S": [5]}}})", "N", "K", "S"},
    {"document_an_array", "[1]", "N", "K", "S"},
    {"document_null", "null", "N", "K", "S"},
    {"document_a_number", "-1", "N", "K", "S"},
    {"empty_names", R"({"": {"": {"": 3}}})", "", "", ""},
    // Found by the scan's fuzz target: the serial number's member outlived
    // the list it was found in (seen under the address sanitizer).
    {"serial_a_number_in_a_short_text", R"({"K":{"a":8}})", "K", "a", "S"},
};

// Two instantiations run through this fixture: the table above, and the generated cases with large
// containers.
class setting_file_lookup : public testing::TestWithParam<lookup_case> {};

// The value (or the exception id and text) of document[name][serial][key]
// on the library's document, and of the lookup on the scanned text.
std::string walk_outcome(const std::function<std::int32_t()>& walk) {
  try {
    // Values and exceptions both become text so that one comparison covers them: a value gives
    // "7", an exception its id, a space and its message. The space keeps the two from being
    // mistaken for each other.
    return std::to_string(walk());
  } catch (const nlohmann::json::exception& error) {
    return std::to_string(error.id) + " " + error.what();
  }
}

// Both sides start from the same text but share nothing after that, and the exact wording of an
// exception has to match as well as a value.
TEST_P(setting_file_lookup, gives_what_the_document_walk_gives) {
  const lookup_case& row = GetParam();
  modelinfo::setting_file file = modelinfo::setting_file::of_text(row.text);
  // The document must not be const: its operator[] then adds a missing name as null and turns a
  // null into an object, so a missing member leads on to a null and not to undefined behaviour.
  // The document is made anew for each row, so these additions stay within it.
  json document = modelinfo::parse_config_document(row.text);
  std::string expected =
      walk_outcome([&] { return modelinfo::setting_value(document[row.configuration][row.serial][row.key]); });
  EXPECT_EQ(walk_outcome([&] { return file.setting(row.configuration, row.serial, row.key); }), expected);
}

INSTANTIATE_TEST_SUITE_P(files, setting_file_lookup, testing::ValuesIn(lookup_cases),
                         [](const testing::TestParamInfo<lookup_case>& info) { return info.param.name; });

// A container of exactly `size` bytes holding what a walk that lost its
// place would take for the names looked up: members "K" and "S", and
// brackets and quotes inside strings.
std::string decoy_container(std::size_t size, char open) {
  // The head ends inside a string, right after an escaped quote and some brackets. A walk that
  // counts brackets within strings, or takes \" for the closing quote, loses its place here.
  std::string head = open == '{' ? R"({"K": {"S": 1}, "x": "]}\")" : R"([{"K": {"S": 1}}, "\"}]{[)";
  std::string tail = open == '{' ? R"("})" : R"("])";
  // The filler makes up the exact size: an object of 100 bytes has a head of 26 and a tail of 2,
  // so 72 bytes of p. The size must be at least 28 for an object and 27 for an array; below that
  // the unsigned subtraction wraps round to a huge count.
  return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

// Containers just below, at and just above the size from which the scan
// notes them, where the walks meet them: before the serial number, before
// the key, around and inside the values reached.
std::vector<lookup_case> passable_cases() {
  // Three sizes, two kinds of container and eight places give 48 cases.
  std::vector<lookup_case> cases;
  for (std::size_t size : {modelinfo::passable_size - 1, modelinfo::passable_size, modelinfo::passable_size + 1}) {
    for (char open : {'{', '['}) {
      std::string c = decoy_container(size, open);
      // The kind and the size go into the name because the same eight names are used for each
      // combination, and test names must not repeat.
      std::string suffix = std::string(open == '{' ? "_object_" : "_array_") + std::to_string(size);
      // Each case looks up N, K, S. The decoy's own S is 1 and the setting placed outside it is 7,
      // so a walk that strays into a decoy gives itself away by the value.
      auto add = [&](const char* name, const std::string& text) {
        cases.push_back({name + suffix, text, "N", "K", "S"});
      };
      add("before_the_serial", R"({"N": {"a": )" + c + R"(, "K": {"S": 7}}})");
      add("before_the_key", R"({"N": {"K": {"a": )" + c + R"(, "S": 7}}})");
      add("one_after_another",
          R"({"N": {"a": )" + c + R"(, "b": )" + c + R"(, "K": {"c": )" + c + R"(, "d": )" + c + R"(, "S": 7}}})");
      // Here the decoys lie one level down, and the member passed over also has a "K" of its own,
      // with the value 0, which must not be taken for the serial number.
      add("inside_the_values_passed",
          R"({"N": {"a": {"b": )" + c + R"(, "K": 0}, "K": {"c": [)" + c + R"(], "S": 7}}})");
      // The name comes twice, first with the decoy as its value and then with an ordinary object.
      // The document's answer decides which of them counts; the next case does the same one level
      // further down.
      add("as_the_serial_number", R"({"N": {"K": )" + c + R"(, "K": {"S": 7}}})");
      add("as_the_setting", R"({"N": {"K": {"S": )" + c + R"(, "S": 7}}})");
      add("after_the_key", R"({"N": {"K": {"S": 7, "a": )" + c + R"(}, "a": )" + c + "}}");
      // The member M has the same serial number and key with the value 1, so a lookup that mixes
      // up configurations would return 1 in place of 7.
      add("in_the_other_configurations", R"({"M": {"a": )" + c + R"(, "K": {"S": 1}}, "N": {"K": {"S": 7}}})");
    }
  }
  return cases;
}

// Runs the same test as the table of files; the differing prefix keeps the two sets of names
// apart.
INSTANTIATE_TEST_SUITE_P(passed_over, setting_file_lookup, testing::ValuesIn(passable_cases()),
                         [](const testing::TestParamInfo<lookup_case>& info) { return info.param.name; });

// The containers the scan notes for the walks: those of the size or more
// that open in a member's value or one level deeper (not the members' values
// themselves, nor anything deeper), with their spans.
TEST(json_scan, notes_the_large_containers_the_walks_meet) {
  for (std::size_t size : {modelinfo::passable_size - 1, modelinfo::passable_size, modelinfo::passable_size + 1}) {
    const std::string object = decoy_container(size, '{'), array = decoy_container(size, '[');
    const std::string text = R"({"M": )" + object + R"(, "N": {"a": )" + array + R"(, "K": {"b": )" + object +
                             R"(, "c": [)" + array + R"(]}, "d": )" + object + R"(}, "O": [)" + array + "]}";
    // This repeats byte for byte the value of "K" in the text above, and has to be changed
    // together with it.
    const std::string serial = R"({"b": )" + object + R"(, "c": [)" + array + "]}";
    // With decoys one byte too small, two containers are still noted, because they wrap a decoy:
    // the serial number's object, and the array around a decoy, which at size + 2 bytes is one
    // over the limit.
    std::vector<std::vector<std::string>> expected = {{serial}, {"[" + array + "]"}};
    // The first list has what opens directly in a member's value: "a", "K" and "d" of N, and the
    // array inside O. The second has what opens one level deeper, "b" and "c" of K. The values of
    // M and O themselves are in neither, nor is the decoy inside "c".
    if (size >= modelinfo::passable_size) expected = {{array, serial, object, array}, {object, "[" + array + "]"}};
    for (scan_instructions with : scan_instruction_sets()) {
      modelinfo::scanned_text scanned;
      ASSERT_TRUE(modelinfo::scan_json_text(text, scanned, with));
      std::vector<std::vector<std::string>> noted(2);
      for (std::size_t depth = 0; depth < 2; ++depth)
        for (const modelinfo::text_span& span : scanned.passable[depth])
          noted[depth].push_back(text.substr(span.begin, span.end - span.begin));
      EXPECT_EQ(noted, expected) << "size " << size << ", instructions " << static_cast<int>(with);
    }
  }
}

// The first key is looked for directly, every later one among the members
// noted at the second: either way the answers are the document walk's,
// with large containers between the keys.
TEST(setting_file, keys_after_the_first_give_what_the_document_walk_gives) {
  for (std::size_t size : {modelinfo::passable_size - 1, modelinfo::passable_size, modelinfo::passable_size + 1}) {
    const std::string text = R"({"N": {"K": {"A": 1, "big": )" + decoy_container(size, '{') +
                             R"(, "B": 2, "A": 3, "L": )" + decoy_container(size, '[') +
                             R"(, "S": {}, "C": -4.5, "D": "x", "E": true}}})";
    // The first list asks for a repeated name, a missing one, and "A" again after that, with
    // settings that are no numbers in between. The second begins with the last member and asks for
    // it twice, and ends with "K", which at this level exists only inside the decoys.
    for (const std::vector<const char*>& keys :
         {std::vector<const char*>{"B", "A", "Z", "C", "S", "A", "big", "E", "L"},
          std::vector<const char*>{"E", "E", "A", "D", "K"}}) {
      // The reading is made anew for each list, because the way a key is found depends on how many
      // were asked for before it.
      modelinfo::setting_file file = modelinfo::setting_file::of_text(text);
      modelinfo::serial_settings settings = file.under("N", "K");
      json document = modelinfo::parse_config_document(text);
      for (const char* key : keys) {
        // The document is shared by the keys of one list, so asking for "Z" adds a null member to
        // it; no later key in the list asks for that name.
        std::string expected = walk_outcome([&] { return modelinfo::setting_value(document["N"]["K"][key]); });
        EXPECT_EQ(walk_outcome([&] { return settings.setting(key); }), expected) << "key " << key << ", size " << size;
      }
    }
  }
}

// The lookups of one reading are independent: an earlier one (which on a
// document would add members) changes nothing that a later one sees.
TEST(setting_file, lookups_of_one_reading_do_not_see_each_other) {
  modelinfo::setting_file file = modelinfo::setting_file::of_text(std::string(R"({"N": {"K": {"S": 7}}, "E": [1]})"));
  // On a document this lookup would leave a new member "M" behind. The lookups that fail here
  // differ in kind: a missing configuration, a missing key, and a configuration that is an array;
  // the good one is repeated after them and must still give 7.
  EXPECT_THROW(file.setting("M", "K", "S"), nlohmann::json::type_error);
  EXPECT_EQ(file.setting("N", "K", "S"), 7);
  EXPECT_THROW(file.setting("N", "K", "T"), nlohmann::json::type_error);
  EXPECT_THROW(file.setting("E", "K", "S"), nlohmann::json::type_error);
  EXPECT_EQ(file.setting("N", "K", "S"), 7);
}

// A file that could not be read answers as the open-failure value -1 does.
TEST(setting_file, unreadable_file_meets_the_open_failure_number) {
  // An empty optional stands for the file that could not be read. Making the reading raises
  // nothing; the exception comes only when a setting is asked for.
  modelinfo::setting_file file = modelinfo::setting_file::of_text(std::nullopt);
  EXPECT_TRUE(file.unreadable());
  try {
    (void)file.setting("N", "K", "S");
    FAIL() << "no exception";
  } catch (const nlohmann::json::type_error& error) {
    // 305 is the library's id for using a string key on a value that is not an object, and its
    // message names that value's type. Finding "number" there shows that the lookup answers as if
    // the document were a number, not null or an array.
    EXPECT_EQ(error.id, 305);
    EXPECT_NE(std::string(error.what()).find("number"), std::string::npos) << error.what();
  }
}

}  // namespace
