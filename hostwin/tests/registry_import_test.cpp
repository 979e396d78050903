// The stores of release 0.1.0 and of the first layout (keys as rows of their
// whole path): read as they stand by a process that may not write, imported
// whole by one that may, the old file kept beside the new one.
#include "registry_test_support.h"

#include "old_store.h"

namespace hostwin_registry_tests {
namespace {

// A store made when each key row held its whole path is read on: its keys,
// the case they were made with and their values stay, and new keys go
// below them.
TEST_F(registry, store_of_whole_paths_is_read_on) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE keys(id INTEGER PRIMARY KEY, folded BLOB NOT NULL UNIQUE, path BLOB NOT NULL);"
                         "CREATE TABLE vals(key INTEGER NOT NULL, folded BLOB NOT NULL, name BLOB NOT NULL,"
                         " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
                         "PRAGMA application_id=1296650823;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto insert = [db](const char* sql, std::int64_t id, const std::string& first, const std::string& second) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_int64(statement, 1, id);
    sqlite3_bind_blob(statement, 2, first.data(), static_cast<int>(first.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 3, second.data(), static_cast<int>(second.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  };
  const char* key_sql = "INSERT INTO keys VALUES(?1, ?2, ?3)";
  insert(key_sql, 0, "", "");
  insert(key_sql, 7, utf16_bytes(u"SOFTWARE"), utf16_bytes(u"Software"));
  insert(key_sql, 3, utf16_bytes(u"SOFTWARE\\ORVA"), utf16_bytes(u"Software\\Orva"));
  insert(key_sql, 9, utf16_bytes(u"SOFTWAREX"), utf16_bytes(u"SoftwareX"));
  const char* value_sql = "INSERT INTO vals VALUES(?1, ?2, ?3, 1, X'610062006300')";
  insert(value_sql, 3, utf16_bytes(u"NAME"), utf16_bytes(u"Name"));
  insert(value_sql, 0, utf16_bytes(u"ROOT"), utf16_bytes(u"Root"));
  sqlite3_close(db);
  hostwin::test::reopen_registry();

  EXPECT_EQ(get(u"software\\orva", u"NAME"), abc);
  EXPECT_EQ(get(u"", u"Root"), abc);
  EXPECT_EQ(hostwin::test::stored_key_path(u"SOFTWARE\\ORVA"), u"Software\\Orva");
  EXPECT_EQ(hostwin::test::stored_key_path(u"softwarex"), u"SoftwareX");
  EXPECT_EQ(hostwin::test::stored_value_name(u"SOFTWARE\\ORVA", u"name"), u"Name");
  key_holder below;
  create(u"SOFTWARE\\ORVA\\New", below);
  set(below.get(), u"Value", REG_SZ, abc);
  EXPECT_EQ(hostwin::test::stored_key_path(u"software\\orva\\new"), u"Software\\Orva\\New");
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE"), ERROR_SUCCESS);
  EXPECT_EQ(get(u"SOFTWARE\\ORVA\\New", u"Value"), std::nullopt);
  EXPECT_EQ(hostwin::test::stored_key_path(u"SOFTWAREX"), u"SoftwareX");
}

// A store as release 0.1.0 left it, holding Software\Orva\Concurrency with
// "Shared" = "old" (in the write-ahead log alone with `in_log`).
void make_sqlite_store(const fs::path& path, int layout, bool in_log) {
  hostwin::test::old_store store;
  store.layout = layout;
  store.keys = {u"Software", u"Orva", u"Concurrency"};
  store.value_name = u"Shared";
  store.value_bytes = utf16_bytes(u"old") + nul2;
  store.in_log = in_log;
  ASSERT_TRUE(hostwin::test::write_old_store(path.string(), store));
}

struct sqlite_store_case {
  const char* name;
  int layout;
  bool in_log;
};

const sqlite_store_case sqlite_store_cases[] = {
    {"rows_of_their_own_name", 1, false},
    {"rows_of_their_own_name_with_the_value_in_the_log", 1, true},
    {"rows_of_their_whole_path", 0, false},
    {"rows_of_their_whole_path_with_the_value_in_the_log", 0, true},
};

void PrintTo(const sqlite_store_case& row, std::ostream* out) { *out << row.name; }
using registry_sqlite_store = registry_table<sqlite_store_case>;

// A (a 0.1.0 store read by a process that may not write) and B (without its
// log and index, in a folder where a reader may make none): read as it
// stands, nothing made beside it; then imported whole by a process that may
// write, the old file kept beside the new one.
TEST_P(registry_sqlite_store, is_read_as_it_stands_then_imported_and_kept) {
  const sqlite_store_case& row = GetParam();
  make_sqlite_store(store_, row.layout, row.in_log);
  std::string old_bytes = file_bytes(store_);
  auto before = folder_contents(folder_);
  const std::string old_value = utf16_bytes(u"old") + nul2;

  ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(concurrency, u"Shared"), old_value) << row.name;
  EXPECT_EQ(hostwin::test::stored_key_path(u"SOFTWARE\\ORVA\\CONCURRENCY"), u"Software\\Orva\\Concurrency") << row.name;
  ::unsetenv("MODELINFO_REGISTRY_READONLY");
  if (may_run_as_another_user(folder_)) {
    EXPECT_EQ(run_reader({"read", "Shared"}, true), "query 0 old\nwrite 5\n") << row.name;
  }
  EXPECT_EQ(folder_contents(folder_), before) << row.name << ": a reader made or changed a file";

  // The first process that may write imports it, though it only reads.
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(concurrency, u"Shared"), old_value) << row.name;
  EXPECT_EQ(file_bytes(store_).substr(0, 6), "\x89MIREG") << row.name;
  fs::path kept = store_.string() + ".0.1.0.sqlite";
  EXPECT_EQ(file_bytes(kept), old_bytes) << row.name << ": the old store is not kept as it was";
  EXPECT_EQ(fs::exists(kept.string() + "-wal"), row.in_log) << row.name;
  EXPECT_FALSE(fs::exists(store_.string() + "-wal")) << row.name;
  EXPECT_FALSE(fs::exists(store_.string() + "-shm")) << row.name;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(kept.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM vals", -1, &count, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1) << row.name << ": the kept store lost its value";
  sqlite3_finalize(count);
  sqlite3_close(db);

  // What was imported is the store from now on, read by every reader.
  hostwin::test::reopen_registry();
  EXPECT_EQ(hostwin::test::stored_key_path(u"software\\orva\\concurrency"), u"Software\\Orva\\Concurrency") << row.name;
  EXPECT_EQ(get(concurrency, u"Shared"), old_value) << row.name;
  if (may_run_as_another_user(folder_)) {
    EXPECT_EQ(run_reader({"read", "Shared"}, true), "query 0 old\nwrite 5\n") << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(layouts, registry_sqlite_store, testing::ValuesIn(sqlite_store_cases), row_name());

// A read never waits for the writers' turn: a 0.1.0 store that waits for its
// import is read as it stands while another writer has the turn, and
// imported by the first read after.
TEST_F(registry, read_never_waits_for_a_writer_in_its_turn) {
  make_sqlite_store(store_, 1, true);
  fs::path lock = store_.string() + ".lock";
  { std::ofstream(lock) << ""; }
  fs::permissions(lock, fs::perms(0600), fs::perm_options::replace);
  hostwin::test::set_registry_lock_wait(600000);
  hostwin::test::reopen_registry();
  {
    lock_holder writer(lock, "write", false);
    ASSERT_EQ(writer.said(), "held\n");
    std::optional<std::string> read;
    std::atomic<bool> finished{false};
    std::thread reader([&] {
      read = get(concurrency, u"Shared");
      finished.store(true);
    });
    // Waiting on the turn would take ten minutes; the read takes milliseconds.
    for (int waited = 0; waited < 5000 && !finished.load(); waited += 10) ::usleep(10000);
    if (!finished.load()) ::kill(writer.pid(), SIGKILL);  // let a waiting read end, and fail
    reader.join();
    EXPECT_EQ(read, utf16_bytes(u"old") + nul2);
    EXPECT_EQ(file_bytes(store_).substr(0, 6), "SQLite");
  }
  hostwin::test::set_registry_lock_wait(10000);
  EXPECT_EQ(get(concurrency, u"Shared"), utf16_bytes(u"old") + nul2);
  EXPECT_EQ(file_bytes(store_).substr(0, 6), "\x89MIREG");
}

}  // namespace
}  // namespace hostwin_registry_tests
