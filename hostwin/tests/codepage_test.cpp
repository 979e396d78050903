// MultiByteToWideChar and WideCharToMultiByte on the host's UTF-8 ANSI code
// page. The expected rows are what Wine's kernel32 gives for CP_UTF8 (probed),
// except where a row says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <hostwin/windows.h>

namespace {

// Buffers are filled with this value, and the place just past the stated capacity must still hold
// it after the call.
constexpr char16_t canary16 = 0xCCCC;
constexpr char canary8 = '\xCC';
// Set before each table call, so that a success which leaves the last error alone can be told from
// one that resets it.
constexpr DWORD untouched_error = 0xdeadbeef;

struct to_wide_case {
  const char* name;
  std::string source;
  int source_length;  // -1: up to the terminator
  DWORD flags;
  int capacity;  // 0: ask for the size
  int result;
  DWORD error;  // untouched_error: the last error is left as it was
  // The comparison covers just this many characters, so an empty text checks nothing about the
  // contents.
  std::u16string written;
};

// Results count UTF-16 units: the three bytes of the euro sign give 1, the four-byte emoji gives
// 2. A sequence cut short gives one U+FFFD, while E0 80 80 gives two and F4 90 80 80 three. Texts
// with a terminator are brace lists, because a literal would end at the zero. The z after a hex
// escape also ends that escape; a letter from a to f would be read as part of it.
const to_wide_case to_wide_cases[] = {
    {"ascii_with_terminator", "abc", -1, 0, 8, 4, untouched_error, {u'a', u'b', u'c', u'\0'}},
    {"size_only", "abc", -1, 0, 0, 4, untouched_error, u""},
    {"counted_without_terminator", "abc", 3, 0, 8, 3, untouched_error, u"abc"},
    {"any_negative_length_reads_to_the_terminator", "ab", -2, 0, 8, 3, untouched_error, {u'a', u'b', u'\0'}},
    {"too_small_writes_what_fits", "abcdef", -1, 0, 3, 0, ERROR_INSUFFICIENT_BUFFER, u"abc"},
    {"zero_length_is_invalid", "abc", 0, 0, 8, 0, ERROR_INVALID_PARAMETER, u""},
    {"euro", "\xE2\x82\xAC", 3, 0, 8, 1, untouched_error, u"\u20AC"},
    {"supplementary_as_a_pair", "\xF0\x9F\x98\x80", 4, 0, 8, 2, untouched_error, u"\U0001F600"},
    // Wine writes the high surrogate alone and returns 1: a character is not split here.
    {"pair_does_not_fit", "\xF0\x9F\x98\x80", 4, 0, 1, 0, ERROR_INSUFFICIENT_BUFFER, u""},
    {"lone_continuation", "a\x80z", 3, 0, 8, 3, untouched_error, u"a\uFFFDz"},
    {"truncated_sequence", "a\xE2\x82z", 4, 0, 8, 3, untouched_error, u"a\uFFFDz"},
    {"truncated_at_the_end", "a\xE2\x82", 3, 0, 8, 2, untouched_error, u"a\uFFFD"},
    {"truncated_four_bytes", "\xF0\x9F\x98z", 4, 0, 8, 2, untouched_error, u"\uFFFDz"},
    {"overlong_two_bytes", "\xC0\x80z", 3, 0, 8, 3, untouched_error, u"\uFFFD\uFFFDz"},
    {"overlong_three_bytes", "\xE0\x80\x80z", 4, 0, 8, 3, untouched_error, u"\uFFFD\uFFFDz"},
    {"surrogate_code_point", "\xED\xA0\x80z", 4, 0, 8, 3, untouched_error, u"\uFFFD\uFFFDz"},
    {"beyond_u10ffff", "\xF4\x90\x80\x80z", 5, 0, 8, 4, untouched_error, u"\uFFFD\uFFFD\uFFFDz"},
    {"lead_f5", "\xF5\x80z", 3, 0, 8, 3, untouched_error, u"\uFFFD\uFFFDz"},
    {"byte_ff", "\xFFz", 2, 0, 8, 2, untouched_error, u"\uFFFDz"},
    {"strict_refuses_ill_formed", "a\x80z", 3, MB_ERR_INVALID_CHARS, 8, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
    {"strict_refuses_when_sizing_too", "a\x80z", 3, MB_ERR_INVALID_CHARS, 0, 0, ERROR_NO_UNICODE_TRANSLATION, u""},
    {"strict_accepts_well_formed", "a\xC3\xA9", 3, MB_ERR_INVALID_CHARS, 8, 2, untouched_error, u"a\u00E9"},
};

void PrintTo(const to_wide_case& row, std::ostream* out) { *out << row.name; }

class multi_byte_to_wide_char : public testing::TestWithParam<to_wide_case> {};

TEST_P(multi_byte_to_wide_char, converts_as_windows_does) {
  const to_wide_case& row = GetParam();
  // The host's ANSI code page is UTF-8, so the three identifiers must give identical results.
  for (UINT code_page : {CP_ACP, CP_THREAD_ACP, CP_UTF8}) {
    // Must stay larger than the biggest capacity in the table, now 8, because the check at the end
    // reads the element at index `capacity`.
    std::vector<char16_t> buffer(16, canary16);
    SetLastError(untouched_error);
    // A capacity of 0 goes with a null target, which is the form that asks for the size.
    int result = MultiByteToWideChar(code_page, row.flags, row.source.c_str(), row.source_length,
                                     row.capacity ? buffer.data() : nullptr, row.capacity);
    EXPECT_EQ(result, row.result) << row.name << " code page " << code_page;
    EXPECT_EQ(GetLastError(), row.error) << row.name << " code page " << code_page;
    // A buffer that is too small returns 0 and yet keeps the part that fitted, so its contents are
    // compared too. After the other errors they are left unchecked.
    if (row.error == untouched_error || row.error == ERROR_INSUFFICIENT_BUFFER) {
      EXPECT_EQ(std::u16string(buffer.data(), row.written.size()), row.written) << row.name;
    }
    EXPECT_EQ(buffer[row.capacity], canary16) << row.name << ": written past the buffer";
  }
}

INSTANTIATE_TEST_SUITE_P(texts, multi_byte_to_wide_char, testing::ValuesIn(to_wide_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct to_narrow_case {
  const char* name;
  std::u16string source;
  int source_length;
  DWORD flags;
  int capacity;
  int result;
  DWORD error;
  std::string written;
};

// Results count bytes: a lone surrogate becomes the three bytes of U+FFFD, so with its two
// neighbours the result is 5. Two euro signs need 6 bytes; with room for 4 the first is written
// whole and the last byte stays unused. The explicit length 4 keeps the terminator of "abc" in the
// expected text.
const to_narrow_case to_narrow_cases[] = {
    {"ascii_with_terminator", u"abc", -1, 0, 8, 4, untouched_error, std::string("abc", 4)},
    {"size_only", u"abc", -1, 0, 0, 4, untouched_error, ""},
    {"lone_high_surrogate", u"a\xD800z", 3, 0, 8, 5, untouched_error, "a\xEF\xBF\xBDz"},
    {"lone_low_surrogate", u"a\xDC00z", 3, 0, 8, 5, untouched_error, "a\xEF\xBF\xBDz"},
    {"strict_refuses_a_lone_surrogate", u"a\xD800z", 3, WC_ERR_INVALID_CHARS, 8, 0, ERROR_NO_UNICODE_TRANSLATION, ""},
    {"pair", u"\U0001F600", 2, 0, 8, 4, untouched_error, "\xF0\x9F\x98\x80"},
    {"too_small_writes_whole_characters", u"\u20AC\u20AC", 2, 0, 4, 0, ERROR_INSUFFICIENT_BUFFER, "\xE2\x82\xAC"},
    {"zero_length_is_invalid", u"a", 0, 0, 8, 0, ERROR_INVALID_PARAMETER, ""},
};

void PrintTo(const to_narrow_case& row, std::ostream* out) { *out << row.name; }

class wide_char_to_multi_byte : public testing::TestWithParam<to_narrow_case> {};

TEST_P(wide_char_to_multi_byte, converts_as_windows_does) {
  const to_narrow_case& row = GetParam();
  for (UINT code_page : {CP_ACP, CP_THREAD_ACP, CP_UTF8}) {
    std::string buffer(16, canary8);
    SetLastError(untouched_error);
    int result = WideCharToMultiByte(code_page, row.flags, row.source.c_str(), row.source_length,
                                     row.capacity ? buffer.data() : nullptr, row.capacity, nullptr, nullptr);
    EXPECT_EQ(result, row.result) << row.name << " code page " << code_page;
    EXPECT_EQ(GetLastError(), row.error) << row.name << " code page " << code_page;
    EXPECT_EQ(buffer.substr(0, row.written.size()), row.written) << row.name;
    // For the row with room for 4 this looks at the fifth byte, just past the space the call was
    // allowed to use.
    EXPECT_EQ(buffer[row.capacity], canary8) << row.name << ": written past the buffer";
  }
}

INSTANTIATE_TEST_SUITE_P(texts, wide_char_to_multi_byte, testing::ValuesIn(to_narrow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(code_page_arguments, bad_ones_fail_with_invalid_parameter) {
  char16_t wide[4];
  char narrow[4];
  struct {
    const char* name;
    // The calls run while this array is being built, so the loop below merely compares stored
    // results. Every row breaks one argument and keeps the others valid.
    int result;
  } calls[] = {
      {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4)},
      {"negative capacity", MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1)},
      {"null target with a capacity", MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4)},
      {"unknown code page", MultiByteToWideChar(12345, 0, "a", 1, wide, 4)},
      {"narrow: null source", WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, narrow, 4, nullptr, nullptr)},
      {"narrow: null target with a capacity", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 4, nullptr, nullptr)},
      {"narrow: unknown code page", WideCharToMultiByte(1250, 0, u"a", 1, narrow, 4, nullptr, nullptr)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, 0) << call.name;
  // Cleared first, so that the code read afterwards must come from the next call and not from the
  // rows above.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(last_error, belongs_to_the_thread) {
  SetLastError(5);
  // Neither 0 nor 5, so the check shows that the thread really ran. A new thread starts with error
  // 0 and does not inherit the 5 set here.
  DWORD seen = 77;
  // Joined at once, so `seen` is written before it is read below.
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
