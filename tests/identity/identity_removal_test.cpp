// The removal of an identity value (identity clear's): it removes the one
// value it names and no other, a value or key that is not there is removed
// already, a store that refuses the change says so at the opening of its key,
// and every path gives its key handle back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "identity/identity_removal.h"
#include "identity/identity_test_support.h"
#include "identity/identity_values.h"

namespace {

using namespace modelinfo::test;
using modelinfo::identity_removal;

const registry_value stored_text{REG_SZ, utf16_bytes(u"ABC") + std::string(2, '\0')};

void store_every_value() {
  for (const modelinfo::identity_value& value : modelinfo::identity_values) store_identity_value(value.id, stored_text);
}

// The removal, checked to have closed the key it opened (the host counts them).
identity_removal remove_value(std::int32_t id) {
  identity_removal result = modelinfo::remove_identity_value(modelinfo::identity_value_of(id));
  if (host_layer) {
    EXPECT_EQ(hostwin::test::live_key_handles(), 0u) << "the removal left its key handle open";
  }
  return result;
}

class identity_removal_of_each_value : public registry_test, public testing::WithParamInterface<std::int32_t> {};

TEST_P(identity_removal_of_each_value, removes_that_value_and_keeps_the_others) {
  store_every_value();
  identity_removal result = remove_value(GetParam());
  EXPECT_TRUE(result.removed()) << result.status;
  EXPECT_EQ(result.status, ERROR_SUCCESS);
  for (const modelinfo::identity_value& value : modelinfo::identity_values) {
    if (value.id == GetParam()) {
      EXPECT_EQ(stored_identity_value(value.id), std::nullopt) << value.name;
    } else {
      EXPECT_EQ(stored_identity_value(value.id), stored_text) << value.name;
    }
  }
  EXPECT_TRUE(key_exists(identity_key));
}

TEST_P(identity_removal_of_each_value, a_value_that_is_not_there_is_removed_already) {
  store_every_value();
  ASSERT_TRUE(remove_value(GetParam()).removed());
  identity_removal again = remove_value(GetParam());
  EXPECT_TRUE(again.removed()) << again.status;
  EXPECT_EQ(again.status, ERROR_SUCCESS);
}

TEST_P(identity_removal_of_each_value, a_store_without_the_key_is_removed_already_and_gains_no_key) {
  identity_removal result = remove_value(GetParam());
  EXPECT_TRUE(result.removed()) << result.status;
  EXPECT_FALSE(key_exists(identity_key));
}

INSTANTIATE_TEST_SUITE_P(values, identity_removal_of_each_value,
                         testing::Values(MODELINFO_SYSTEM_CONFIGURATION, MODELINFO_MODEL_NAME, MODELINFO_SERIAL_NUMBER),
                         [](const testing::TestParamInfo<std::int32_t>& param) {
                           return std::string(modelinfo::identity_value_of(param.param).name);
                         });

TEST_F(registry_test, identity_removal_from_a_store_that_refuses_writes_fails_at_the_key_and_keeps_the_value) {
  MODELINFO_REQUIRE_HOST_LAYER("Wine runs every program with the right to write HKEY_LOCAL_MACHINE");
  store_identity_value(MODELINFO_SERIAL_NUMBER, stored_text);
  hostwin::test::refuse_registry_writes(true);
  identity_removal result = remove_value(MODELINFO_SERIAL_NUMBER);
  hostwin::test::refuse_registry_writes(false);
  EXPECT_FALSE(result.removed());
  EXPECT_EQ(result.status, ERROR_ACCESS_DENIED);
  EXPECT_EQ(result.failed_step, identity_removal::step::open_key);
  EXPECT_EQ(stored_identity_value(MODELINFO_SERIAL_NUMBER), stored_text);
}

}  // namespace
