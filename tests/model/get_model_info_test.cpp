// GetModelInfo: which source the identity comes from, what reaches the
// caller's buffers, what is stored and what is printed, and that the next
// call takes the stored identity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <hostwin/test_controls.h>

#include "modelinfo.h"
#include "support/allocation_faults.h"
#include "support/host_layer.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/wmi_repository.h"

namespace {

using nlohmann::json;
using modelinfo::test::board_repository;
using modelinfo::test::capture_stdout;
using modelinfo::test::line_end;
using modelinfo::test::registry_value;
using modelinfo::test::stored_identity_value;
using modelinfo::test::utf16_bytes;
using modelinfo::test::wmi_repository;

constexpr std::int32_t system_configuration = MODELINFO_SYSTEM_CONFIGURATION;
constexpr std::int32_t serial_number = MODELINFO_SERIAL_NUMBER;
constexpr std::int32_t model_name = MODELINFO_MODEL_NAME;

registry_value sz(std::u16string_view text) { return {REG_SZ, utf16_bytes(text)}; }
registry_value sz_with_nul(std::u16string_view text) { return {REG_SZ, utf16_bytes(text) + std::string(2, '\0')}; }

// Whether `stored` is what the library wrote as `written`. Windows (and Wine)
// take a NUL unit right after text that lacks a terminator for the one the
// caller forgot, and store it too; the library's wide copies and zeroed
// buffers have that NUL. The host layer stores the bytes given.
testing::AssertionResult stored_as_written(const std::optional<registry_value>& stored,
                                           const std::optional<registry_value>& written) {
  if (stored == written) return testing::AssertionSuccess();
  if (!modelinfo::test::host_layer && stored && written && written->type == REG_SZ &&
      (written->bytes.size() < 2 || written->bytes.compare(written->bytes.size() - 2, 2, std::string(2, '\0')) != 0) &&
      *stored == registry_value{REG_SZ, written->bytes + std::string(2, '\0')})
    return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "stored ";
  if (stored)
    failure << testing::PrintToString(*stored);
  else
    failure << "nothing";
  failure << ", written ";
  if (written)
    failure << testing::PrintToString(*written);
  else
    failure << "nothing";
  return failure;
}

// The caller's buffers, poisoned so that a byte the call did not write shows.
struct identity_buffers {
  char name[32];
  char serial[8];
  identity_buffers() {
    std::memset(name, '#', sizeof name);
    std::memset(serial, '#', sizeof serial);
  }
  void identify() { GetModelInfo(name, serial); }
};

struct identification_case {
  const char* name;
  std::optional<registry_value> stored_configuration;
  std::optional<registry_value> stored_serial;
  std::optional<registry_value> stored_model;
  std::optional<json> options;  // Win32_BaseBoard.ConfigOptions; absent: no board instance
  std::optional<json> model;    // Win32_ComputerSystem.Model; absent: no computer instance
  const char* expected_name;
  const char* expected_serial;
  std::optional<registry_value> expected_configuration;  // as stored afterwards; absent: missing
  std::optional<registry_value> expected_serial_value;
  bool prints_success_line;
};

void PrintTo(const identification_case& row, std::ostream* out) { *out << row.name; }

const json model_26 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

const identification_case identification_cases[] = {
    // The stored identity wins over everything, with no query and no write.
    {"stored_identity_is_taken", sz_with_nul(u"ABCDEFGHIJ"), sz_with_nul(u"K"), std::nullopt, json{"X", "ZZZZZZZZZZY"},
     model_26, "ABCDEFGHIJ", "K", sz_with_nul(u"ABCDEFGHIJ"), sz_with_nul(u"K"), false},
    {"stored_twenty_characters_without_terminator", sz(u"ABCDEFGHIJKLMNOPQRST"), sz(u"7"), std::nullopt,
     json{"X", "ZZZZZZZZZZY"}, std::nullopt, "ABCDEFGHIJKLMNOPQRST", "7", sz(u"ABCDEFGHIJKLMNOPQRST"), sz(u"7"), false},
    {"stored_two_character_serial", sz_with_nul(u"MODEL-B"), sz(u"12"), std::nullopt, std::nullopt, std::nullopt,
     "MODEL-B", "12", sz_with_nul(u"MODEL-B"), sz(u"12"), false},
    // A stored identity that cannot be read whole sends the call to WMI.
    {"serial_missing_identifies_again", sz_with_nul(u"OLDOLDOLD"), std::nullopt, std::nullopt,
     json{"X", "ABCDEFGHIJKLMN"}, std::nullopt, "ABCDEFGHIJ", "K", sz(u"ABCDEFGHIJ"), sz(u"K"), true},
    {"serial_too_long_identifies_again", sz_with_nul(u"OLDOLDOLD"), sz_with_nul(u"KLM"), std::nullopt,
     json{"X", "ABCDEFGHIJKLMN"}, std::nullopt, "ABCDEFGHIJ", "K", sz(u"ABCDEFGHIJ"), sz(u"K"), true},
    {"configuration_too_long_identifies_again", sz_with_nul(u"ABCDEFGHIJKLMNOPQRST"), sz(u"7"), std::nullopt,
     json{"ABCDEFGHIJKL"}, std::nullopt, "ABCDEFGHIJ", "K", sz(u"ABCDEFGHIJ"), sz(u"K"), true},
    // Board identity: which entry, and how its bytes are cut.
    {"entry_one_when_at_least_two_bytes", std::nullopt, std::nullopt, std::nullopt, json{"X", "ABCDEFGHIJKLMN"},
     std::nullopt, "ABCDEFGHIJ", "K", sz(u"ABCDEFGHIJ"), sz(u"K"), true},
    {"entry_zero_when_entry_one_is_one_byte", std::nullopt, std::nullopt, std::nullopt, json{"ABCDEFGHIJKL", "Z"},
     std::nullopt, "ABCDEFGHIJ", "K", sz(u"ABCDEFGHIJ"), sz(u"K"), true},
    {"single_entry", std::nullopt, std::nullopt, std::nullopt, json{"ABCDEFGHIJKL"}, std::nullopt, "ABCDEFGHIJ", "K",
     sz(u"ABCDEFGHIJ"), sz(u"K"), true},
    {"entry_of_ten_bytes_has_empty_serial", std::nullopt, std::nullopt, std::nullopt, json{"ABCDEFGHIJ"}, std::nullopt,
     "ABCDEFGHIJ", "", sz(u"ABCDEFGHIJ"), sz_with_nul(u""), true},
    {"entry_of_seven_bytes_is_stored_with_terminator", std::nullopt, std::nullopt, std::nullopt, json{"ABCDEFG"},
     std::nullopt, "ABCDEFG", "", sz_with_nul(u"ABCDEFG"), sz_with_nul(u""), true},
    {"near_misses_of_the_markers_are_identities", std::nullopt, std::nullopt, std::nullopt,
     json{"ConfigOption", "configoptions"}, std::nullopt, "configopti", "o", sz(u"configopti"), sz(u"o"), true},
    // A placeholder marker anywhere: the stored model name, else the computer model.
    {"exact_marker_takes_the_stored_model_name", std::nullopt, std::nullopt, sz_with_nul(u"MODEL-A"),
     json{"ConfigOptions"}, model_26, "MODEL-A", "0", sz(u"MODEL-A"), sz(u"0"), true},
    {"marker_in_a_later_entry_beats_an_identity", std::nullopt, std::nullopt, sz_with_nul(u"MODEL-A"),
     json{"X", "ABCDEFGHIJKL", "a", "b", "c", "ConfigOptions"}, std::nullopt, "MODEL-A", "0", sz(u"MODEL-A"), sz(u"0"),
     true},
    {"marker_inside_a_longer_text_takes_the_computer_model", std::nullopt, std::nullopt, std::nullopt,
     json{"To be set: Type12 Equipment Manufacturer here"}, model_26, "ABCDEFGHIJKLMNOPQRS", "0",
     sz_with_nul(u"ABCDEFGHIJKLMNOPQRS"), sz(u"0"), true},
    {"short_computer_model", std::nullopt, std::nullopt, std::nullopt, json{"ConfigOptions"}, json("Z-1"), "Z-1", "0",
     sz_with_nul(u"Z-1"), sz(u"0"), true},
    {"stored_model_name_of_twenty_characters", std::nullopt, std::nullopt, sz(u"ABCDEFGHIJKLMNOPQRST"),
     json{"ConfigOptions"}, std::nullopt, "ABCDEFGHIJKLMNOPQRST", "0", sz(u"ABCDEFGHIJKLMNOPQRST"), sz(u"0"), true},
    // Nothing to decode: empty texts, nothing stored, what was stored stays.
    {"no_board_instance", std::nullopt, std::nullopt, std::nullopt, std::nullopt, model_26, "", "", std::nullopt,
     std::nullopt, false},
    {"board_without_options_keeps_an_earlier_name", sz_with_nul(u"EARLIER"), std::nullopt, std::nullopt, json(nullptr),
     model_26, "", "", sz_with_nul(u"EARLIER"), std::nullopt, false},
    {"empty_options_array", std::nullopt, std::nullopt, std::nullopt, json::array(), model_26, "", "", std::nullopt,
     std::nullopt, false},
    {"placeholder_and_no_computer_model", sz_with_nul(u"EARLIER"), std::nullopt, std::nullopt, json{"ConfigOptions"},
     std::nullopt, "", "", sz_with_nul(u"EARLIER"), std::nullopt, false},
    {"empty_identity_entry_is_not_stored", std::nullopt, std::nullopt, std::nullopt, json{""}, std::nullopt, "", "",
     std::nullopt, std::nullopt, false},
};

// The board and computer come from a WMI repository of the test's own: the
// host layer's WMI serves it on the host, the test WMI provider under Wine.
class identification : public testing::TestWithParam<identification_case> {
 protected:
  void SetUp() override { modelinfo::test::clear_identity_store(); }
  void TearDown() override { modelinfo::test::clear_identity_store(); }
};

// Every key handle, BSTR and interface the call took is given back (under
// Wine, the test WMI provider's interfaces).
void expect_everything_given_back(const std::string& context) {
  EXPECT_EQ(hostwin::test::live_interfaces(), 0u) << context;
  if (!modelinfo::test::host_layer) return;
  EXPECT_EQ(hostwin::test::live_key_handles(), 0u) << context;
  EXPECT_EQ(hostwin::test::live_bstrs(), 0u) << context;
}

TEST_P(identification, fills_the_buffers_stores_and_prints_as_the_source_says) {
  const identification_case& row = GetParam();
  if (row.stored_configuration) modelinfo::test::store_identity_value(system_configuration, *row.stored_configuration);
  if (row.stored_serial) modelinfo::test::store_identity_value(serial_number, *row.stored_serial);
  if (row.stored_model) modelinfo::test::store_identity_value(model_name, *row.stored_model);
  wmi_repository repository(board_repository(row.options, row.model));

  identity_buffers first;
  std::string out = capture_stdout([&] { first.identify(); });
  EXPECT_STREQ(first.name, row.expected_name);
  EXPECT_STREQ(first.serial, row.expected_serial);
  EXPECT_EQ(out, row.prints_success_line ? std::string("SetRegistryValue success") + line_end : "");
  EXPECT_TRUE(stored_as_written(stored_identity_value(system_configuration), row.expected_configuration));
  EXPECT_TRUE(stored_as_written(stored_identity_value(serial_number), row.expected_serial_value));
  expect_everything_given_back(row.name);

  // Whatever was stored, the next call finds it without asking WMI (the
  // repository now holds a different board) and without printing.
  if (row.expected_configuration && row.expected_serial_value) {
    repository.replace(board_repository(json{"X", "QQQQQQQQQQR"}, json("OTHER")));
    identity_buffers second;
    out = capture_stdout([&] { second.identify(); });
    EXPECT_STREQ(second.name, first.name);
    EXPECT_STREQ(second.serial, first.serial);
    EXPECT_EQ(out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(sources, identification, testing::ValuesIn(identification_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class identification_faults : public testing::Test {
 protected:
  void SetUp() override {
    MODELINFO_REQUIRE_HOST_LAYER("refusing writes and failing an allocation are host layer controls");
    modelinfo::test::clear_identity_store();
  }
  void TearDown() override {
    if (!modelinfo::test::host_layer) return;
    hostwin::test::refuse_registry_writes(false);
    modelinfo::test::clear_allocation_faults();
    modelinfo::test::clear_identity_store();
  }
};

TEST_F(identification_faults, refused_writes_print_the_failure_line_and_the_next_call_identifies_again) {
  wmi_repository repository(board_repository(json{"X", "ABCDEFGHIJKLMN"}, std::nullopt));
  hostwin::test::refuse_registry_writes(true);
  for (int call = 0; call < 2; ++call) {
    identity_buffers buffers;
    std::string out = capture_stdout([&] { buffers.identify(); });
    EXPECT_STREQ(buffers.name, "ABCDEFGHIJ");
    EXPECT_STREQ(buffers.serial, "K");
    EXPECT_EQ(out, std::string("SetRegistryValue fail") + line_end) << "call " << call;
  }
  EXPECT_EQ(stored_identity_value(system_configuration), std::nullopt);
  EXPECT_EQ(stored_identity_value(serial_number), std::nullopt);
}

TEST_F(identification_faults, failed_wide_copy_of_the_model_prints_the_message_and_returns_at_once) {
  wmi_repository repository(board_repository(json{"ConfigOptions"}, model_26));
  // The wide copy of the 19-byte name is 20 wide characters: 40 bytes.
  modelinfo::test::fail_next_array_allocation_of(20 * sizeof(modelinfo_wchar));
  identity_buffers buffers;
  std::string out = capture_stdout([&] { buffers.identify(); });
  EXPECT_EQ(out, std::string("Can not get the model name. Please conntact to Orva and check the model support list in "
                             "user manual. ") +
                     line_end);
  EXPECT_STREQ(buffers.name, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(buffers.serial[0], '#') << "the serial buffer is not written";
  EXPECT_EQ(stored_identity_value(system_configuration), std::nullopt);
  EXPECT_EQ(stored_identity_value(serial_number), std::nullopt);
}

TEST(identification_over_wmi, threads_identifying_at_once_on_an_empty_store_agree) {
  modelinfo::test::clear_identity_store();
  wmi_repository repository(board_repository(json{"X", "ABCDEFGHIJKLMN"}, std::nullopt));
  constexpr int thread_count = 8;
  std::vector<identity_buffers> results(thread_count);
  std::string out = capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i) threads.emplace_back([&results, i] { results[i].identify(); });
    for (std::thread& each : threads) each.join();
  });
  for (const identity_buffers& each : results) {
    EXPECT_STREQ(each.name, "ABCDEFGHIJ");
    EXPECT_STREQ(each.serial, "K");
  }
  EXPECT_TRUE(stored_as_written(stored_identity_value(system_configuration), sz(u"ABCDEFGHIJ")));
  EXPECT_TRUE(stored_as_written(stored_identity_value(serial_number), sz(u"K")));
  modelinfo::test::clear_identity_store();
}

// A name with a byte from 0x80 up, in the "C" locale a process starts with:
// the run-time maps each byte to the wide unit of the same value and back, so
// the name is stored and the next call takes it from the store. (Its bytes
// follow the system ANSI code page, so they differ between the builds.)
TEST(identification_over_wmi, name_with_a_byte_from_0x80_up_is_stored_and_taken_back) {
  modelinfo::test::clear_identity_store();
  wmi_repository repository(board_repository(json{"X", "Caf\u00e9 Slim 15"}, std::nullopt));
  identity_buffers first;
  std::string out = capture_stdout([&] { first.identify(); });
  EXPECT_EQ(out, std::string("SetRegistryValue success") + line_end);
  EXPECT_EQ(std::strncmp(first.name, "Caf\xC3\xA9 Slim", 10) == 0 || std::strncmp(first.name, "Caf\xE9 Slim ", 10) == 0,
            true)
      << first.name;
  EXPECT_TRUE(stored_identity_value(system_configuration).has_value());
  repository.replace(board_repository(json{"X", "QQQQQQQQQQR"}, std::nullopt));
  identity_buffers second;
  out = capture_stdout([&] { second.identify(); });
  EXPECT_STREQ(second.name, first.name);
  EXPECT_STREQ(second.serial, first.serial);
  EXPECT_EQ(out, "") << "the stored identity is taken";
  modelinfo::test::clear_identity_store();
}

// On Windows, the identity comes from the platform's own WMI. Wine's board has
// no configuration options, so nothing is identified and nothing is stored;
// a stored identity is taken as it is.
TEST(identification_on_the_platform, stored_identity_is_taken_without_wmi) {
  modelinfo::test::clear_identity_store();
  modelinfo::test::store_identity_value(system_configuration, sz_with_nul(u"MODEL-C"));
  modelinfo::test::store_identity_value(serial_number, sz(u"3"));
  identity_buffers buffers;
  std::string out = capture_stdout([&] { buffers.identify(); });
  EXPECT_STREQ(buffers.name, "MODEL-C");
  EXPECT_STREQ(buffers.serial, "3");
  EXPECT_EQ(out, "");
  modelinfo::test::clear_identity_store();
}

TEST(identification_on_the_platform, board_without_options_identifies_nothing_and_stores_nothing) {
  if (modelinfo::test::host_layer)
    GTEST_SKIP() << "Windows only: the host's own WMI reads this machine's SMBIOS, which varies";
  // Wine's Win32_BaseBoard has no ConfigOptions.
  modelinfo::test::clear_identity_store();
  identity_buffers buffers;
  std::string out = capture_stdout([&] { buffers.identify(); });
  EXPECT_STREQ(buffers.name, "");
  EXPECT_STREQ(buffers.serial, "");
  EXPECT_EQ(out, "");
  EXPECT_EQ(stored_identity_value(system_configuration), std::nullopt);
}

}  // namespace
