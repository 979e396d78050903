// modelinfo_get_ints: each key's status, value and error are what
// modelinfo_get_int gives for that key on the same file; the call's status
// and error are the first failed key's; a failure of the file or of the
// identification is every key's, and the file is read and the computer
// identified once, whatever the number of keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "modelinfo_c.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/wmi_repository.h"

namespace {

using modelinfo::test::capture_stdout;

struct key_answer {
  modelinfo_status status;
  int32_t value;
  modelinfo_error error;
};

bool same_error(const modelinfo_error& a, const modelinfo_error& b) {
  return a.status == b.status && a.json_id == b.json_id && a.byte == b.byte && a.hresult == b.hresult &&
         std::strcmp(a.text, b.text) == 0;
}

std::string describe(const modelinfo_error& e) {
  return "status " + std::to_string(e.status) + ", json_id " + std::to_string(e.json_id) + ", byte " +
         std::to_string(e.byte) + ", text \"" + e.text + "\"";
}

class get_ints : public testing::Test {
 protected:
  void SetUp() override {
    modelinfo::test::clear_identity_store();
    board_.emplace(modelinfo::test::board_repository(nlohmann::json{"X", "ABCDEFGHIJKL"}, std::nullopt));
    char name[MODELINFO_NAME_SIZE] = {};
    char serial[MODELINFO_SERIAL_SIZE] = {};
    capture_stdout([&] { ASSERT_EQ(modelinfo_identify(name, sizeof name, serial, sizeof serial, nullptr), 0); });
    name_ = name;
    serial_ = serial;
  }
  void TearDown() override { modelinfo::test::clear_identity_store(); }

  // A file whose configuration and serial number are this computer's.
  std::string settings_file(const std::string& settings, const std::string& around = "") {
    return dir_.write("config.json", "{\"" + name_ + "\": {\"" + serial_ + "\": {" + settings + "}}" + around + "}");
  }

  key_answer get_int(const char* key, const std::string& path) {
    key_answer answer{};
    answer.value = 0x5A5A5A5A;
    answer.status = modelinfo_get_int(key, path.c_str(), &answer.value, &answer.error);
    if (answer.status != MODELINFO_OK) answer.value = 0;
    return answer;
  }

  // Compares one modelinfo_get_ints call over `keys` with modelinfo_get_int
  // key by key, and what each printed: one call of each alike.
  void expect_as_get_int(const std::vector<const char*>& keys, const std::string& path) {
    std::vector<key_answer> expected;
    std::string printed_once;
    for (const char* key : keys) {
      std::string printed = capture_stdout([&] { expected.push_back(get_int(key, path)); });
      if (printed_once.empty()) printed_once = printed;
    }
    std::vector<int32_t> values(keys.size(), 0x5A5A5A5A);
    std::vector<modelinfo_status> statuses(keys.size(), 0x5A5A);
    modelinfo_error error;
    std::memset(&error, 0x5A, sizeof error);
    modelinfo_status status = MODELINFO_OK;
    std::string printed = capture_stdout([&] {
      status = modelinfo_get_ints(path.c_str(), keys.data(), keys.size(), values.data(), statuses.data(), &error);
    });
    EXPECT_EQ(printed, printed_once);
    std::optional<key_answer> first_failed;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(statuses[i], expected[i].status) << "key " << keys[i];
      EXPECT_EQ(values[i], expected[i].value) << "key " << keys[i];
      if (!first_failed && expected[i].status != MODELINFO_OK) first_failed = expected[i];
    }
    if (first_failed) {
      EXPECT_EQ(status, first_failed->status);
      EXPECT_TRUE(same_error(error, first_failed->error))
          << describe(error) << "\nagainst " << describe(first_failed->error);
    } else {
      EXPECT_EQ(status, MODELINFO_OK);
      EXPECT_EQ(error.status, MODELINFO_OK);
      EXPECT_EQ(error.text[0], '\0');
    }
  }

  modelinfo::test::temp_dir dir_;
  std::optional<modelinfo::test::wmi_repository> board_;
  std::string name_, serial_;
};

const std::vector<const char*> keys_of_every_kind = {"Seven", "Missing", "True",  "Float", "Wraps", "Text",
                                                     "Null",  "Object",  "Array", "",      "Seven"};

const char* const settings_of_every_kind =
    R"("Seven": 7, "True": true, "Float": -2.9, "Wraps": 4294967295, "Text": "5", "Null": null,
       "Object": {}, "Array": [1], "": 3)";

TEST_F(get_ints, each_key_gives_what_get_int_gives_and_the_call_the_first_failure) {
  std::string path = settings_file(settings_of_every_kind);
  expect_as_get_int(keys_of_every_kind, path);
  expect_as_get_int({"Seven", "True", ""}, path);  // all found
  expect_as_get_int({"Text", "Missing"}, path);    // the first failure is a type error
}

struct file_case {
  const char* name;
  std::string text;  // what the file holds; nothing: no file
  bool exists;
};

void PrintTo(const file_case& row, std::ostream* out) { *out << row.name; }

const file_case file_cases[] = {
    {"missing_file", "", false},
    {"malformed_file", "{\"a\": 1,}", true},
    {"number_beyond_a_double", "{\"a\": 1e400}", true},
    {"document_an_array", "[{\"a\": 1}]", true},
    {"document_null", "null", true},
    {"configuration_missing", "{\"Other\": {}}", true},
};

class get_ints_file : public get_ints, public testing::WithParamInterface<file_case> {};

// What fails for the whole file fails every key alike, and is printed once.
TEST_P(get_ints_file, failure_of_the_file_is_every_keys) {
  const file_case& row = GetParam();
  std::string path = row.exists ? dir_.write("config.json", row.text) : dir_.file("missing.json");
  expect_as_get_int(keys_of_every_kind, path);
}

INSTANTIATE_TEST_SUITE_P(files, get_ints_file, testing::ValuesIn(file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole-file failure with no keys is still the call's status.
TEST_F(get_ints, no_keys_reads_validates_and_identifies) {
  modelinfo_error error{};
  EXPECT_EQ(modelinfo_get_ints(settings_file("\"a\": 1").c_str(), nullptr, 0, nullptr, nullptr, &error), MODELINFO_OK);
  EXPECT_EQ(modelinfo_get_ints(dir_.write("bad.json", "{").c_str(), nullptr, 0, nullptr, nullptr, &error),
            MODELINFO_E_PARSE);
  EXPECT_EQ(error.json_id, 101);
  std::string printed = capture_stdout([&] {
    EXPECT_EQ(modelinfo_get_ints(dir_.file("none.json").c_str(), nullptr, 0, nullptr, nullptr, &error),
              MODELINFO_E_OPEN);
  });
  printed.erase(std::remove(printed.begin(), printed.end(), '\r'), printed.end());  // Windows' line end
  EXPECT_EQ(printed, "Error opening " + dir_.file("none.json") + "!\n");
}

// A malformed file is refused before the identification, as by get_int: an
// empty store stays empty.
TEST_F(get_ints, malformed_file_raises_before_the_identification) {
  modelinfo::test::clear_identity_store();
  const char* keys[] = {"a", "b"};
  int32_t values[2];
  modelinfo_status statuses[2];
  std::string path = dir_.write("bad.json", "[1 2]");
  std::string printed = capture_stdout(
      [&] { EXPECT_EQ(modelinfo_get_ints(path.c_str(), keys, 2, values, statuses, nullptr), MODELINFO_E_PARSE); });
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(modelinfo::test::stored_identity_value(MODELINFO_SERIAL_NUMBER));
}

struct refused_case {
  const char* name;
  bool path, keys, null_key, values, statuses;
};

void PrintTo(const refused_case& row, std::ostream* out) { *out << row.name; }

const refused_case refused_cases[] = {
    {"null_path", false, true, false, true, true},         {"null_keys", true, false, false, true, true},
    {"null_key_among_keys", true, true, true, true, true}, {"null_values", true, true, false, false, true},
    {"null_statuses", true, true, false, true, false},
};

class get_ints_refused : public get_ints, public testing::WithParamInterface<refused_case> {};

// Refused before anything is read: nothing printed, every status (where the
// caller gave them) the argument error, every value 0.
TEST_P(get_ints_refused, is_an_argument_error_for_every_key) {
  const refused_case& row = GetParam();
  std::string path = dir_.file("missing.json");  // a read would print its line
  const char* keys[] = {"a", row.null_key ? nullptr : "b", "c"};
  int32_t values[3] = {7, 7, 7};
  modelinfo_status statuses[3] = {-1, -1, -1};
  modelinfo_error error{};
  std::string printed = capture_stdout([&] {
    EXPECT_EQ(modelinfo_get_ints(row.path ? path.c_str() : nullptr, row.keys ? keys : nullptr, 3,
                                 row.values ? values : nullptr, row.statuses ? statuses : nullptr, &error),
              MODELINFO_E_ARGUMENT);
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(std::strncmp(error.text, "modelinfo_get_ints", 18), 0) << error.text;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(!row.values || values[i] == 0) << values[i];
    EXPECT_TRUE(!row.statuses || statuses[i] == MODELINFO_E_ARGUMENT) << statuses[i];
  }
}

INSTANTIATE_TEST_SUITE_P(checks, get_ints_refused, testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
