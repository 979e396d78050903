// The decision the tool explains is the one GetModelInfo takes: for each
// store and board, decide_identity on the same inputs names the texts
// GetModelInfo returns, and says whether it stores them.
#include "model/identity_decision.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "modelinfo.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/wmi_repository.h"

namespace modelinfo {
namespace {

using test::utf16_bytes;

// One row feeds both sides of the comparison: its stored texts and board go into the real store
// and repository for GetModelInfo, and into identity_inputs for decide_identity. Only the source
// is expected here; name and serial have no expected text, because the two sides are checked
// against each other.
struct decision_case {
  const char* name;
  std::optional<std::u16string> stored_configuration;
  std::optional<std::u16string> stored_serial;
  std::optional<std::u16string> stored_model_name;
  std::optional<std::vector<std::string>> options;  // nothing: ConfigOptions is null
  std::optional<std::string> model;                 // nothing: Model is null
  identity_source source;
};

// The source tells where the search ended, not that a text was found: an empty entry still counts
// as board_identity and an empty Model as computer_model, while a null Model gives none. A marker
// outranks a usable entry, so "xx ConfigOptions" at entry 5 beats the eleven bytes at entry 1.
const decision_case decision_cases[] = {
    {"stored_identity", u"ABCDEFGHIJ", u"K", std::nullopt, std::vector<std::string>{"X", "ZZZZZZZZZZY"}, "M",
     identity_source::stored_identity},
    {"stored_name_without_serial", u"OLD", std::nullopt, std::nullopt, std::vector<std::string>{"X", "ABCDEFGHIJKLMN"},
     "M", identity_source::board_identity},
    {"entry_1_of_two_bytes_or_more", std::nullopt, std::nullopt, std::nullopt,
     std::vector<std::string>{"X", "ABCDEFGHIJKLMN"}, "M", identity_source::board_identity},
    {"short_entry_1_gives_entry_0", std::nullopt, std::nullopt, std::nullopt,
     std::vector<std::string>{"ABCDEFGHIJKL", "Z"}, "M", identity_source::board_identity},
    {"entry_of_ten_bytes", std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{"ABCDEFGHIJ"}, "M",
     identity_source::board_identity},
    {"empty_entry", std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{""}, "M",
     identity_source::board_identity},
    {"placeholder_in_a_later_entry_wins", std::nullopt, std::nullopt, std::nullopt,
     std::vector<std::string>{"X", "ABCDEFGHIJK", "a", "b", "c", "xx ConfigOptions"}, "ORVA Slim 15 Notebook",
     identity_source::computer_model},
    {"placeholder_and_stored_model_name", std::nullopt, std::nullopt, u"MODEL-A",
     std::vector<std::string>{"Type12 Equipment Manufacturer"}, "M", identity_source::stored_model_name},
    {"placeholder_and_empty_model", std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{"ConfigOptions"},
     "", identity_source::computer_model},
    {"placeholder_and_no_model", std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{"ConfigOptions"},
     std::nullopt, identity_source::none},
    {"no_options", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "M", identity_source::none},
};

// Lets a failing row be reported by its name; it has to stay in the namespace of decision_case for
// GoogleTest to find it.
void PrintTo(const decision_case& c, std::ostream* out) { *out << c.name; }

std::optional<std::string> narrow(const std::optional<std::u16string>& text) {
  if (!text) return std::nullopt;
  // Each UTF-16 unit becomes one char, which keeps the text only for ASCII; a row with other
  // characters would hand decide_identity a different text than the store holds.
  return std::string(text->begin(), text->end());  // the cases are ASCII
}

// GetModelInfo writes to a store that outlives the test, so it is cleared on both sides; a
// leftover identity would be taken ahead of the next row's board.
class identity_decision_agrees : public testing::TestWithParam<decision_case> {
 protected:
  void SetUp() override { test::clear_identity_store(); }
  void TearDown() override { test::clear_identity_store(); }
};

TEST_P(identity_decision_agrees, with_what_get_model_info_returns_and_stores) {
  const decision_case& c = GetParam();
  auto store = [](std::int32_t value, const std::optional<std::u16string>& text) {
    // Type 1 is REG_SZ, and the bytes go in without a terminator. An absent text writes nothing,
    // so the value is missing rather than empty.
    if (text) test::store_identity_value(value, {1, utf16_bytes(*text)});
  };
  store(MODELINFO_SYSTEM_CONFIGURATION, c.stored_configuration);
  store(MODELINFO_SERIAL_NUMBER, c.stored_serial);
  store(MODELINFO_MODEL_NAME, c.stored_model_name);
  // A row without options or model still has both instances, with the property null; passing
  // std::nullopt instead would leave the instance out.
  test::wmi_repository repository(
      test::board_repository(c.options ? nlohmann::json(*c.options) : nlohmann::json(nullptr),
                             c.model ? nlohmann::json(*c.model) : nlohmann::json(nullptr)));

  identity_inputs inputs;
  inputs.stored_configuration = narrow(c.stored_configuration);
  inputs.stored_serial = narrow(c.stored_serial);
  inputs.stored_model_name = narrow(c.stored_model_name);
  if (c.options) inputs.options = *c.options;
  // A null Model leaves the list empty, while an empty Model adds one empty text; this keeps
  // placeholder_and_no_model apart from placeholder_and_empty_model.
  if (c.model) inputs.computer_model.push_back(*c.model);
  identity_decision decision = decide_identity(inputs);

  char name[MODELINFO_NAME_SIZE] = {};
  char serial[MODELINFO_SERIAL_SIZE] = {};
  // The captured output is dropped, as this test compares only the texts and what is stored.
  test::capture_stdout([&] { GetModelInfo(name, serial); });
  EXPECT_EQ(decision.source, c.source);
  EXPECT_EQ(decision.name, name);
  EXPECT_EQ(decision.serial, serial);
  // What is stored now reads back as the decision's texts exactly when it stores.
  char again_name[MODELINFO_NAME_SIZE] = {};
  char again_serial[MODELINFO_SERIAL_SIZE] = {};
  {
    // With neither board nor computer to ask, any name this second call returns has to come from
    // the store.
    test::wmi_repository nothing(test::board_repository(std::nullopt, std::nullopt));
    test::capture_stdout([&] { GetModelInfo(again_name, again_serial); });
  }
  // A stored identity reads back too, since it was there before the first call, whatever the
  // decision says about storing.
  if (decision.stores || decision.source == identity_source::stored_identity) {
    EXPECT_EQ(decision.name, again_name);
    EXPECT_EQ(decision.serial, again_serial);
  } else {
    EXPECT_EQ(std::string(again_name), "") << "an identity was stored where the decision stores none";
  }
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(sources, identity_decision_agrees, testing::ValuesIn(decision_cases),
                         [](const testing::TestParamInfo<decision_case>& info) { return info.param.name; });

TEST(identity_decision, names_the_first_placeholder_and_the_entry_decoded) {
  identity_inputs inputs;
  // Entry 2 holds both markers and entry 3 one, so this pins both rules: the lowest entry is
  // reported, and within it ConfigOptions is named although the other marker stands earlier in the
  // text.
  inputs.options = {"X", "ABCDEFGHIJK", "Type12 Equipment Manufacturer ConfigOptions", "ConfigOptions"};
  identity_decision decision = decide_identity(inputs);
  ASSERT_TRUE(decision.placeholder);
  EXPECT_EQ(decision.placeholder->entry, 2u);
  EXPECT_STREQ(decision.placeholder->marker, "ConfigOptions");  // markers in their own order
  // Entry 1 has eleven bytes and could be decoded, but a placeholder rules out every entry.
  EXPECT_FALSE(decision.identity_entry);

  inputs.options = {"X", "ABCDEFGHIJK"};
  decision = decide_identity(inputs);
  EXPECT_FALSE(decision.placeholder);
  ASSERT_TRUE(decision.identity_entry);
  EXPECT_EQ(*decision.identity_entry, 1u);
  EXPECT_TRUE(decision.stores);
}

}  // namespace
}  // namespace modelinfo
