// CharToWChar: narrow text of the process's current locale as a new wide
// array. The library never sets a locale; these tests do, and restore it.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "identity/identity_test_support.h"

namespace {

using namespace modelinfo::test;

// Sets LC_CTYPE for one test and puts the previous one back.
class ctype_locale {
 public:
  explicit ctype_locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    set_ = name == nullptr || std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ctype_locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  ctype_locale(const ctype_locale&) = delete;
  ctype_locale& operator=(const ctype_locale&) = delete;
  bool set() const { return set_; }

 private:
  std::string saved_;
  bool set_ = false;
};

// The multibyte locale of each build: UTF-8 on the host; the C run-time of
// Windows programs (msvcrt) has no UTF-8 locale, so a double-byte one there.
#if defined(_WIN32)
constexpr const char* multibyte_locale = ".932";
#else
constexpr const char* multibyte_locale = "C.UTF-8";
#endif

constexpr std::size_t invalid = static_cast<std::size_t>(-1);

struct convert_case {
  const char* name;
  const char* locale;  // nullptr: the locale the process has
  std::string text;
  std::size_t expected;
  std::u16string units;  // the array's first units, with the terminator (when converted)
};

void PrintTo(const convert_case& row, std::ostream* out) { *out << row.name; }

const convert_case convert_cases[] = {
    {"empty", nullptr, "", 0, std::u16string(1, u'\0')},
    {"ascii", nullptr, "abcd", 4, std::u16string(u"abcd\0", 5)},
    {"ascii_in_the_multibyte_locale", multibyte_locale, "Serial 9", 8, std::u16string(u"Serial 9\0", 9)},
#if defined(_WIN32)
    {"double_byte_character", multibyte_locale, "\x82\xA0", 1, std::u16string(u"\u3042\0", 2)},
#else
    {"two_byte_character", multibyte_locale, "\xC3\xA9", 1, std::u16string(u"\u00E9\0", 2)},
    {"character_beyond_the_bmp_is_a_pair", multibyte_locale, "x\xF0\x9F\x98\x80", 3,
     std::u16string(u"x\xD83D\xDE00\0", 4)},
#endif
    {"lone_lead_or_continuation_byte_is_invalid", multibyte_locale, "\x81", invalid, u""},
    {"truncated_character_is_invalid", multibyte_locale, "ab\x81", invalid, u""},
};

class char_to_wchar : public testing::TestWithParam<convert_case> {};

TEST_P(char_to_wchar, converts_into_a_new_array_the_caller_owns) {
  const convert_case& row = GetParam();
  ctype_locale locale(row.locale);
  ASSERT_TRUE(locale.set()) << row.name << ": no locale " << row.locale;
  modelinfo_wchar* array = reinterpret_cast<modelinfo_wchar*>(0x1);  // poison: must be replaced
  std::size_t result = CharToWChar(row.text.c_str(), &array);
  EXPECT_EQ(result, row.expected) << row.name;
  ASSERT_NE(array, nullptr) << row.name;
  ASSERT_NE(array, reinterpret_cast<modelinfo_wchar*>(0x1)) << row.name << ": no array stored";
  for (std::size_t i = 0; i < row.units.size(); ++i)
    EXPECT_EQ(static_cast<char16_t>(array[i]), row.units[i]) << row.name << " unit " << i;
  delete[] array;  // also when the conversion failed: the array is the caller's
}

INSTANTIATE_TEST_SUITE_P(texts, char_to_wchar, testing::ValuesIn(convert_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(char_to_wchar_null, null_text_allocates_nothing_and_stores_null) {
  modelinfo_wchar* array = reinterpret_cast<modelinfo_wchar*>(0x1);
  EXPECT_EQ(CharToWChar(nullptr, &array), invalid);
  EXPECT_EQ(array, nullptr);
}

TEST(char_to_wchar_null, null_destination_is_not_written) {
  EXPECT_EQ(CharToWChar("abc", nullptr), invalid);
  EXPECT_EQ(CharToWChar(nullptr, nullptr), invalid);
}

// What CharToWChar makes is what the writers take: the result plus one
// stores the text with its terminator.
TEST_F(registry_test, converted_text_stored_with_its_terminator) {
  modelinfo_wchar* array = nullptr;
  std::size_t count = CharToWChar("NAME-7", &array);
  ASSERT_EQ(count, 6u);
  EXPECT_EQ(SetSystemConfigurationNameToRegistry(array, static_cast<int>(count) + 1), 1);
  delete[] array;
  EXPECT_EQ(stored_identity_value(MODELINFO_SYSTEM_CONFIGURATION),
            (registry_value{REG_SZ, utf16_bytes(u"NAME-7") + std::string(2, '\0')}));
}

}  // namespace
