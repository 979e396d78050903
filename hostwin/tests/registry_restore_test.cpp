// replace_registry, the restore of the whole store: the keys it is given and
// nothing else afterwards, every key on their paths made, a name given twice
// taken as the later one, and what no key can hold refused with the store
// left as it was.
#include <hostwin/registry_restore.h>

#include "registry_test_support.h"

namespace hostwin_registry_tests {
namespace {

using hostwin::replace_registry;
using hostwin::restored_key;

class registry_restore : public registry {
 protected:
  // SOFTWARE\ORVA with Old = "old", what the store held before a restore.
  static void write_old_store() {
    key_holder key;
    create(orva, key);
    set(key.get(), u"Old", REG_SZ, utf16_bytes(u"old"));
  }
};

TEST_F(registry_restore, leaves_exactly_the_keys_it_is_given) {
  write_old_store();
  std::vector<restored_key> keys{
      {u"", {{u"AtRoot", REG_DWORD, std::string("\1\0\0\0", 4)}}},
      {u"SOFTWARE\\Restored\\Deeper", {{u"Name", REG_SZ, abc + nul2}, {u"", REG_BINARY, "\x01\xff"}}},
  };
  ASSERT_EQ(replace_registry(keys), ERROR_SUCCESS);
  EXPECT_EQ(get(orva, u"Old"), std::nullopt);
  EXPECT_EQ(get(u"", u"AtRoot"), std::string("\1\0\0\0", 4));
  DWORD type = 0;
  EXPECT_EQ(get(u"SOFTWARE\\Restored\\Deeper", u"Name", &type), abc + nul2);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(get(u"SOFTWARE\\Restored\\Deeper", u"", &type), "\x01\xff");
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  // The key on the way was made, with no values of its own.
  key_holder middle;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Restored", 0, KEY_READ, middle.out()), ERROR_SUCCESS);
  // And a process that opens the store anew reads the same.
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(u"SOFTWARE\\Restored\\Deeper", u"Name"), abc + nul2);
  EXPECT_EQ(get(orva, u"Old"), std::nullopt);
}

// A reader's handle open across a restore that keeps its key names the
// restored key, as a handle open across Windows' reg import still names its
// key; a read that fails there is, to the library, no stored identity.
TEST_F(registry_restore, a_handle_open_across_a_restore_that_keeps_its_key_reads_the_restored_value) {
  write_old_store();
  hostwin::test::reopen_registry();  // as a process that starts now: its open reads the file
  key_holder key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_QUERY_VALUE, key.out()), ERROR_SUCCESS);
  ASSERT_EQ(replace_registry({{orva, {{u"Old", REG_SZ, utf16_bytes(u"new")}}}}), ERROR_SUCCESS);
  std::string bytes(16, '\0');
  DWORD size = static_cast<DWORD>(bytes.size());
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Old", nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size),
            ERROR_SUCCESS);
  bytes.resize(size);
  EXPECT_EQ(bytes, utf16_bytes(u"new"));
}

TEST_F(registry_restore, takes_a_key_or_value_given_twice_in_another_case_as_the_later_one) {
  std::vector<restored_key> keys{
      {u"SOFTWARE\\Twice", {{u"Value", REG_SZ, utf16_bytes(u"first")}}},
      {u"software\\TWICE", {{u"VALUE", REG_SZ, utf16_bytes(u"second")}}},
  };
  ASSERT_EQ(replace_registry(keys), ERROR_SUCCESS);
  EXPECT_EQ(get(u"SOFTWARE\\Twice", u"value"), utf16_bytes(u"second"));
  EXPECT_EQ(hostwin::test::stored_value_name(u"SOFTWARE\\Twice", u"value"), u"VALUE");
  EXPECT_EQ(hostwin::test::stored_key_path(u"SOFTWARE\\Twice"), u"SOFTWARE\\Twice");
}

struct refused_case {
  const char* name;
  std::vector<restored_key> keys;
};
void PrintTo(const refused_case& row, std::ostream* out) { *out << row.name; }

std::u16string deep_path(std::size_t levels) {
  std::u16string path = u"K";
  for (std::size_t i = 1; i < levels; ++i) path += u"\\K";
  return path;
}

const refused_case refused_cases[] = {
    {"empty_name_in_a_path", {{u"SOFTWARE\\\\Empty", {}}}},
    {"path_ending_in_a_backslash", {{u"SOFTWARE\\", {}}}},
    {"key_name_of_256_characters", {{u"SOFTWARE\\" + std::u16string(256, u'k'), {}}}},
    {"key_513_levels_deep", {{deep_path(513), {}}}},
    {"value_name_of_16384_characters", {{u"SOFTWARE", {{std::u16string(16384, u'v'), REG_SZ, ""}}}}},
    // A later key that fails leaves the earlier ones unwritten too.
    {"good_keys_then_a_bad_one", {{u"SOFTWARE\\Good", {{u"V", REG_SZ, abc}}}, {u"\\Bad", {}}}},
};

using registry_restore_refused = registry_table<refused_case>;

TEST_P(registry_restore_refused, leaves_the_store_as_it_was) {
  {
    key_holder key;
    create(orva, key);
    set(key.get(), u"Old", REG_SZ, utf16_bytes(u"old"));
  }
  EXPECT_EQ(replace_registry(GetParam().keys), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(get(orva, u"Old"), utf16_bytes(u"old"));
  EXPECT_EQ(get(u"SOFTWARE\\Good", u"V"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(keys, registry_restore_refused, testing::ValuesIn(refused_cases), row_name());

TEST_F(registry_restore, is_refused_by_a_store_that_refuses_writes) {
  write_old_store();
  hostwin::test::refuse_registry_writes(true);
  EXPECT_EQ(replace_registry({{u"SOFTWARE\\New", {}}}), ERROR_ACCESS_DENIED);
  hostwin::test::refuse_registry_writes(false);
  EXPECT_EQ(get(orva, u"Old"), utf16_bytes(u"old"));
}

}  // namespace
}  // namespace hostwin_registry_tests
