// GetIntJson: the setting for the identified computer, each kind of value as
// it converts, and each failure as the exception a caller catches.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "modelinfo.h"
#include "support/allocation_faults.h"
#include "support/host_layer.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/wmi_repository.h"

namespace {

using modelinfo::test::capture_stdout;
using modelinfo::test::registry_value;
using modelinfo::test::temp_dir;
using modelinfo::test::utf16_bytes;

// Every case runs on the stored identity MODEL-A / 1, on both builds.
class setting_lookup : public testing::Test {
 protected:
  // The store is cleared before the two values are written, so nothing left by an earlier test can
  // mix with the identity used here.
  void SetUp() override {
    modelinfo::test::clear_identity_store();
    // The model name gets two zero bytes appended, the size of one UTF-16 terminator, while the
    // serial number below is stored without them. Each case therefore reads both forms of stored
    // text and must still find "MODEL-A" and "1".
    modelinfo::test::store_identity_value(MODELINFO_SYSTEM_CONFIGURATION,
                                          {REG_SZ, utf16_bytes(u"MODEL-A") + std::string(2, '\0')});
    modelinfo::test::store_identity_value(MODELINFO_SERIAL_NUMBER, {REG_SZ, utf16_bytes(u"1")});
  }
  void TearDown() override { modelinfo::test::clear_identity_store(); }

  // A configuration whose MODEL-A / 1 object holds `settings` (JSON text).
  std::string config(const std::string& settings) {
    // The text is spliced in unchecked, so `settings` must be a complete JSON value; the final
    // "}}" closes MODEL-A and the document. The values 99 and 98 are decoys: a lookup that took
    // another model or another serial number would return one of them. The file name is the same
    // on each call, so within one test a later call replaces the earlier text.
    return dir_.write("config.json",
                      R"({"OTHER": {"1": {"Value": 99}}, "MODEL-A": {"0": {"Value": 98}, "1": )" + settings + "}}");
  }
  temp_dir dir_;
};

// `text` is put into the document as raw JSON, not as a quoted string, so "true" is a boolean and
// "5.0" a floating-point number.
struct value_case {
  const char* name;
  const char* text;
  std::int32_t expected;
};

void PrintTo(const value_case& row, std::ostream* out) { *out << row.name; }

// Integers keep their low 32 bits: 2147483648 is 0x80000000 and reads as -2147483648, while
// -2147483649 ends in 0x7FFFFFFF and reads as 2147483647. Floating-point numbers lose their
// fraction instead of wrapping, and those outside the 32-bit range all give INT32_MIN, so 3e9 does
// not become its low 32 bits. 2147483647.9 is still in range because the fraction goes first.
const value_case value_cases[] = {
    {"positive", "7", 7},
    {"negative", "-7", -7},
    {"true_is_one", "true", 1},
    {"false_is_zero", "false", 0},
    {"fraction_truncates_toward_zero", "2.9", 2},
    {"negative_fraction_truncates_toward_zero", "-2.9", -2},
    {"whole_floating", "5.0", 5},
    {"exponent", "1e2", 100},
    {"all_ones_unsigned_is_minus_one", "4294967295", -1},
    {"just_above_int32_wraps", "2147483648", -2147483648},
    {"just_below_int32_wraps", "-2147483649", 2147483647},
    {"low_32_bits_of_a_large_unsigned", "18446744073709551615", -1},
    {"floating_above_the_range", "3e9", INT32_MIN},
    {"floating_below_the_range", "-1e300", INT32_MIN},
    {"largest_floating_in_range", "2147483647.9", 2147483647},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one that setting_lookup already has.
class setting_values : public setting_lookup, public testing::WithParamInterface<value_case> {};

TEST_P(setting_values, convert_to_the_32_bit_result) {
  const value_case& row = GetParam();
  std::string path = config(std::string(R"({"Setting": )") + row.text + "}");
  std::int32_t result = 0;
  // The file is written before the capture starts, so the captured text comes from the lookup
  // alone.
  std::string out = capture_stdout([&] { result = GetIntJson("Setting", path); });
  EXPECT_EQ(result, row.expected) << row.name;
  EXPECT_EQ(out, "") << "the stored identity path prints nothing";
}

// Google Test needs unique names here, without spaces or punctuation, so the row names must stay
// plain identifiers.
INSTANTIATE_TEST_SUITE_P(kinds, setting_values, testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct failure_case {
  const char* name;
  std::optional<std::string> file;  // absent: the file does not exist
  const char* key;
  int id;                 // 101, 302, 305, 406
  const char* kind_name;  // the kind named in the message, if any
};

void PrintTo(const failure_case& row, std::ostream* out) { *out << row.name; }

// A missing member is walked as null, and null turns into an object when indexed by name. Missing
// names therefore get through to the final conversion and end as 302 on "null". Indexing an array,
// string, number or boolean by name stops at once with 305. 101 and 406 come from reading the
// text, before any member is looked up. In the last row the document is the number -1 that stands
// for an unopened file, hence 305 on "number".
const failure_case failure_cases[] = {
    {"key_missing", R"({"MODEL-A": {"1": {"Other": 1}}})", "Setting", 302, "null"},
    {"name_missing_becomes_an_object", R"({"OTHER": {}})", "Setting", 302, "null"},
    {"serial_missing", R"({"MODEL-A": {"0": {"Setting": 1}}})", "Setting", 302, "null"},
    {"value_is_null", R"({"MODEL-A": {"1": {"Setting": null}}})", "Setting", 302, "null"},
    {"value_is_a_string", R"({"MODEL-A": {"1": {"Setting": "5"}}})", "Setting", 302, "string"},
    {"value_is_an_object", R"({"MODEL-A": {"1": {"Setting": {}}}})", "Setting", 302, "object"},
    {"value_is_an_array", R"({"MODEL-A": {"1": {"Setting": [1]}}})", "Setting", 302, "array"},
    {"configuration_is_an_array", R"({"MODEL-A": [1]})", "Setting", 305, "array"},
    {"serial_member_is_a_number", R"({"MODEL-A": {"1": 4}})", "Setting", 305, "number"},
    {"serial_member_is_a_boolean", R"({"MODEL-A": {"1": true}})", "Setting", 305, "boolean"},
    {"document_is_an_array", "[1, 2]", "Setting", 305, "array"},
    {"document_is_a_string", R"("text")", "Setting", 305, "string"},
    {"document_is_null", "null", "Setting", 302, "null"},
    {"malformed_file", "{", "Setting", 101, nullptr},
    {"number_beyond_a_double", R"({"MODEL-A": {"1": {"Setting": 1e400}}})", "Setting", 406, nullptr},
    {"file_missing_meets_a_number", std::nullopt, "Setting", 305, "number"},
};

class setting_failures : public setting_lookup, public testing::WithParamInterface<failure_case> {};

TEST_P(setting_failures, raise_the_json_library_error) {
  const failure_case& row = GetParam();
  // Without `file`, nothing is written and the path names a file that does not exist in the fresh
  // directory.
  std::string path = row.file ? dir_.write("config.json", *row.file) : dir_.file("missing.json");
  std::optional<int> id;
  std::string what;
  std::string out = capture_stdout([&] {
    try {
      GetIntJson(row.key, path);
    } catch (const nlohmann::detail::exception& error) {
      id = error.id;
      what = error.what();
    }
  });
  // This has to be an ASSERT: the next line dereferences the optional, which is empty if nothing
  // was thrown.
  ASSERT_TRUE(id.has_value()) << row.name << ": no exception";
  EXPECT_EQ(*id, row.id) << what;
  // The kind is compared with the end of the message, together with the space before it, so "null"
  // is looked for as " null". The size check comes first because the subtraction would wrap on a
  // shorter message.
  if (row.kind_name) {
    std::string tail = std::string(" ") + row.kind_name;
    EXPECT_TRUE(what.size() >= tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0) << what;
  }
  // Only an absent file prints the line. A malformed file was opened, so it raises in silence.
  std::string expected_out = row.file ? "" : "Error opening " + path + "!" + modelinfo::test::line_end;
  EXPECT_EQ(out, expected_out);
}

INSTANTIATE_TEST_SUITE_P(kinds, setting_failures, testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(setting_lookup, error_kinds_cross_the_boundary_as_their_classes) {
  std::string path = config(R"({"Setting": "5"})");
  EXPECT_THROW(GetIntJson("Setting", path), nlohmann::detail::type_error);
  EXPECT_THROW(GetIntJson("Setting", dir_.write("bad.json", "[,]")), nlohmann::detail::parse_error);
  // The document is an array, which would give a type_error if the lookup were reached. The
  // out_of_range shows that the number is refused while the text is read.
  EXPECT_THROW(GetIntJson("Setting", dir_.write("big.json", "[1e400]")), nlohmann::detail::out_of_range);
  EXPECT_THROW(GetIntJson("Setting", path), std::exception);
}

// An empty key is an ordinary member name, not a request without a key; 1 would mean that some
// other member was taken.
TEST_F(setting_lookup, empty_key_names_the_member_with_the_empty_name) {
  EXPECT_EQ(GetIntJson("", config(R"({"": 12, "Setting": 1})")), 12);
}

// Reading the missing file would print the opening error, so the empty output proves that the key
// is checked first.
TEST_F(setting_lookup, null_key_is_refused_before_anything_is_read) {
  std::string out =
      capture_stdout([&] { EXPECT_THROW(GetIntJson(nullptr, dir_.file("missing.json")), std::invalid_argument); });
  EXPECT_EQ(out, "");
}

// Both calls use the same path, so a document kept from the first call would give 1 again.
TEST_F(setting_lookup, a_changed_file_takes_effect_at_the_next_call) {
  EXPECT_EQ(GetIntJson("Setting", config(R"({"Setting": 1})")), 1);
  EXPECT_EQ(GetIntJson("Setting", config(R"({"Setting": 2})")), 2);
}

// Identification runs between reading the file and the lookup; these cases
// watch what it does, on a board of the test's own (served by the test WMI
// provider under Wine).
class setting_lookup_identifies : public testing::Test {
 protected:
  // With an empty store there is no identity to reuse, so identification has to ask the board.
  void SetUp() override { modelinfo::test::clear_identity_store(); }
  void TearDown() override {
    // A fault that was armed but not used up would otherwise strike an allocation in a later test.
    // There is nothing to clear without the host layer.
    if (modelinfo::test::host_layer) modelinfo::test::clear_allocation_faults();
    modelinfo::test::clear_identity_store();
  }
  temp_dir dir_;
};

TEST_F(setting_lookup_identifies, malformed_file_raises_before_any_identification) {
  modelinfo::test::wmi_repository board(
      modelinfo::test::board_repository(nlohmann::json{"X", "ABCDEFGHIJKL"}, std::nullopt));
  std::string out = capture_stdout(
      [&] { EXPECT_THROW(GetIntJson("Setting", dir_.write("bad.json", "{")), nlohmann::detail::parse_error); });
  EXPECT_EQ(out, "");
  // The board is there to be queried, so a missing key means that identification did not start,
  // not that it failed.
  EXPECT_FALSE(modelinfo::test::key_exists(modelinfo::test::identity_key)) << "identification ran";
}

// The twelve-character board string is divided by position: the first ten characters,
// "ABCDEFGHIJ", name the configuration and the eleventh, "K", is the serial number. The final "L"
// plays no part in the lookup.
TEST_F(setting_lookup_identifies, empty_store_identifies_through_wmi_then_looks_up) {
  modelinfo::test::wmi_repository board(
      modelinfo::test::board_repository(nlohmann::json{"X", "ABCDEFGHIJKL"}, std::nullopt));
  std::string path = dir_.write("config.json", R"({"ABCDEFGHIJ": {"K": {"Setting": 31}}})");
  std::int32_t result = 0;
  std::string out = capture_stdout([&] { result = GetIntJson("Setting", path); });
  EXPECT_EQ(result, 31);
  EXPECT_EQ(out, std::string("SetRegistryValue success") + modelinfo::test::line_end);
}

// After the model-name failure message the serial buffer stays as the lookup
// zeroed it: the member with the empty name is taken.
TEST_F(setting_lookup_identifies, model_name_failure_looks_up_the_empty_serial_member) {
  MODELINFO_REQUIRE_HOST_LAYER("failing the library's own allocation needs the host's shared operator new");
  modelinfo::test::wmi_repository board(
      modelinfo::test::board_repository(nlohmann::json{"ConfigOptions"}, nlohmann::json("MODEL-Z")));
  std::string path = dir_.write("config.json", R"({"MODEL-Z": {"": {"Setting": 5}, "0": {"Setting": 6}}})");
  // Seven characters and the terminator make eight elements. The fault is armed last, after the
  // board and the file exist, so that the setup cannot use it up.
  modelinfo::test::fail_next_array_allocation_of(8 * sizeof(modelinfo_wchar));  // "MODEL-Z" and its NUL
  std::int32_t result = 0;
  std::string out = capture_stdout([&] { result = GetIntJson("Setting", path); });
  // rfind with position 0 tests only the start of the output, so text after the message is
  // allowed.
  EXPECT_EQ(out.rfind("Can not get the model name.", 0), 0u) << out;
  // 6 would mean that the serial number had become "0" rather than empty.
  EXPECT_EQ(result, 5);
}

}  // namespace
