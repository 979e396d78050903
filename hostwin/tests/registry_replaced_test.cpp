// The store's file replaced as administrators replace it, under processes
// that keep it open: the folder swapped for a copy, a link to the folder
// pointed elsewhere, a backup copied in place. The path decides what every
// read reads and what every write builds on; a link in the store's own
// place is never replaced by a file.
#include "registry_test_support.h"

namespace hostwin_registry_tests {
namespace {

DWORD dword_of(const std::optional<std::string>& bytes) {
  DWORD value = 0;
  if (bytes && bytes->size() == sizeof value) std::memcpy(&value, bytes->data(), sizeof value);
  return value;
}

std::string dword_bytes(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// How the store's path comes to name another file: a shell command run in
// the test's folder, where the store's folder is `cur` (itself, or a link to
// `a`).
struct replacement_case {
  const char* name;
  bool folder_is_a_link;
  const char* replace;
};

const replacement_case replacement_cases[] = {
    {"folder_swapped_for_a_copy", false, "cp -a cur next && mv cur old && mv next cur"},
    {"link_to_the_folder_pointed_at_a_copy", true, "cp -a a b && ln -s b cur.new && mv -T cur.new cur"},
};

void PrintTo(const replacement_case& row, std::ostream* out) { *out << row.name; }
using registry_path_replaced = registry_table<replacement_case>;

// This process reads and keeps the store; the path then names a copy;
// another process writes the copy. This process reads what the other wrote,
// and its own write keeps the other's.
TEST_P(registry_path_replaced, is_seen_at_the_next_read_and_write) {
  const replacement_case& row = GetParam();
  fs::path cur = folder_ / "cur";
  if (row.folder_is_a_link) {
    fs::create_directory(folder_ / "a");
    fs::create_directory_symlink("a", cur);
  } else {
    fs::create_directory(cur);
  }
  use_store(cur / "registry");
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Serial", REG_DWORD, dword_bytes(1));
  }
  ASSERT_EQ(dword_of(get(concurrency, u"Serial")), 1u);
  ASSERT_EQ(run_script("cd '" + folder_.string() + "' && " + row.replace, false), 0) << row.name;
  ASSERT_EQ(exit_status(spawn_writer({"set", "Serial", "2"})), 0) << row.name;
  EXPECT_EQ(dword_of(get(concurrency, u"Serial")), 2u) << row.name << ": the old file is still read";
  ASSERT_EQ(exit_status(spawn_writer({"set", "Theirs", "3"})), 0) << row.name;
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Mine", REG_DWORD, dword_bytes(4));
  }
  hostwin::test::reopen_registry();
  EXPECT_EQ(dword_of(get(concurrency, u"Theirs")), 3u) << row.name << ": another process's commit was lost";
  EXPECT_EQ(dword_of(get(concurrency, u"Mine")), 4u) << row.name;
  EXPECT_EQ(dword_of(get(concurrency, u"Serial")), 2u) << row.name;
}

INSTANTIATE_TEST_SUITE_P(ways, registry_path_replaced, testing::ValuesIn(replacement_cases), row_name());

// A store path that is a link: read through, never written through (the
// writers' lock lies beside the path, so writers through the link and
// through its target would not take turns), and the link is never replaced
// by a file, so that readers of either path read one store.
TEST_F(registry, store_path_that_is_a_link_is_read_and_refused_for_writing_by_name) {
  fs::path data = folder_ / "data";
  fs::create_directory(data);
  use_store(data / "registry");
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Serial", REG_DWORD, dword_bytes(1));
  }
  const std::string before = file_bytes(data / "registry");
  fs::path link = folder_ / "link-to-the-store";
  fs::create_symlink(data / "registry", link);
  use_store(link);
  EXPECT_EQ(dword_of(get(concurrency, u"Serial")), 1u);
  key_holder key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, concurrency, 0, KEY_QUERY_VALUE, key.out()), ERROR_SUCCESS);
  DWORD two = 2;
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"Serial", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(exit_status(spawn_writer({"set", "Serial", "2"})), 3) << "another process wrote through the link";
  EXPECT_EQ(hostwin::last_store_failure().file, link.string());
  EXPECT_NE(hostwin::last_store_failure().reason.find("link the store's folder instead"), std::string::npos)
      << hostwin::last_store_failure().reason;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link was replaced by a file";
  EXPECT_EQ(file_bytes(data / "registry"), before);
  EXPECT_EQ(dword_of(get(concurrency, u"Serial")), 1u);
}

// A backup copied in place (cp truncates the store, then writes it) again
// and again, while services identify in a loop: one that may write (and, as
// the library, stores an identity anew when the read fails) and one that
// may not. No read fails or reads another identity, and the store ends as
// the backup: its identity and its 30 other keys.
TEST_F(registry, backup_copied_in_place_under_identification_is_read_whole_and_never_replaced) {
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Name", REG_SZ, utf16_bytes(u"BACKUP"));
    for (int i = 0; i < 30; ++i) {
      key_holder other;
      std::string path = "SOFTWARE\\ORVA\\Kept\\K" + std::to_string(i);
      create(std::u16string(path.begin(), path.end()).c_str(), other);
    }
  }
  fs::copy_file(store_, folder_ / "backup");
  ::chmod(store_.c_str(), 0644);
  bool another_user = may_run_as_another_user(folder_);
  int may_write = -1;
  int may_not_write = -1;
  pid_t writer = spawn_writer({"identify", "Name", "BACKUP", "3"}, &may_write);
  if (!another_user) ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
  pid_t reader = spawn_writer({"identify", "Name", "BACKUP", "3"}, &may_not_write, nullptr,
                              another_user ? as_nobody : std::vector<std::string>{});
  ::unsetenv("MODELINFO_REGISTRY_READONLY");
  ASSERT_GT(writer, 0);
  ASSERT_GT(reader, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(run_script("cd '" + folder_.string() + "' && for i in $(seq 60); do cp backup '" + store_.string() +
                           "'; sleep 0.02; done",
                       false),
            0);
  for (auto [pid, output, who] : {std::tuple{writer, may_write, "the reader that may write"},
                                  std::tuple{reader, may_not_write, "the reader that may not write"}}) {
    std::string said = read_all(output);
    EXPECT_EQ(exit_status(pid), 0) << who;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << who << " said:\n" << said;
    EXPECT_EQ(said.rfind("reads ", 0), 0u) << who << " said:\n" << said;
  }
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(concurrency, u"Name"), utf16_bytes(u"BACKUP"));
  for (int i = 0; i < 30; ++i) {
    std::string path = "SOFTWARE\\ORVA\\Kept\\K" + std::to_string(i);
    key_holder other;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::u16string(path.begin(), path.end()).c_str(), 0, KEY_READ,
                            other.out()),
              ERROR_SUCCESS)
        << path;
  }
}

}  // namespace
}  // namespace hostwin_registry_tests
