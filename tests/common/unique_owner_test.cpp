// The one owner of src/common: each resource given back exactly once, on
// every way it can leave an owner, and the key helpers that leave nothing to
// close when an open fails.
#include "common/unique_owner.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/unique_hkey.h"

namespace modelinfo {
namespace {

// A handle is a positive number; the policy records each one given back.
std::vector<int> given_back;

struct counted_policy {
  using value_type = int;
  static value_type empty() noexcept { return 0; }
  static bool is_empty(const value_type& value) noexcept { return value == 0; }
  static void release(value_type& value) noexcept { given_back.push_back(value); }
};
using counted = unique_owner<counted_policy>;

class owner : public testing::Test {
 protected:
  void SetUp() override { given_back.clear(); }
};

TEST_F(owner, destruction_gives_the_value_back_once) {
  { counted held(7); }
  EXPECT_EQ(given_back, std::vector<int>{7});
}

TEST_F(owner, put_gives_back_what_was_held_before_handing_out_its_slot) {
  counted held(1);
  *held.put() = 2;
  EXPECT_EQ(given_back, std::vector<int>{1});
  EXPECT_EQ(held.get(), 2);
}

TEST_F(owner, move_assignment_gives_back_the_target_and_empties_the_source) {
  counted target(1);
  counted source(2);
  target = std::move(source);
  EXPECT_EQ(given_back, std::vector<int>{1});
  EXPECT_EQ(target.get(), 2);
  EXPECT_FALSE(source);  // NOLINT(bugprone-use-after-move): a moved-from owner holds nothing
}

TEST_F(owner, self_move_keeps_the_value) {
  counted held(3);
  counted& same = held;
  held = std::move(same);
  EXPECT_TRUE(given_back.empty());
  EXPECT_EQ(held.get(), 3);
}

TEST_F(owner, release_gives_the_value_up_without_giving_it_back) {
  counted held(4);
  EXPECT_EQ(held.release(), 4);
  EXPECT_FALSE(held);
  held.reset();
  EXPECT_TRUE(given_back.empty());
}

TEST_F(owner, empty_owner_gives_nothing_back) {
  { counted held; }
  EXPECT_TRUE(given_back.empty());
}

TEST(key_helpers, failed_open_gives_an_empty_owner_and_the_registry_answer) {
  LONG status = ERROR_SUCCESS;
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, WIDE("SOFTWARE\\modelinfo-owner-test\\no such key"),
                             KEY_QUERY_VALUE | KEY_WOW64_64KEY, &status);
  EXPECT_FALSE(key);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST(key_helpers, created_key_opens_and_an_owned_root_stays_open) {
  const WCHAR* path = WIDE("SOFTWARE\\modelinfo-owner-test");
  {
    // An empty path hands the root itself back; its owner must not close it.
    unique_hkey root = open_key(HKEY_LOCAL_MACHINE, WIDE(""), KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    ASSERT_TRUE(root);
  }
  LONG status = ERROR_FILE_NOT_FOUND;
  EXPECT_TRUE(create_key(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &status));
  EXPECT_EQ(status, ERROR_SUCCESS);
  unique_hkey opened = open_key(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &status);
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_TRUE(opened);
  opened.reset();
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
}

}  // namespace
}  // namespace modelinfo
