// ReadAnyValueFromRegistry and SetRegistryValue: the registry's own results
// passed through, type and byte count included, for any key under
// HKEY_LOCAL_MACHINE; keys created on write.
#include <gtest/gtest.h>

#include <string>

#include "identity/identity_test_support.h"

namespace {

using namespace modelinfo::test;

// Cases that expect this key to be missing depend on the fixture, whose delete_key(identity_key)
// must clear it as well.
const WCHAR* const deep_key = WIDE("SOFTWARE\\ORVA\\Tests\\Deep");
// utf16_bytes adds no terminator, so the two zero bytes supply it: 5 units of 2 bytes plus 2 make
// the 12 that the expected sizes below repeat.
const std::string text_value = utf16_bytes(u"hello") + std::string(2, '\0');  // 12 bytes

// One call of ReadAnyValueFromRegistry and the outcome it must have.
struct any_read_case {
  const char* name;
  const WCHAR* key;  // the key read; the value below is stored under deep_key
  const WCHAR* value_name;
  // When false nothing is written, so the key itself is absent and not just the value.
  bool store;
  bool null_data;
  // Passed in through the size argument. It must not exceed the 40 bytes of the test's buffer,
  // because the check of the tail subtracts it from that size.
  modelinfo_dword capacity;
  bool expected;
  // The size variable starts as the capacity, so a call that leaves it alone yields the capacity
  // again, 32 in the two missing rows.
  modelinfo_dword expected_size;  // poison when untouched
  modelinfo_dword expected_type;  // poison when untouched
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const any_read_case& row, std::ostream* out) { *out << row.name; }

constexpr modelinfo_dword poison_dword = 0xDEADBEEF;

// The 12-byte value is tried at its exact capacity and one byte below: 12 succeeds, while 11 fails
// yet still reports the type and the 12 bytes needed. A null buffer with capacity 0 counts as
// success and gives the same size.
const any_read_case any_read_cases[] = {
    {"missing_key_leaves_everything", deep_key, WIDE("Greeting"), false, false, 32, false, 32, poison_dword},
    {"missing_value", deep_key, WIDE("Other"), true, false, 32, false, 32, poison_dword},
    {"value_read_with_type_and_size", deep_key, WIDE("Greeting"), true, false, 32, true, 12, REG_SZ},
    {"names_compare_case_insensitively", WIDE("software\\orva\\TESTS\\deep"), WIDE("GREETING"), true, false, 32, true,
     12, REG_SZ},
    {"exact_capacity", deep_key, WIDE("Greeting"), true, false, 12, true, 12, REG_SZ},
    {"buffer_too_small_gives_the_size_needed", deep_key, WIDE("Greeting"), true, false, 11, false, 12, REG_SZ},
    {"size_only_query", deep_key, WIDE("Greeting"), true, true, 0, true, 12, REG_SZ},
    {"null_value_name_is_the_default_value", deep_key, nullptr, true, false, 32, true, 4, REG_DWORD},
};

class read_any_value : public registry_test, public testing::WithParamInterface<any_read_case> {};

TEST_P(read_any_value, passes_the_registry_result_through) {
  const any_read_case& row = GetParam();
  if (row.store) {
    // Both values are stored for every storing row, so "missing_value" fails on the name alone,
    // and a null name that fetched Greeting would show as 12 bytes of REG_SZ instead of 4 of
    // REG_DWORD.
    store_value(deep_key, WIDE("Greeting"), {REG_SZ, text_value});
    store_value(deep_key, nullptr, {REG_DWORD, std::string("\x04\x03\x02\x01", 4)});
  }
  // Larger than the biggest capacity in the table, 32, so at least 8 poisoned bytes lie beyond
  // what the call may touch.
  unsigned char data[40];
  std::memset(data, poison, sizeof data);
  modelinfo_dword type = poison_dword;
  modelinfo_dword size = row.capacity;
  bool result = ReadAnyValueFromRegistry(row.key, row.value_name, row.null_data ? nullptr : data, &type, &size);
  EXPECT_EQ(result, row.expected) << row.name;
  EXPECT_EQ(type, row.expected_type) << row.name;
  EXPECT_EQ(size, row.expected_size) << row.name;
  std::string got(reinterpret_cast<const char*>(data), sizeof data);
  if (row.expected && !row.null_data) {
    std::string expected = row.value_name == nullptr ? std::string("\x04\x03\x02\x01", 4) : text_value;
    EXPECT_EQ(got.substr(0, expected.size()), expected) << row.name;
    // Only bytes from the capacity on must keep the poison; with capacity 32 and a 12-byte value,
    // bytes 12 to 31 are not checked.
    EXPECT_EQ(got.substr(row.capacity), std::string(sizeof data - row.capacity, static_cast<char>(poison)))
        << row.name << ": written past the capacity";
  }
  // An untouched type marks the rows where no key or value was found; there the whole buffer must
  // be unchanged. The too-small row reports REG_SZ and so makes no claim about the buffer.
  if (!row.expected && row.expected_type == poison_dword) {
    EXPECT_EQ(got, std::string(sizeof data, static_cast<char>(poison))) << row.name;
  }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(values, read_any_value, testing::ValuesIn(any_read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The type pointer is optional: the read still succeeds and reports the size.
TEST_F(registry_test, read_any_value_with_null_type) {
  store_value(deep_key, WIDE("Greeting"), {REG_SZ, text_value});
  unsigned char data[16];
  modelinfo_dword size = sizeof data;
  EXPECT_TRUE(ReadAnyValueFromRegistry(deep_key, WIDE("Greeting"), data, nullptr, &size));
  EXPECT_EQ(size, 12u);
}

struct set_case {
  const char* name;
  const WCHAR* key;
  const WCHAR* value_name;
  registry_value value;
  // When true, the same value name already holds other data, so the write must replace it as well
  // as find the key.
  bool key_exists_before;
};

void PrintTo(const set_case& row, std::ostream* out) { *out << row.name; }

// Byte strings with zeros in them are built with an explicit length; without it the dword row
// would end after its first byte, 0x2A.
const set_case set_cases[] = {
    {"creates_the_key_and_its_path", deep_key, WIDE("Greeting"), {REG_SZ, text_value}, false},
    {"into_an_existing_key", deep_key, WIDE("Greeting"), {REG_SZ, text_value}, true},
    {"dword", WIDE("SOFTWARE\\ORVA"), WIDE("Count"), {REG_DWORD, std::string("\x2A\0\0\0", 4)}, false},
    {"binary_bytes_exactly", WIDE("SOFTWARE\\ORVA"), WIDE("Blob"), {REG_BINARY, std::string("\0\x01\xFF\0", 4)}, true},
    {"string_without_terminator_stays_so", deep_key, WIDE("Bare"), {REG_SZ, utf16_bytes(u"ab")}, false},
    {"zero_bytes", deep_key, WIDE("Empty"), {REG_SZ, ""}, true},
    {"null_value_name_sets_the_default_value", deep_key, nullptr, {REG_SZ, text_value}, false},
};

class set_registry_value : public registry_test, public testing::WithParamInterface<set_case> {};

TEST_P(set_registry_value, stores_type_and_bytes_exactly) {
  const set_case& row = GetParam();
  // 64 bytes is longer than any row's value, so a write that left the old tail behind would fail
  // the comparison.
  if (row.key_exists_before) store_value(row.key, row.value_name, {REG_BINARY, std::string(64, 'o')});
  // The bytes go on past `size` with no NUL unit, as the caller's data may.
  std::string data = row.value.bytes + "ZZ";
  // The size passed leaves out the two extra bytes. In the zero_bytes row it is 0 while the
  // pointer still leads to "ZZ", and an empty value must result.
  EXPECT_TRUE(SetRegistryValue(row.key, row.value_name, reinterpret_cast<const unsigned char*>(data.data()),
                               row.value.type, static_cast<modelinfo_dword>(row.value.bytes.size())))
      << row.name;
  EXPECT_EQ(read_value(row.key, row.value_name), row.value) << row.name;
}

INSTANTIATE_TEST_SUITE_P(values, set_registry_value, testing::ValuesIn(set_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the first write made the key, the next write and read find it; both
// values live side by side.
TEST_F(registry_test, second_write_finds_the_key_the_first_created) {
  std::string one = utf16_bytes(u"1"), two = utf16_bytes(u"22");
  std::string one_data = one + "ZZ", two_data = two + "ZZ";  // no NUL unit after the counted bytes
  // The size 2 is one UTF-16 unit, and 4 below is two; counting the trailing "ZZ" would give 4 and
  // 6.
  ASSERT_TRUE(
      SetRegistryValue(deep_key, WIDE("One"), reinterpret_cast<const unsigned char*>(one_data.data()), REG_SZ, 2));
  ASSERT_TRUE(
      SetRegistryValue(deep_key, WIDE("Two"), reinterpret_cast<const unsigned char*>(two_data.data()), REG_SZ, 4));
  EXPECT_EQ(read_value(deep_key, WIDE("One")), (registry_value{REG_SZ, one}));
  EXPECT_EQ(read_value(deep_key, WIDE("Two")), (registry_value{REG_SZ, two}));
}

TEST_F(registry_test, set_value_to_a_store_that_refuses_writes) {
  MODELINFO_REQUIRE_HOST_LAYER("Wine runs every program with the right to write HKEY_LOCAL_MACHINE");
  // Stored before writes are refused, so that there is an old value to prove unchanged.
  store_value(identity_key, WIDE("Kept"), {REG_SZ, text_value});
  hostwin::test::refuse_registry_writes(true);
  const unsigned char data[] = {1, 2, 3, 4};
  EXPECT_FALSE(SetRegistryValue(identity_key, WIDE("Kept"), data, REG_BINARY, 4));
  // A refused write to an absent key must not leave an empty key behind, which the last check
  // confirms.
  EXPECT_FALSE(SetRegistryValue(deep_key, WIDE("New"), data, REG_BINARY, 4));
  hostwin::test::refuse_registry_writes(false);
  EXPECT_EQ(read_value(identity_key, WIDE("Kept")), (registry_value{REG_SZ, text_value}));
  EXPECT_FALSE(key_exists(deep_key));
}

// A size the store cannot hold is a failure, never a shorter value. The
// store refuses it before it reads any of the data, so a short buffer stands
// for the caller's.
TEST_F(registry_test, set_value_of_a_size_the_store_cannot_hold) {
  MODELINFO_REQUIRE_HOST_LAYER("Wine's registry ends the process on a value of 2 GiB");
  store_value(identity_key, WIDE("Kept"), {REG_SZ, text_value});
  const unsigned char data[16] = {1, 2, 3, 4};
  // 0x80000010 is 2 GiB plus 16. If the top bit were lost, the size would become 16, which the
  // buffer can supply, and the write would replace the kept value that is read back next.
  EXPECT_FALSE(SetRegistryValue(identity_key, WIDE("Kept"), data, REG_BINARY, 0x80000010u));
  EXPECT_EQ(read_value(identity_key, WIDE("Kept")), (registry_value{REG_SZ, text_value}));
}

}  // namespace
