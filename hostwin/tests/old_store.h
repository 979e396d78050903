// Stores as release 0.1.0 left them, for the tests of their import: SQLite
// in WAL mode with the store's application id, keys as rows of their own
// name (layout 1) or of their whole path (layout 0), and one REG_SZ value in
// the deepest key, in the file or in the write-ahead log alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sqlite3.h>

namespace hostwin::test {

// Bytes as an SQL blob literal, X'...'.
inline std::string sql_blob(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "X'";
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text + "'";
}

inline std::string sql_blob(const std::u16string& text) {
  return sql_blob(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

inline std::u16string ascii_upper(std::u16string text) {
  for (char16_t& unit : text)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return text;
}

struct old_store {
  int layout = 1;
  std::vector<std::u16string> keys;  // the path, one name a level, as created
  std::u16string value_name;
  std::string value_bytes;
  bool in_log = false;  // the value in the write-ahead log alone
};

// Writes the store at `path` (and `path`-wal for `in_log`); false when
// SQLite or a copy failed.
inline bool write_old_store(const std::string& path, const old_store& store) {
  namespace fs = std::filesystem;
  std::string made = path + ".making";
  sqlite3* db = nullptr;
  if (sqlite3_open(made.c_str(), &db) != SQLITE_OK) return false;
  std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA application_id=1296650823;";
  sql += store.layout == 1 ? "CREATE TABLE tree(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, depth INTEGER NOT "
                             "NULL, folded BLOB NOT NULL, name BLOB NOT NULL, UNIQUE(parent, folded));"
                             "INSERT INTO tree VALUES(0, -1, 0, X'', X'');"
                           : "CREATE TABLE keys(id INTEGER PRIMARY KEY, folded BLOB NOT NULL UNIQUE, path BLOB NOT "
                             "NULL); INSERT INTO keys VALUES(0, X'', X'');";
  std::u16string path_so_far;
  int parent = 0;
  int id = 0;
  for (std::size_t level = 0; level < store.keys.size(); ++level) {
    id = level < 2 ? 4 + static_cast<int>(level) : 7 + static_cast<int>(level);  // ids with gaps, as 0.1.0 left them
    const std::u16string& name = store.keys[level];
    path_so_far += (level == 0 ? u"" : u"\\") + name;
    if (store.layout == 1)
      sql += "INSERT INTO tree VALUES(" + std::to_string(id) + ", " + std::to_string(parent) + ", " +
             std::to_string(level + 1) + ", " + sql_blob(ascii_upper(name)) + ", " + sql_blob(name) + ");";
    else
      sql += "INSERT INTO keys VALUES(" + std::to_string(id) + ", " + sql_blob(ascii_upper(path_so_far)) + ", " +
             sql_blob(path_so_far) + ");";
    parent = id;
  }
  if (store.layout == 1) sql += "PRAGMA user_version=1;";
  sql += "CREATE TABLE vals(key INTEGER NOT NULL, folded BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,"
         " data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;";
  // The schema and the application id in the file itself, as 0.1.0 made them.
  bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
  std::string value = "INSERT INTO vals VALUES(" + std::to_string(id) + ", " + sql_blob(ascii_upper(store.value_name)) +
                      ", " + sql_blob(store.value_name) + ", 1, " + sql_blob(store.value_bytes) + ");";
  done = done && sqlite3_exec(db, value.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  std::error_code failed;
  if (done && !store.in_log) {
    done = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    db = nullptr;
    if (done) fs::rename(made, path, failed);  // closed cleanly: no log, no index beside it
  } else if (done) {
    // Copied while the connection holds them: the value is in the log alone.
    fs::copy_file(made, path, failed);
    if (!failed) fs::copy_file(made + "-wal", path + "-wal", failed);
  }
  if (db != nullptr) sqlite3_close(db);
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(made + suffix, ignored);
  return done && !failed;
}

}  // namespace hostwin::test
