// hostwin's 16-bit mbstowcs and wcstombs: the C functions' contract (count,
// limit, size-only form, the all-ones failure) over UTF-16, in the locale the
// process set.
#include <hostwin/windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

constexpr std::size_t invalid = static_cast<std::size_t>(-1);

// LC_CTYPE belongs to the whole process, so the old setting is put back when the scope ends, also
// when an assertion leaves the test early.
class ctype_locale {
 public:
  // The name is copied into a string before the body runs, since the next setlocale call may
  // overwrite what the first one returned. An unknown locale gives null and changes nothing, which
  // set() reports.
  explicit ctype_locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    set_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ctype_locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  ctype_locale(const ctype_locale&) = delete;
  ctype_locale& operator=(const ctype_locale&) = delete;
  bool set() const { return set_; }

 private:
  std::string saved_;
  bool set_;
};

struct to_wide_case {
  const char* name;
  const char* locale;
  std::string text;
  bool size_only;
  // The limit in units; no row may pass more than the eight the test's buffer holds.
  std::size_t n;
  std::size_t expected;
  std::u16string units;  // the destination's first units; the rest stays poisoned
};

void PrintTo(const to_wide_case& row, std::ostream* out) { *out << row.name; }

constexpr char16_t poison = 0xABAB;
// One untouched unit. A row that ends its expected units with it checks that the conversion wrote
// nothing there: with limit 2, ab is followed by poison and not by a terminator. It stands above
// the table because the two are initialised in the order they appear.
const std::u16string p(1, poison);

// A text with its terminator is built with an explicit length, since the constructor from a
// pointer alone would stop at the NUL. In pair_is_never_split the x takes one of two units and the
// pair needs two, so the count is 1 and the second unit stays poisoned.
const to_wide_case to_wide_cases[] = {
    {"ascii_with_terminator", "C", "abcd", false, 8, 4, std::u16string(u"abcd\0", 5) + p},
    {"limit_stops_before_the_terminator", "C", "abcd", false, 4, 4, u"abcd" + p},
    {"limit_cuts_the_text", "C", "abcd", false, 2, 2, u"ab" + p},
    {"empty_text", "C", "", false, 4, 0, std::u16string(1, u'\0') + p},
    {"limit_zero_writes_nothing", "C", "abc", false, 0, 0, p},
    {"size_only_ignores_the_limit", "C", "abcd", true, 0, 4, u""},
    // The "C" locale maps each byte to the unit of the same value, as the
    // Windows run-time does, where the C library refuses bytes from 0x80 up.
    {"c_locale_byte_from_0x80_up_is_its_own_unit", "C", "Caf\xE9", false, 8, 4, std::u16string(u"Caf\u00e9\0", 5) + p},
    {"c_locale_every_high_byte", "C", "\x80\xA0\xFF", false, 8, 3, std::u16string(u"\u0080\u00a0\u00ff\0", 4) + p},
    {"c_locale_limit_cuts_the_text", "C", "\xE9\xE9\xE9", false, 2, 2, u"\u00e9\u00e9" + p},
    {"c_locale_size_only", "C", "\xE9t\xE9", true, 0, 3, u""},
    {"utf8_two_bytes", "C.UTF-8", "\xC3\xA9t\xC3\xA9", false, 8, 3, std::u16string(u"\u00e9t\u00e9\0", 4) + p},
    {"utf8_beyond_the_bmp_is_a_pair", "C.UTF-8", "\xF0\x9F\x98\x80", false, 8, 2, std::u16string(u"\xD83D\xDE00\0", 3)},
    {"pair_is_never_split", "C.UTF-8", "x\xF0\x9F\x98\x80", false, 2, 1, u"x" + p},
    {"size_only_counts_pairs", "C.UTF-8", "x\xF0\x9F\x98\x80", true, 0, 3, u""},
    {"invalid_sequence", "C.UTF-8", "ab\xC3\x28", false, 8, invalid, u""},
    {"truncated_sequence", "C.UTF-8", "ab\xE2\x82", false, 8, invalid, u""},
    {"encoded_surrogate_is_invalid", "C.UTF-8", "\xED\xA0\x80", false, 8, invalid, u""},
    {"size_only_invalid", "C.UTF-8", "\xFF", true, 0, invalid, u""},
};

class to_wide : public testing::TestWithParam<to_wide_case> {};

TEST_P(to_wide, converts_as_the_c_function) {
  const to_wide_case& row = GetParam();
  ctype_locale locale(row.locale);
  ASSERT_TRUE(locale.set()) << row.locale;
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), poison);
  EXPECT_EQ(mbstowcs(row.size_only ? nullptr : buffer, row.text.c_str(), row.n), row.expected) << row.name;
  // Only as many units as the row lists are compared, so the size-only and the failing rows leave
  // the buffer's content open.
  EXPECT_EQ(std::u16string(buffer, row.units.size()), row.units) << row.name;
}

// The row names become parts of test names, so they must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(texts, to_wide, testing::ValuesIn(to_wide_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct to_narrow_case {
  const char* name;
  const char* locale;
  std::u16string text;
  bool size_only;
  // The limit in bytes, not units: the text of pair_is_one_character is two units and comes out as
  // four bytes.
  std::size_t n;
  std::size_t expected;
  std::string bytes;  // the destination's first bytes; the rest stays poisoned
};

void PrintTo(const to_narrow_case& row, std::ostream* out) { *out << row.name; }

// The byte the test fills its buffer with, so it plays the part that p plays above.
const std::string q(1, '\xAB');

// In character_that_does_not_fit_whole_ends_it, a takes one byte of two and U+00E9 needs two, so
// the count is 1 and the second byte is left alone. The literal of lone_high_surrogate is split
// because b would be read as a digit of the escape.
const to_narrow_case to_narrow_cases[] = {
    {"ascii_with_terminator", "C", u"abcd", false, 8, 4, std::string("abcd\0", 5) + q},
    {"limit_stops_before_the_terminator", "C", u"abcd", false, 4, 4, "abcd" + q},
    {"size_only", "C", u"abcd", true, 0, 4, ""},
    {"c_locale_unit_up_to_0xff_is_its_byte", "C", u"Caf\u00e9", false, 8, 4, std::string("Caf\xE9\0", 5) + q},
    {"c_locale_limit_cuts_the_text", "C", u"\u00e9\u00e9\u00e9", false, 2, 2, "\xE9\xE9" + q},
    {"c_locale_size_only", "C", u"\u00ff\u0080", true, 0, 2, ""},
    {"not_in_the_c_locale", "C", u"\u0100", false, 8, invalid, ""},
    {"euro_sign_not_in_the_c_locale", "C", u"a\u20ac", false, 8, invalid, ""},
    {"size_only_not_in_the_c_locale", "C", u"\u20ac", true, 0, invalid, ""},
    {"utf8_two_bytes", "C.UTF-8", u"\u00e9t", false, 8, 3, std::string("\xC3\xA9t\0", 4) + q},
    {"character_that_does_not_fit_whole_ends_it", "C.UTF-8", u"a\u00e9", false, 2, 1, "a" + q},
    {"pair_is_one_character", "C.UTF-8", u"\xD83D\xDE00", false, 8, 4, std::string("\xF0\x9F\x98\x80\0", 5) + q},
    {"size_only_pair", "C.UTF-8", u"x\xD83D\xDE00", true, 0, 5, ""},
    {"lone_high_surrogate", "C.UTF-8",
     u"a\xD83D"
     u"b",
     false, 8, invalid, ""},
    {"lone_low_surrogate", "C.UTF-8", u"\xDE00", false, 8, invalid, ""},
    {"high_surrogate_at_the_end", "C.UTF-8", u"\xD83D", true, 0, invalid, ""},
};

class to_narrow : public testing::TestWithParam<to_narrow_case> {};

TEST_P(to_narrow, converts_as_the_c_function) {
  const to_narrow_case& row = GetParam();
  ctype_locale locale(row.locale);
  ASSERT_TRUE(locale.set()) << row.locale;
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), '\xAB');
  EXPECT_EQ(wcstombs(row.size_only ? nullptr : buffer, row.text.c_str(), row.n), row.expected) << row.name;
  EXPECT_EQ(std::string(buffer, row.bytes.size()), row.bytes) << row.name;
}

INSTANTIATE_TEST_SUITE_P(texts, to_narrow, testing::ValuesIn(to_narrow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
