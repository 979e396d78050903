// The identity readers and writers against the platform's registry (Wine's
// under Wine, hostwin's on the host): what each returns, exactly which bytes
// reach the caller's buffer or the store, and what the serial writer prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "identity/identity_test_support.h"
#include "identity/identity_values.h"
#include "support/stdout_capture.h"

namespace {

using namespace modelinfo::test;

// A case names its value by its C-interface id; the library's table of the
// identity values gives the reader and the name the test stores under
// (identity_value_name), and identity_values_table below checks that table
// against the names it must hold.
int call(std::int32_t which, modelinfo_wchar* buffer, int length) {
  return modelinfo::identity_value_of(which).read(buffer, length);
}

std::string dword_bytes(std::uint32_t number) {
  return std::string{static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
                     static_cast<char>((number >> 16) & 0xFF), static_cast<char>(number >> 24)};
}

const std::string ten_chars = utf16_bytes(u"ABCDEFGHIJ") + std::string(2, '\0');

struct read_case {
  const char* name;
  std::int32_t which;  // MODELINFO_SYSTEM_CONFIGURATION, ...
  enum { no_key, key_without_value, value } setup;
  registry_value stored;  // for `value`
  int length;
  int expected;
};

void PrintTo(const read_case& row, std::ostream* out) { *out << row.name; }

const read_case read_cases[] = {
    {"no_key_system_configuration", MODELINFO_SYSTEM_CONFIGURATION, read_case::no_key, {}, 20, 0},
    {"no_key_model_name", MODELINFO_MODEL_NAME, read_case::no_key, {}, 20, 0},
    {"no_key_serial", MODELINFO_SERIAL_NUMBER, read_case::no_key, {}, 2, 0},
    {"no_value_system_configuration", MODELINFO_SYSTEM_CONFIGURATION, read_case::key_without_value, {}, 20, 0},
    {"no_value_model_name", MODELINFO_MODEL_NAME, read_case::key_without_value, {}, 20, 0},
    {"no_value_serial", MODELINFO_SERIAL_NUMBER, read_case::key_without_value, {}, 2, 0},
    {"terminated_text",
     MODELINFO_SYSTEM_CONFIGURATION,
     read_case::value,
     {REG_SZ, utf16_bytes(u"abc") + std::string(2, '\0')},
     20,
     1},
    {"unterminated_text_comes_back_as_stored",
     MODELINFO_SYSTEM_CONFIGURATION,
     read_case::value,
     {REG_SZ, utf16_bytes(u"abc")},
     20,
     1},
    {"unterminated_text_filling_the_buffer",
     MODELINFO_SYSTEM_CONFIGURATION,
     read_case::value,
     {REG_SZ, utf16_bytes(u"abc")},
     3,
     1},
    {"model_name",
     MODELINFO_MODEL_NAME,
     read_case::value,
     {REG_SZ, utf16_bytes(u"Model 17") + std::string(2, '\0')},
     20,
     1},
    {"serial", MODELINFO_SERIAL_NUMBER, read_case::value, {REG_SZ, utf16_bytes(u"7") + std::string(2, '\0')}, 2, 1},
    {"ten_chars_and_nul_in_eleven", MODELINFO_SYSTEM_CONFIGURATION, read_case::value, {REG_SZ, ten_chars}, 11, 1},
    {"ten_chars_and_nul_in_ten_fails", MODELINFO_SYSTEM_CONFIGURATION, read_case::value, {REG_SZ, ten_chars}, 10, 0},
    {"dword_under_serial_is_copied_like_text",
     MODELINFO_SERIAL_NUMBER,
     read_case::value,
     {REG_DWORD, dword_bytes(0x12345678)},
     2,
     1},
    {"binary_is_copied_like_text",
     MODELINFO_MODEL_NAME,
     read_case::value,
     {REG_BINARY, std::string("\x01\x02\x03", 3)},
     20,
     1},
    {"length_zero_reads_an_empty_value", MODELINFO_SYSTEM_CONFIGURATION, read_case::value, {REG_SZ, ""}, 0, 1},
    {"length_zero_fails_for_any_other",
     MODELINFO_SYSTEM_CONFIGURATION,
     read_case::value,
     {REG_SZ, utf16_bytes(u"a")},
     0,
     0},
    {"negative_length_is_refused",
     MODELINFO_SYSTEM_CONFIGURATION,
     read_case::value,
     {REG_SZ, utf16_bytes(u"abc") + std::string(2, '\0')},
     -1,
     0},
};

class identity_reader : public registry_test, public testing::WithParamInterface<read_case> {};

TEST_P(identity_reader, copies_the_value_as_the_registry_gives_it) {
  const read_case& row = GetParam();
  if (row.setup == read_case::key_without_value) store_value(identity_key, WIDE("Other"), {REG_SZ, utf16_bytes(u"x")});
  if (row.setup == read_case::value) store_identity_value(row.which, row.stored);

  // Room past the stated length, poisoned, shows any write beyond it.
  constexpr std::size_t buffer_units = 32;
  modelinfo_wchar buffer[buffer_units];
  std::memset(buffer, poison, sizeof buffer);
  int result = call(row.which, buffer, row.length);
  EXPECT_EQ(result, row.expected) << row.name;

  std::string got(reinterpret_cast<const char*>(buffer), sizeof buffer);
  const std::string untouched(sizeof buffer, static_cast<char>(poison));
  if (row.expected == 0 && (row.setup != read_case::value || row.length < 0)) {
    EXPECT_EQ(got, untouched) << row.name << ": the buffer was written";
  } else if (row.expected == 1) {
    EXPECT_EQ(got.substr(0, row.stored.bytes.size()), row.stored.bytes) << row.name;
    // Nothing of the library's own: byte for byte what the registry puts in a
    // buffer of this capacity.
    EXPECT_EQ(got, registry_buffer(identity_key, identity_value_name(row.which), sizeof buffer,
                                   static_cast<DWORD>(row.length) * 2))
        << row.name;
  }
  if (row.length >= 0) {
    EXPECT_EQ(got.substr(static_cast<std::size_t>(row.length) * 2),
              untouched.substr(static_cast<std::size_t>(row.length) * 2))
        << row.name << ": written past the buffer's length";
  }
}

INSTANTIATE_TEST_SUITE_P(values, identity_reader, testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(registry_test, reader_with_null_buffer_gives_zero) {
  store_identity_value(MODELINFO_SYSTEM_CONFIGURATION, {REG_SZ, utf16_bytes(u"abc") + std::string(2, '\0')});
  store_identity_value(MODELINFO_MODEL_NAME, {REG_SZ, ""});
  store_identity_value(MODELINFO_SERIAL_NUMBER, {REG_SZ, utf16_bytes(u"1") + std::string(2, '\0')});
  EXPECT_EQ(ReadSystemConfigurationNameFromRegistry(nullptr, 20), 0);
  EXPECT_EQ(ReadModelNameFromRegistry(nullptr, 0), 0);
  EXPECT_EQ(ReadSerialFromRegistry(nullptr, 2), 0);
}

struct write_case {
  const char* name;
  std::int32_t which;   // a value the library writes
  std::u16string text;  // what the caller's buffer holds; `length` says how much counts
  int length;
  bool key_exists_before;
  int expected;
  std::string stored_bytes;  // what the value holds afterwards (when expected is 1)
};

void PrintTo(const write_case& row, std::ostream* out) { *out << row.name; }

// Texts go on past the counted length with a character that is no NUL, so
// that the registry cannot take a following NUL for a forgotten terminator.
const write_case write_cases[] = {
    {"three_chars_and_nul", MODELINFO_SYSTEM_CONFIGURATION, u"abc\0Z", 4, false, 1,
     utf16_bytes(u"abc") + std::string(2, '\0')},
    {"three_chars_without_nul", MODELINFO_SYSTEM_CONFIGURATION, u"abcZ", 3, false, 1, utf16_bytes(u"abc")},
    {"length_zero_stores_zero_bytes", MODELINFO_SYSTEM_CONFIGURATION, u"Z", 0, false, 1, ""},
    {"into_an_existing_key", MODELINFO_SYSTEM_CONFIGURATION, u"NAME-01\0Z", 8, true, 1,
     utf16_bytes(u"NAME-01") + std::string(2, '\0')},
    {"serial_and_nul", MODELINFO_SERIAL_NUMBER, u"1\0Z", 2, false, 1, utf16_bytes(u"1") + std::string(2, '\0')},
    {"serial_without_nul", MODELINFO_SERIAL_NUMBER, u"1Z", 1, true, 1, utf16_bytes(u"1")},
    {"negative_length_is_refused", MODELINFO_SYSTEM_CONFIGURATION, u"abc", -2, true, 0, ""},
    {"serial_negative_length_is_refused", MODELINFO_SERIAL_NUMBER, u"abc", -1, false, 0, ""},
};

class identity_writer : public registry_test, public testing::WithParamInterface<write_case> {};

TEST_P(identity_writer, stores_exactly_length_characters_as_reg_sz) {
  const write_case& row = GetParam();
  const modelinfo::identity_value& value = modelinfo::identity_value_of(row.which);
  const WCHAR* name = value.wide_name;
  // A longer old value shows that the new one replaces it whole.
  if (row.key_exists_before) store_value(identity_key, name, {REG_BINARY, std::string(40, 'x')});
  std::optional<registry_value> before = read_value(identity_key, name);

  wide_string text = wide(row.text);
  int result = -1;
  std::string out = capture_stdout([&] { result = value.write(text.data(), row.length); });
  EXPECT_EQ(result, row.expected) << row.name;
  if (row.expected == 1)
    EXPECT_EQ(read_value(identity_key, name), (registry_value{REG_SZ, row.stored_bytes})) << row.name;
  else
    EXPECT_EQ(read_value(identity_key, name), before) << row.name << ": the store changed";

  std::string expected_out;
  if (value.write_prints)
    expected_out = std::string(row.expected ? "SetRegistryValue success" : "SetRegistryValue fail") + line_end;
  EXPECT_EQ(out, expected_out) << row.name;
}

INSTANTIATE_TEST_SUITE_P(texts, identity_writer, testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(registry_test, writer_with_null_text_gives_zero_and_the_serial_fail_line) {
  int configuration = -1, serial = -1;
  std::string out = capture_stdout([&] {
    configuration = SetSystemConfigurationNameToRegistry(nullptr, 4);
    serial = SetSerialNumberToRegistry(nullptr, 2);
  });
  EXPECT_EQ(configuration, 0);
  EXPECT_EQ(serial, 0);
  EXPECT_EQ(out, std::string("SetRegistryValue fail") + line_end);
  EXPECT_FALSE(key_exists(identity_key));
}

// The registry's own behaviour, not the library's: Windows stores one more
// character when the one right after the counted text is a NUL (it takes it
// for a forgotten terminator); the host layer stores exactly the bytes given.
TEST_F(registry_test, unterminated_write_followed_by_nul_in_memory) {
  wide_string text = wide(u"abc");
  ASSERT_EQ(SetSystemConfigurationNameToRegistry(text.c_str(), 3), 1);
  std::optional<registry_value> stored = stored_identity_value(MODELINFO_SYSTEM_CONFIGURATION);
  ASSERT_TRUE(stored);
  std::string exact = utf16_bytes(u"abc");
  EXPECT_EQ(stored->bytes, host_layer ? exact : exact + std::string(2, '\0'));
}

// Written by the library, read back by the one who reads it next.
TEST_F(registry_test, written_identity_reads_back) {
  wide_string name = wide(u"ABCDEFGHIJ");
  ASSERT_EQ(SetSystemConfigurationNameToRegistry(name.c_str(), static_cast<int>(name.size()) + 1), 1);
  wide_string serial = wide(u"5");
  std::string out = capture_stdout([&] { ASSERT_EQ(SetSerialNumberToRegistry(serial.c_str(), 2), 1); });
  modelinfo_wchar name_buffer[MODELINFO_NAME_SIZE];
  modelinfo_wchar serial_buffer[MODELINFO_SERIAL_SIZE];
  ASSERT_EQ(ReadSystemConfigurationNameFromRegistry(name_buffer, MODELINFO_NAME_SIZE), 1);
  ASSERT_EQ(ReadSerialFromRegistry(serial_buffer, 2), 1);
  EXPECT_EQ(wide_string(name_buffer), name);
  EXPECT_EQ(wide_string(serial_buffer), serial);
  EXPECT_EQ(ReadModelNameFromRegistry(name_buffer, MODELINFO_NAME_SIZE), 0);
}

TEST_F(registry_test, serial_writer_to_a_store_that_refuses_writes) {
  MODELINFO_REQUIRE_HOST_LAYER("Wine runs every program with the right to write HKEY_LOCAL_MACHINE");
  store_identity_value(MODELINFO_SERIAL_NUMBER, {REG_SZ, utf16_bytes(u"1") + std::string(2, '\0')});
  hostwin::test::refuse_registry_writes(true);
  wide_string serial = wide(u"2");
  int result = -1;
  std::string out = capture_stdout([&] { result = SetSerialNumberToRegistry(serial.c_str(), 2); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, std::string("SetRegistryValue fail") + line_end);
  EXPECT_EQ(stored_identity_value(MODELINFO_SERIAL_NUMBER),
            (registry_value{REG_SZ, utf16_bytes(u"1") + std::string(2, '\0')}));
  // Reading is still allowed.
  modelinfo_wchar buffer[MODELINFO_SERIAL_SIZE] = {};
  EXPECT_EQ(ReadSerialFromRegistry(buffer, 2), 1);
  EXPECT_EQ(buffer[0], static_cast<modelinfo_wchar>('1'));
}

TEST_F(registry_test, writer_to_a_store_that_refuses_writes_creates_no_key) {
  MODELINFO_REQUIRE_HOST_LAYER("Wine runs every program with the right to write HKEY_LOCAL_MACHINE");
  hostwin::test::refuse_registry_writes(true);
  wide_string name = wide(u"NAME");
  EXPECT_EQ(SetSystemConfigurationNameToRegistry(name.c_str(), 5), 0);
  hostwin::test::refuse_registry_writes(false);
  EXPECT_FALSE(key_exists(identity_key));
}

#if defined(_WIN32)
// Wine's own reg.exe is an independent reader of what the DLL stored.
TEST_F(registry_test, wine_reg_query_sees_what_the_writer_stored) {
  wide_string name = wide(u"CFG-ABC123");
  ASSERT_EQ(SetSystemConfigurationNameToRegistry(name.c_str(), static_cast<int>(name.size()) + 1), 1);
  const std::string value_name = modelinfo::identity_value_of(MODELINFO_SYSTEM_CONFIGURATION).name;
  std::FILE* pipe = _popen(("reg query HKLM\\SOFTWARE\\ORVA /v " + value_name).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  EXPECT_EQ(_pclose(pipe), 0) << output;
  EXPECT_NE(output.find(value_name), std::string::npos) << output;
  EXPECT_NE(output.find("REG_SZ"), std::string::npos) << output;
  EXPECT_NE(output.find("CFG-ABC123"), std::string::npos) << output;
  EXPECT_EQ(stored_identity_value(MODELINFO_SYSTEM_CONFIGURATION),
            (registry_value{REG_SZ, utf16_bytes(u"CFG-ABC123") + std::string(2, '\0')}));
}
#endif

}  // namespace

namespace identity_table {

// What each identity value must be, spelled out here once so that a slip in
// the library's table (a name, a capacity, a reader or writer of another
// value, a lost print) fails here even where every other test reads the table.
struct expected_value {
  std::int32_t id;
  const char* name;
  const char16_t* registry_name;
  const char* json_key;
  int identification_capacity;
  int (*read)(modelinfo_wchar*, int);
  int (*write)(const modelinfo_wchar*, int);
  bool write_prints;
};

const expected_value expected_values[] = {
    {MODELINFO_SYSTEM_CONFIGURATION, "SystemConfiguration", u"SystemConfiguration", "systemConfiguration",
     MODELINFO_NAME_SIZE - 1, ReadSystemConfigurationNameFromRegistry, SetSystemConfigurationNameToRegistry, false},
    {MODELINFO_MODEL_NAME, "ModelName", u"ModelName", "modelName", MODELINFO_NAME_SIZE - 1, ReadModelNameFromRegistry,
     nullptr, false},
    {MODELINFO_SERIAL_NUMBER, "SerialNumber", u"SerialNumber", "serialNumber", MODELINFO_SERIAL_SIZE - 1,
     ReadSerialFromRegistry, SetSerialNumberToRegistry, true},
};

TEST(identity_values_table, holds_each_value_once_as_the_store_names_it) {
  ASSERT_EQ(std::size(modelinfo::identity_values), std::size(expected_values));
  for (const expected_value& expected : expected_values) {
    const modelinfo::identity_value* value = modelinfo::find_identity_value(expected.id);
    ASSERT_NE(value, nullptr) << expected.name;
    EXPECT_STREQ(value->name, expected.name);
    EXPECT_EQ(std::u16string(value->wide_name,
                             value->wide_name + std::char_traits<modelinfo_wchar>::length(value->wide_name)),
              expected.registry_name)
        << expected.name;
    EXPECT_STREQ(value->json_key, expected.json_key) << expected.name;
    EXPECT_EQ(value->identification_capacity, expected.identification_capacity) << expected.name;
    EXPECT_EQ(value->read, expected.read) << expected.name;
    EXPECT_EQ(value->write, expected.write) << expected.name;
    EXPECT_EQ(value->write_prints, expected.write_prints) << expected.name;
  }
  // The sizes callers allocate: the identification's texts and their terminators.
  EXPECT_EQ(MODELINFO_NAME_SIZE, 21);
  EXPECT_EQ(MODELINFO_SERIAL_SIZE, 3);
}

TEST(identity_values_table, finds_no_row_for_an_unknown_id) {
  // The ids run from 0; the one past the last is no value yet.
  auto past_last = static_cast<std::int32_t>(std::size(modelinfo::identity_values));
  for (std::int32_t id : {-1, past_last, 0x7FFFFFFF}) EXPECT_EQ(modelinfo::find_identity_value(id), nullptr) << id;
}

}  // namespace identity_table
