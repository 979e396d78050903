// The text of reg export as the tool writes and reads it: each kind of value
// as Windows writes it (the lines Wine's reg.exe export wrote for the same
// values, where the two agree), every value read back as it was, and a fault
// of a file named by its line.
#include "reg_text_format.h"
#include "support/registry_values.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace modelinfo::tool {
namespace {

// Text data as the registry holds it, with its terminator.
std::string sz(std::u16string_view text) { return test::utf16_bytes(text) + std::string(2, '\0'); }

std::string counting_bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 7);
  return bytes;
}

// A file of one key, HKEY_LOCAL_MACHINE\Software\Probe, with `lines` as its values.
std::u16string file_of(std::u16string_view lines) {
  return u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Probe]\r\n" +
         std::u16string(lines) + u"\r\n";
}

struct written_case {
  const char* name;
  reg_text_value value;
  std::u16string lines;  // what the value is written as, with its line ends
};

void PrintTo(const written_case& row, std::ostream* out) { *out << row.name; }

const written_case written_cases[] = {
    {"default_value_is_an_at_sign", {u"", 1, sz(u"default")}, u"@=\"default\"\r\n"},
    {"quote_backslash_cr_and_lf_are_escaped_in_names_and_text",
     {u"Esc\"aped\\Name", 1, sz(u"a \"quoted\" C:\\path\r\nline2")},
     u"\"Esc\\\"aped\\\\Name\"=\"a \\\"quoted\\\" C:\\\\path\\r\\nline2\"\r\n"},
    {"empty_text_with_its_terminator_is_two_quotes", {u"Empty", 1, sz(u"")}, u"\"Empty\"=\"\"\r\n"},
    {"text_beyond_ascii_stays_as_it_is",
     {u"Unicode\u00e9\u4e2d", 1, sz(u"\u00e9\u4e2d\U0001F600")},
     u"\"Unicode\u00e9\u4e2d\"=\"\u00e9\u4e2d\U0001F600\"\r\n"},
    {"dword_of_four_bytes_is_a_number", {u"Dword", 4, std::string("\x2a\0\0\0", 4)}, u"\"Dword\"=dword:0000002a\r\n"},
    {"dword_of_other_than_four_bytes_is_bytes",
     {u"ShortDword", 4, std::string("\x2a\0", 2)},
     u"\"ShortDword\"=hex(4):2a,00\r\n"},
    {"empty_dword_is_hex_4_without_bytes", {u"ZeroDword", 4, ""}, u"\"ZeroDword\"=hex(4):\r\n"},
    {"empty_binary_is_hex_without_bytes", {u"BinEmpty", 3, ""}, u"\"BinEmpty\"=hex:\r\n"},
    {"multi_sz_is_hex_7",
     {u"Multi", 7, test::utf16_bytes(std::u16string(u"one\0two\0\0", 9))},
     u"\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"},
    {"expand_sz_is_hex_2_and_breaks_at_80_columns",
     {u"Expand", 2, sz(u"%SystemRoot%\\x")},
     u"\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
     u"  00,25,00,5c,00,78,00,00,00\r\n"},
    {"qword_is_hex_b",
     {u"Qword", 11, "\x88\x77\x66\x55\x44\x33\x22\x11"},
     u"\"Qword\"=hex(b):88,77,66,55,44,33,22,11\r\n"},
    {"none_is_hex_0", {u"None", 0, counting_bytes(3)}, u"\"None\"=hex(0):00,07,0e\r\n"},
    {"any_other_type_is_its_number_in_hexadecimal",
     {u"Odd", 0x12345, counting_bytes(2)},
     u"\"Odd\"=hex(12345):00,07\r\n"},
    // Lines of 80 columns with the backslash, continuation lines of 25 bytes.
    {"bytes_break_into_lines_of_80_columns",
     {u"Bin", 3, counting_bytes(100)},
     u"\"Bin\"=hex:00,07,0e,15,1c,23,2a,31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,8c,93,9a,\\\r\n"
     u"  a1,a8,af,b6,bd,c4,cb,d2,d9,e0,e7,ee,f5,fc,03,0a,11,18,1f,26,2d,34,3b,42,49,\\\r\n"
     u"  50,57,5e,65,6c,73,7a,81,88,8f,96,9d,a4,ab,b2,b9,c0,c7,ce,d5,dc,e3,ea,f1,f8,\\\r\n"
     u"  ff,06,0d,14,1b,22,29,30,37,3e,45,4c,53,5a,61,68,6f,76,7d,84,8b,92,99,a0,a7,\\\r\n"
     u"  ae,b5\r\n"},
    {"a_long_name_leaves_fewer_bytes_on_the_first_line",
     {u"A_much_longer_value_name_that_pushes_the_first_line", 3, counting_bytes(40)},
     u"\"A_much_longer_value_name_that_pushes_the_first_line\"=hex:00,07,0e,15,1c,23,2a,\\\r\n"
     u"  31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,8c,93,9a,a1,a8,af,b6,bd,c4,cb,d2,d9,\\\r\n"
     u"  e0,e7,ee,f5,fc,03,0a,11\r\n"},
    {"a_name_past_the_break_keeps_one_byte_on_its_line",
     {std::u16string(80, u'n'), 3, counting_bytes(3)},
     u"\"" + std::u16string(80, u'n') + u"\"=hex:00,\\\r\n  07,0e\r\n"},
    // What a quoted text cannot give back exactly is written as bytes, where
    // Wine's reg.exe export writes text and loses the difference: text without
    // its terminator, empty data, a NUL inside.
    {"text_without_terminator_is_bytes",
     {u"NoTerm", 1, test::utf16_bytes(u"abc")},
     u"\"NoTerm\"=hex(1):61,00,62,00,63,00\r\n"},
    {"text_of_no_bytes_is_bytes", {u"ZeroSz", 1, ""}, u"\"ZeroSz\"=hex(1):\r\n"},
    {"text_with_a_nul_inside_is_bytes",
     {u"EmbNul", 1, sz(std::u16string(u"ab\0c", 4))},
     u"\"EmbNul\"=hex(1):61,00,62,00,00,00,63,00,00,00\r\n"},
    {"text_of_an_odd_number_of_bytes_is_bytes", {u"Odd", 1, std::string("a\0b", 3)}, u"\"Odd\"=hex(1):61,00,62\r\n"},
};

class reg_text_value_written : public testing::TestWithParam<written_case> {};

TEST_P(reg_text_value_written, as_windows_writes_it_and_reads_back_as_it_was) {
  const written_case& row = GetParam();
  std::vector<reg_text_key> keys{{u"Software\\Probe", {row.value}, 0}};
  std::string bytes = write_reg_text(keys);
  EXPECT_EQ(bytes, test::utf16_bytes(file_of(row.lines)));

  std::vector<reg_text_key> read;
  reg_text_error error;
  ASSERT_TRUE(parse_reg_text(bytes, read, error)) << error.line << ": " << error.what;
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].path, u"Software\\Probe");
  EXPECT_EQ(read[0].line, 3u);
  ASSERT_EQ(read[0].values.size(), 1u);
  EXPECT_EQ(read[0].values[0].name, row.value.name);
  EXPECT_EQ(read[0].values[0].type, row.value.type);
  EXPECT_EQ(read[0].values[0].data, row.value.data);
}

INSTANTIATE_TEST_SUITE_P(values, reg_text_value_written, testing::ValuesIn(written_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(reg_text_file, keys_follow_in_order_each_after_an_empty_line_and_the_file_ends_with_one) {
  std::vector<reg_text_key> keys{{u"", {}, 0},
                                 {u"SOFTWARE", {{u"V", 4, std::string("\1\0\0\0", 4)}}, 0},
                                 {u"SOFTWARE\\Empty", {}, 0}};
  EXPECT_EQ(write_reg_text(keys), test::utf16_bytes(u"\uFEFFWindows Registry Editor Version 5.00\r\n"
                                                    u"\r\n[HKEY_LOCAL_MACHINE]\r\n"
                                                    u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"V\"=dword:00000001\r\n"
                                                    u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty]\r\n"
                                                    u"\r\n"));
}

// What Windows' importer also takes: blanks, comments, LF line ends, another
// case of the root, a continuation line's indent, a key or value named twice.
TEST(reg_text_file, reads_what_a_hand_edited_file_holds) {
  std::u16string text = u"\uFEFF  Windows Registry Editor Version 5.00  \n"
                        u"; a comment\n"
                        u"   \n"
                        u"[hkey_local_machine\\Software\\Probe]  \n"
                        u"  \"Name\" = \"first\"  ; a comment after the value\n"
                        u"\"Blob\"=hex:01, 02,\\\n"
                        u"      ff ; the last byte\n"
                        u"[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                        u"@=dword:2A\n"
                        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\PROBE]\n"
                        u"\"NAME\"=\"second\"\n";
  std::vector<reg_text_key> read;
  reg_text_error error;
  ASSERT_TRUE(parse_reg_text(test::utf16_bytes(text), read, error)) << error.line << ": " << error.what;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].path, u"Software\\Probe");
  EXPECT_EQ(read[0].line, 4u);
  ASSERT_EQ(read[0].values.size(), 2u);
  EXPECT_EQ(read[0].values[0].name, u"NAME");
  EXPECT_EQ(read[0].values[0].data, sz(u"second"));
  EXPECT_EQ(read[0].values[1].data, "\x01\x02\xff");
  EXPECT_EQ(read[1].path, u"Software\\Other");
  ASSERT_EQ(read[1].values.size(), 1u);
  EXPECT_EQ(read[1].values[0].name, u"");
  EXPECT_EQ(read[1].values[0].data, std::string("\x2a\0\0\0", 4));
}

struct fault_case {
  const char* name;
  std::string bytes;
  std::size_t line;
  const char* what;  // the start of what the fault is said to be
};

void PrintTo(const fault_case& row, std::ostream* out) { *out << row.name; }

std::string utf16_file(std::u16string_view lines) {
  return test::utf16_bytes(u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n" +
                           std::u16string(lines));
}

const fault_case fault_cases[] = {
    {"empty_file", "", 1, "not UTF-16LE text with a byte order mark"},
    {"utf8_text", "Windows Registry Editor Version 5.00\r\n", 1, "not UTF-16LE text with a byte order mark"},
    {"regedit4_file", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n", 1, "a REGEDIT4 file"},
    {"another_version", test::utf16_bytes(u"\uFEFFWindows Registry Editor Version 4.00\r\n"), 1,
     "the first line is not"},
    {"half_a_character_at_the_end", utf16_file(u"\"A\"=dword:1\r\n") + "x", 5, "the file ends in half a UTF-16"},
    {"value_before_any_key", test::utf16_bytes(u"\uFEFFWindows Registry Editor Version 5.00\r\n\"A\"=dword:1\r\n"), 2,
     "a value before the first key"},
    {"line_of_no_kind", utf16_file(u"A=dword:1\r\n"), 4, "neither a key in brackets"},
    {"key_without_closing_bracket", utf16_file(u"[HKEY_LOCAL_MACHINE\\X\r\n"), 4, "a key without its closing"},
    {"text_after_the_key", utf16_file(u"[HKEY_LOCAL_MACHINE\\X] y\r\n"), 4, "text after the key's closing"},
    {"key_deletion", utf16_file(u"[-HKEY_LOCAL_MACHINE\\X]\r\n"), 4, "a key deletion"},
    {"key_of_another_root", utf16_file(u"[HKEY_CURRENT_USER\\X]\r\n"), 4, "a key outside HKEY_LOCAL_MACHINE"},
    {"root_named_as_a_prefix", utf16_file(u"[HKEY_LOCAL_MACHINEX]\r\n"), 4, "a key outside HKEY_LOCAL_MACHINE"},
    {"empty_key_name", utf16_file(u"[HKEY_LOCAL_MACHINE\\A\\\\B]\r\n"), 4, "a key path with an empty name"},
    {"key_path_ending_in_a_backslash", utf16_file(u"[HKEY_LOCAL_MACHINE\\A\\]\r\n"), 4,
     "a key path with an empty name"},
    {"key_name_too_long", utf16_file(u"[HKEY_LOCAL_MACHINE\\" + std::u16string(256, u'k') + u"]\r\n"), 4,
     "a key name longer than 255"},
    {"value_name_without_closing_quote", utf16_file(u"\"A=dword:1\r\n"), 4, "a quoted text without its closing"},
    {"value_name_without_equals", utf16_file(u"\"A\" dword:1\r\n"), 4, "a value name without '='"},
    {"unknown_escape", utf16_file(u"\"A\"=\"\\t\"\r\n"), 4, "an escape other than"},
    {"text_after_the_closing_quote", utf16_file(u"\"A\"=\"x\" y\r\n"), 4, "text after the closing quote"},
    {"dword_of_nine_digits", utf16_file(u"\"A\"=dword:000000001\r\n"), 4, "dword: takes one to eight"},
    {"dword_without_digits", utf16_file(u"\"A\"=dword:\r\n"), 4, "dword: takes one to eight"},
    {"byte_of_three_digits", utf16_file(u"\"A\"=hex:001\r\n"), 4, "bytes must be pairs"},
    {"byte_list_ending_in_a_comma", utf16_file(u"\"A\"=hex:01,\r\n"), 4, "bytes must be pairs"},
    {"bad_byte_on_a_continuation_line", utf16_file(u"\"A\"=hex:01,\\\r\n  zz\r\n"), 5, "bytes must be pairs"},
    {"bytes_continued_past_the_end", utf16_file(u"\"A\"=hex:01,\\\r\n"), 4, "the value's bytes continue past"},
    {"type_without_its_closing", utf16_file(u"\"A\"=hex(7:00\r\n"), 4, "hex( takes the type's number"},
    {"type_of_nine_digits", utf16_file(u"\"A\"=hex(100000000):00\r\n"), 4, "hex( takes the type's number"},
    {"value_deletion", utf16_file(u"\"A\"=-\r\n"), 4, "a value deletion"},
    {"unknown_data", utf16_file(u"\"A\"=qword:1\r\n"), 4, "data that is neither"},
};

class reg_text_fault : public testing::TestWithParam<fault_case> {};

TEST_P(reg_text_fault, is_named_by_its_line_and_reads_nothing) {
  const fault_case& row = GetParam();
  std::vector<reg_text_key> read{{u"untouched", {}, 0}};
  reg_text_error error;
  EXPECT_FALSE(parse_reg_text(row.bytes, read, error));
  EXPECT_EQ(error.line, row.line);
  EXPECT_EQ(error.what.rfind(row.what, 0), 0u) << error.what;
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].path, u"untouched");
}

INSTANTIATE_TEST_SUITE_P(files, reg_text_fault, testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modelinfo::tool
