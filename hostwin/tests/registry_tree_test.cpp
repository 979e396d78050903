// The store's own interface, compiled into the test: a whole tree replacing
// the store in one commit, as a restore does it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "registry_store.h"

namespace hostwin::registry {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A tree as a restore builds it: ids of its own, from 1.
class tree_builder {
 public:
  key_id add(key_id parent, const std::u16string& name) {
    key_id id = tree.next_id++;
    key_node key;
    key.parent = parent;
    key.depth = tree.keys.at(parent).depth + 1;
    key.name = name;
    tree.keys.emplace(id, std::move(key));
    tree.keys.at(parent).children.emplace(fold(name), id);
    return id;
  }
  void value(key_id key, const std::u16string& name, DWORD type, std::string bytes) {
    tree.keys.at(key).values.emplace(fold(name), named_value{name, {type, std::move(bytes)}});
  }
  key_tree tree;
};

class store_tree : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hostwin-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    store_ = folder_ / "registry";
    ::setenv("MODELINFO_REGISTRY", store_.c_str(), 1);
    reopen();
  }
  void TearDown() override {
    set_refuse_writes(false);
    reopen();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // SOFTWARE\Old with Kept = "old", as the store held before the restore.
  static key_id write_old_store() {
    key_id key = root_id;
    bool created = false;
    EXPECT_EQ(create_key(root_id, {u"SOFTWARE", u"Old"}, key, created), ERROR_SUCCESS);
    EXPECT_EQ(write_value(key, u"Kept", REG_SZ, reinterpret_cast<const BYTE*>("old"), 3), ERROR_SUCCESS);
    return key;
  }

  // SOFTWARE\Restored\Deeper with Name = "new" (REG_SZ) and Count (REG_DWORD).
  static key_tree restored_tree() {
    tree_builder made;
    key_id software = made.add(root_id, u"SOFTWARE");
    key_id restored = made.add(software, u"Restored");
    key_id deeper = made.add(restored, u"Deeper");
    made.value(deeper, u"Name", REG_SZ, "new");
    made.value(deeper, u"Count", REG_DWORD, std::string("\x07\0\0\0", 4));
    return made.tree;
  }

  static std::optional<std::string> value_of(const key_parts& path, const std::u16string& name) {
    key_ref key;
    if (open_key(path, key) != ERROR_SUCCESS) return std::nullopt;
    value_view view;
    if (read_value(key, name, view) != ERROR_SUCCESS) return std::nullopt;
    return view.value->bytes;
  }

  fs::path folder_;
  fs::path store_;
};

TEST_F(store_tree, replaces_the_whole_store_in_one_commit_that_a_new_reader_reads) {
  key_id old_key = write_old_store();
  ASSERT_EQ(replace_tree(restored_tree()), ERROR_SUCCESS);
  // What this process and a process reading the file anew see.
  for (bool reread : {false, true}) {
    if (reread) reopen();
    EXPECT_EQ(value_of({u"SOFTWARE", u"Restored", u"Deeper"}, u"Name"), "new") << reread;
    EXPECT_EQ(value_of({u"software", u"RESTORED", u"deeper"}, u"count"), std::string("\x07\0\0\0", 4)) << reread;
    EXPECT_EQ(value_of({u"SOFTWARE", u"Old"}, u"Kept"), std::nullopt) << reread;
    EXPECT_EQ(stored_key_path({u"software", u"restored", u"DEEPER"}), u"SOFTWARE\\Restored\\Deeper") << reread;
    // A handle on a key of the old store names no key of the new one.
    value_view view;
    EXPECT_EQ(read_value(key_ref{old_key, 0, nullptr}, u"Kept", view), ERROR_KEY_DELETED) << reread;
  }
  // SOFTWARE kept its id; the two keys new to the store took theirs after
  // the old store's, and a key made next goes on from them: new to every handle.
  key_id made = root_id;
  bool created = false;
  ASSERT_EQ(create_key(root_id, {u"SOFTWARE", u"After"}, made, created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  EXPECT_GT(made, old_key + 2);
  reopen();
  EXPECT_EQ(value_of({u"SOFTWARE", u"Restored", u"Deeper"}, u"Name"), "new");
  EXPECT_EQ(stored_key_path({u"SOFTWARE", u"After"}), u"SOFTWARE\\After");
}

TEST_F(store_tree, keeps_the_mode_of_the_store_it_replaces) {
  write_old_store();
  ASSERT_EQ(::chmod(store_.c_str(), 0640), 0);
  ASSERT_EQ(replace_tree(restored_tree()), ERROR_SUCCESS);
  struct stat info {};
  ASSERT_EQ(::stat(store_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(fs::exists(store_.string() + ".new"));
}

TEST_F(store_tree, makes_a_store_where_there_was_none) {
  ASSERT_EQ(replace_tree(restored_tree()), ERROR_SUCCESS);
  reopen();
  EXPECT_EQ(value_of({u"SOFTWARE", u"Restored", u"Deeper"}, u"Name"), "new");
}

// A store whose ids have reached their bound (its header says so, checksum
// and all): a key made anew is refused, and the file stays one that reads.
TEST_F(store_tree, key_beyond_the_ids_bound_is_refused_and_the_store_still_reads) {
  key_tree full = restored_tree();
  full.next_id = max_next_id;
  std::ofstream(store_, std::ios::binary) << serialize(full);
  reopen();
  const std::string before = file_bytes(store_);
  key_id made = root_id;
  bool created = false;
  EXPECT_EQ(create_key(root_id, {u"SOFTWARE", u"New"}, made, created), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(created);
  EXPECT_EQ(file_bytes(store_), before);
  reopen();
  EXPECT_EQ(value_of({u"SOFTWARE", u"Restored", u"Deeper"}, u"Name"), "new");
  // One id short of the bound, the last key is made and the store reads back.
  full.next_id = max_next_id - 1;
  std::ofstream(store_, std::ios::binary | std::ios::trunc) << serialize(full);
  reopen();
  ASSERT_EQ(create_key(root_id, {u"SOFTWARE", u"Last"}, made, created), ERROR_SUCCESS);
  reopen();
  EXPECT_EQ(stored_key_path({u"SOFTWARE", u"Last"}), u"SOFTWARE\\Last");
}

struct bad_tree_case {
  const char* name;
  key_tree (*make)();
};

void PrintTo(const bad_tree_case& row, std::ostream* out) { *out << row.name; }

class store_bad_tree : public store_tree, public testing::WithParamInterface<bad_tree_case> {};

const bad_tree_case bad_trees[] = {
    {"name_with_a_backslash",
     [] {
       tree_builder made;
       made.add(root_id, u"A\\B");
       return made.tree;
     }},
    {"empty_name",
     [] {
       tree_builder made;
       made.add(root_id, u"");
       return made.tree;
     }},
    {"name_too_long",
     [] {
       tree_builder made;
       made.add(root_id, std::u16string(max_key_name + 1, u'k'));
       return made.tree;
     }},
    {"value_name_too_long",
     [] {
       tree_builder made;
       made.value(made.add(root_id, u"K"), std::u16string(max_value_name + 1, u'v'), REG_SZ, "x");
       return made.tree;
     }},
    {"child_that_is_missing",
     [] {
       tree_builder made;
       made.tree.keys.at(made.add(root_id, u"K")).children.emplace(u"GONE", 99);
       return made.tree;
     }},
    {"child_met_twice",
     [] {
       tree_builder made;
       key_id key = made.add(root_id, u"K");
       made.tree.keys.at(key).children.emplace(u"LOOP", root_id);
       return made.tree;
     }},
    {"one_name_twice",
     [] {
       tree_builder made;
       made.add(root_id, u"A");
       made.add(root_id, u"B");
       // Names that fold alike under one key.
       made.tree.keys.at(1).name = u"Twice";
       made.tree.keys.at(2).name = u"TWICE";
       return made.tree;
     }},
    {"deeper_than_a_store_holds",
     [] {
       tree_builder made;
       key_id key = root_id;
       for (std::size_t depth = 0; depth <= max_depth; ++depth) key = made.add(key, u"D");
       return made.tree;
     }},
    {"no_root",
     [] {
       key_tree tree;
       tree.keys.clear();
       return tree;
     }},
};

TEST_P(store_bad_tree, is_refused_and_the_store_is_left_as_it_was) {
  write_old_store();
  std::string before = file_bytes(store_);
  EXPECT_EQ(replace_tree(GetParam().make()), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(file_bytes(store_), before);
  EXPECT_FALSE(fs::exists(store_.string() + ".new"));
  EXPECT_EQ(value_of({u"SOFTWARE", u"Old"}, u"Kept"), "old");
}

INSTANTIATE_TEST_SUITE_P(trees, store_bad_tree, testing::ValuesIn(bad_trees),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(store_tree, refused_like_every_write_where_the_store_may_not_be_written) {
  write_old_store();
  std::string before = file_bytes(store_);
  set_refuse_writes(true);
  EXPECT_EQ(replace_tree(restored_tree()), ERROR_ACCESS_DENIED);
  set_refuse_writes(false);
  EXPECT_EQ(file_bytes(store_), before);
  // A file that is no store is never replaced, by this write as by any.
  std::ofstream(store_, std::ios::binary | std::ios::trunc) << "a user's notes, not a store";
  reopen();
  EXPECT_NE(replace_tree(restored_tree()), ERROR_SUCCESS);
  EXPECT_EQ(file_bytes(store_), "a user's notes, not a store");
}

}  // namespace
}  // namespace hostwin::registry
