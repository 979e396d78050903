#include "registry_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <locale.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <wctype.h>

namespace hostwin::registry {
namespace {

constexpr const char* default_store = "/var/lib/modelinfo/registry.db";
constexpr const char* default_folder = "/var/lib/modelinfo";
// Marks a database as a registry store, so that a database of someone else's
// that MODELINFO_REGISTRY names by mistake is refused, never altered.
constexpr int application_id = 0x4D495247;  // "MIRG"
constexpr int busy_timeout_ms = 10000;

const char* const schema_sql =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, folded BLOB NOT NULL UNIQUE, path BLOB NOT NULL);"
    "CREATE TABLE vals(key INTEGER NOT NULL, folded BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "INSERT INTO keys(id, folded, path) VALUES(0, X'', X'');";

LONG error_of(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:  // a missing table or column: not our schema
      return ERROR_BADDB;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:  // I/O errors, a full disk, a lock held past the busy timeout
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// Names and paths as blobs: UTF-16 little-endian bytes, so that byte order
// and unit order agree for the prefix ranges of subtrees.
std::string blob_of(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::u16string text_of(const void* data, int size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::u16string text;
  text.reserve(static_cast<std::size_t>(size) / 2);
  for (int i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

struct statement_finalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using unique_statement = std::unique_ptr<sqlite3_stmt, statement_finalizer>;

// One use of a cached statement: bindings and cursor cleared on every path.
class statement_use {
 public:
  explicit statement_use(sqlite3_stmt* statement) : statement_(statement) {}
  ~statement_use() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  statement_use(const statement_use&) = delete;
  statement_use& operator=(const statement_use&) = delete;

  // Copied: callers bind temporaries.
  void bind(int index, const std::string& blob) {
    sqlite3_bind_blob(statement_, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, std::int64_t number) { sqlite3_bind_int64(statement_, index, number); }
  void bind_bytes(int index, const BYTE* data, DWORD size) {
    if (size == 0)
      sqlite3_bind_zeroblob(statement_, index, 0);  // a null pointer would bind NULL
    else
      sqlite3_bind_blob(statement_, index, data, static_cast<int>(size), SQLITE_STATIC);
  }
  int step() { return sqlite3_step(statement_); }
  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::string bytes(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  std::u16string text(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    return text_of(data, sqlite3_column_bytes(statement_, column));
  }

 private:
  sqlite3_stmt* statement_;
};

class store {
 public:
  ~store() { close(); }

  std::mutex lock;
  std::atomic<bool> refuse_writes{false};

  // Opens the database unless it is open. A failed open is tried again on the
  // next call, so a store that appears later is found.
  LONG open() {
    if (db_ != nullptr) return ERROR_SUCCESS;
    const char* named = std::getenv("MODELINFO_REGISTRY");
    std::string path = named != nullptr && *named != '\0' ? named : default_store;
    if (path == default_store) ::mkdir(default_folder, 0755);  // only the default folder is made
    const char* readonly = std::getenv("MODELINFO_REGISTRY_READONLY");
    bool read_only = readonly != nullptr && std::strcmp(readonly, "1") == 0;

    sqlite3* db = nullptr;
    int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK && !read_only) {
      // A folder this process may not write still lets it read a store there.
      sqlite3_close(db);
      db = nullptr;
      rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      return error_of(rc);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    writable_ = !read_only && sqlite3_db_readonly(db_, "main") == 0;
    LONG status = prepare_schema();
    if (status != ERROR_SUCCESS) {
      close();
      return status;
    }
    if (has_schema_) {
      int wal = 0;
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &raw, nullptr) == SQLITE_OK &&
          sqlite3_step(raw) == SQLITE_ROW)
        wal = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "wal") == 0;
      sqlite3_finalize(raw);
      if (wal) map_wal_index();
    }
    return ERROR_SUCCESS;
  }

  void close() {
    statements_.clear();
    clear_cache();
    shm_ = nullptr;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
    has_schema_ = false;
  }

  // What this process read, kept while the store is unchanged: every commit
  // of any process changes the WAL-index header that SQLite keeps in the
  // shared-memory file, so an unchanged header (both of its copies alike)
  // means no transaction committed since the cached reads. Returns whether
  // the cache may be used for this call.
  bool validate_cache() {
    if (shm_ == nullptr) return false;
    std::array<std::uint32_t, wal_header_words> now;
    for (std::size_t i = 0; i < now.size(); ++i)
      now[i] = __atomic_load_n(reinterpret_cast<const volatile std::uint32_t*>(shm_) + i, __ATOMIC_ACQUIRE);
    // Two copies of 12 words; a header being written has copies that differ.
    bool settled = std::equal(now.begin(), now.begin() + 12, now.begin() + 12) && (now[3] & 0xFF) != 0;
    if (!settled) {
      clear_cache();
      return false;
    }
    if (now != cached_header_) {
      clear_cache();
      cached_header_ = now;
    }
    return true;
  }

  void clear_cache() {
    cached_keys_.clear();
    cached_values_.clear();
    cached_header_.fill(0);
  }

  // Entries of the cache: the result of a lookup, found or not.
  struct key_entry {
    LONG status;
    found_key key;
  };
  struct value_entry {
    LONG status;
    stored_value value;
  };
  static constexpr std::size_t cache_limit = 4096;
  std::unordered_map<std::string, key_entry> cached_keys_;
  std::map<std::pair<key_id, std::string>, value_entry> cached_values_;

  bool has_schema() const { return has_schema_; }

  LONG check_writable() const {
    return writable_ && !refuse_writes.load() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

  // A statement prepared once per open and reused: the reads that every
  // identity call makes cost no parsing.
  sqlite3_stmt* statement(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second.get();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
      sqlite3_finalize(prepared);
      return nullptr;
    }
    statements_.emplace(sql, unique_statement(prepared));
    return prepared;
  }

  int last_error() const { return db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN; }
  int changes() const { return sqlite3_changes(db_); }
  int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  int pragma_int(const char* sql, int& value) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr);
    unique_statement owned(raw);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) return rc;
    value = sqlite3_column_int(raw, 0);
    return SQLITE_OK;
  }

  LONG prepare_schema() {
    int tables = 0;
    int id = 0;
    int rc = pragma_int("SELECT count(*) FROM sqlite_master", tables);  // reading the header: is it a database?
    if (rc == SQLITE_OK) rc = pragma_int("PRAGMA application_id", id);
    if (rc != SQLITE_OK) return error_of(rc);
    if (tables > 0) {
      if (id != application_id) return ERROR_BADDB;
      has_schema_ = true;
      if (writable_) exec("PRAGMA synchronous=NORMAL");
      return ERROR_SUCCESS;
    }
    if (!writable_) return ERROR_SUCCESS;  // an empty store that this process cannot fill: no keys
    // A new store: WAL (readers never wait for a writer, a killed writer
    // leaves the last commit) and the schema, made once under the write lock.
    rc = exec("PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK) return error_of(rc);
    exec("PRAGMA synchronous=NORMAL");
    rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return error_of(rc);
    rc = pragma_int("SELECT count(*) FROM sqlite_master", tables);
    if (rc == SQLITE_OK && tables == 0) {
      rc = exec(schema_sql);
      if (rc == SQLITE_OK) rc = exec(("PRAGMA application_id=" + std::to_string(application_id)).c_str());
    }
    if (rc == SQLITE_OK) rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
      exec("ROLLBACK");
      return error_of(rc);
    }
    has_schema_ = true;
    return ERROR_SUCCESS;
  }

  // The shared-memory region of SQLite's WAL index, as its VFS maps it for
  // this connection: the first 24 words are the two copies of its header.
  static constexpr std::size_t wal_header_words = 24;
  void map_wal_index() {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
      return;
    int tables = 0;
    if (pragma_int("SELECT count(*) FROM sqlite_master", tables) != SQLITE_OK) return;  // opens the WAL index
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) == SQLITE_OK && region != nullptr)
      shm_ = static_cast<const volatile unsigned char*>(region);
  }

  const volatile unsigned char* shm_ = nullptr;
  std::array<std::uint32_t, wal_header_words> cached_header_{};
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool has_schema_ = false;
  std::unordered_map<const char*, unique_statement> statements_;
};

store& the_store() {
  static store instance;
  return instance;
}

// One write transaction: rolled back unless committed.
class transaction {
 public:
  explicit transaction(store& db) : db_(db) { rc_ = db_.exec("BEGIN IMMEDIATE"); }
  ~transaction() {
    if (rc_ == SQLITE_OK && !committed_) db_.exec("ROLLBACK");
  }
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;
  int begun() const { return rc_; }
  int commit() {
    int rc = db_.exec("COMMIT");
    committed_ = rc == SQLITE_OK;
    return rc;
  }

 private:
  store& db_;
  int rc_;
  bool committed_ = false;
};

locale_t fold_locale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Opens the store and checks that it has keys to look in. `empty` is what a
// store without schema gives.
#define OPEN_OR_RETURN(db, empty)                 \
  do {                                            \
    LONG opened_ = (db).open();                   \
    if (opened_ != ERROR_SUCCESS) return opened_; \
    if (!(db).has_schema()) return (empty);       \
  } while (0)

const char* const select_key_sql = "SELECT id, path FROM keys WHERE folded = ?1";
const char* const select_path_sql = "SELECT path FROM keys WHERE id = ?1";
const char* const insert_key_sql = "INSERT INTO keys(folded, path) VALUES(?1, ?2)";
const char* const select_value_sql = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
const char* const select_value_name_sql = "SELECT name FROM vals WHERE key = ?1 AND folded = ?2";
// The value replaces the old one whole, keeps the case its name was created
// with, and is written only while its key exists: one statement, one
// transaction.
const char* const upsert_value_sql =
    "INSERT INTO vals(key, folded, name, type, data) SELECT ?1, ?2, ?3, ?4, ?5"
    " WHERE EXISTS(SELECT 1 FROM keys WHERE id = ?1)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";

LONG lookup_key_blob(store& db, const std::string& folded, found_key& out) {
  sqlite3_stmt* raw = db.statement(select_key_sql);
  if (raw == nullptr) return error_of(db.last_error());
  statement_use use(raw);
  use.bind(1, folded);
  int rc = use.step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return error_of(rc);
  out.id = use.integer(0);
  out.path = use.text(1);
  return ERROR_SUCCESS;
}

LONG lookup_key(store& db, const std::u16string& folded, found_key& out) {
  return lookup_key_blob(db, blob_of(folded), out);
}

LONG lookup_path(store& db, key_id id, std::u16string& path) {
  sqlite3_stmt* raw = db.statement(select_path_sql);
  if (raw == nullptr) return error_of(db.last_error());
  statement_use use(raw);
  use.bind(1, id);
  int rc = use.step();
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return error_of(rc);
  path = use.text(0);
  return ERROR_SUCCESS;
}

}  // namespace

std::u16string fold(std::u16string_view name) {
  std::u16string folded(name);
  locale_t locale = fold_locale();
  for (char16_t& unit : folded) {
    if (unit >= u'a' && unit <= u'z') {
      unit = static_cast<char16_t>(unit - u'a' + u'A');
    } else if (unit >= 0x80 && (unit < 0xD800 || unit > 0xDFFF) && locale != static_cast<locale_t>(0)) {
      auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(unit), locale));
      if (upper <= 0xFFFF && (upper < 0xD800 || upper > 0xDFFF)) unit = static_cast<char16_t>(upper);
    }
  }
  return folded;
}

LONG find_key(const std::u16string& path, found_key& out) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  if (!db.has_schema()) {
    if (!path.empty()) return ERROR_FILE_NOT_FOUND;
    out = {root_id, u""};
    return ERROR_SUCCESS;
  }
  std::string folded = blob_of(fold(path));
  bool cached = db.validate_cache();
  if (cached) {
    auto hit = db.cached_keys_.find(folded);
    if (hit != db.cached_keys_.end()) {
      if (hit->second.status == ERROR_SUCCESS) out = hit->second.key;
      return hit->second.status;
    }
  }
  found_key key;
  LONG status = lookup_key_blob(db, folded, key);
  if (status == ERROR_SUCCESS) out = key;
  if (cached && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)) {
    if (db.cached_keys_.size() >= store::cache_limit) db.cached_keys_.clear();
    db.cached_keys_.emplace(std::move(folded), store::key_entry{status, std::move(key)});
  }
  return status;
}

LONG key_path(key_id id, std::u16string& path) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  if (!db.has_schema()) {
    path.clear();
    return id == root_id ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }
  return lookup_path(db, id, path);
}

LONG create_key(const std::u16string& path, found_key& out, bool& created) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  created = false;
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  std::u16string folded = fold(path);
  if (db.has_schema()) {
    LONG found = lookup_key(db, folded, out);
    if (found != ERROR_FILE_NOT_FOUND) return found;  // there already, or the store failed
  }
  if (db.check_writable() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  if (!db.has_schema()) return ERROR_BADDB;

  transaction write(db);
  if (write.begun() != SQLITE_OK) return error_of(write.begun());
  // Walk the path from the root: each missing key is made under the case its
  // parent was created with.
  found_key parent{root_id, u""};
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    std::u16string prefix_folded = folded.substr(0, end);
    found_key here;
    LONG status = lookup_key(db, prefix_folded, here);
    if (status == ERROR_FILE_NOT_FOUND) {
      here.path = parent.path.empty() ? path.substr(start, end - start)
                                      : parent.path + u'\\' + path.substr(start, end - start);
      sqlite3_stmt* raw = db.statement(insert_key_sql);
      if (raw == nullptr) return error_of(db.last_error());
      statement_use use(raw);
      use.bind(1, blob_of(prefix_folded));
      use.bind(2, blob_of(here.path));
      int rc = use.step();
      if (rc != SQLITE_DONE) return error_of(rc);
      here.id = sqlite3_last_insert_rowid(sqlite3_db_handle(raw));
      created = end == path.size();
    } else if (status != ERROR_SUCCESS) {
      return status;
    }
    parent = here;
    start = end + 1;
  }
  int rc = write.commit();
  if (rc != SQLITE_OK) {
    created = false;
    return error_of(rc);
  }
  out = parent;
  return ERROR_SUCCESS;
}

namespace {

LONG read_value_uncached(store& db, key_id key, const std::string& folded_name, stored_value& out) {
  {
    sqlite3_stmt* raw = db.statement(select_value_sql);
    if (raw == nullptr) return error_of(db.last_error());
    statement_use use(raw);
    use.bind(1, key);
    use.bind(2, folded_name);
    int rc = use.step();
    if (rc == SQLITE_ROW) {
      out.type = static_cast<DWORD>(use.integer(0));
      out.bytes = use.bytes(1);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return error_of(rc);
  }
  std::u16string ignored;
  LONG status = lookup_path(db, key, ignored);
  return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
}

}  // namespace

LONG read_value(key_id key, const std::u16string& name, stored_value& out) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  OPEN_OR_RETURN(db, key == root_id ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
  std::pair<key_id, std::string> id{key, blob_of(fold(name))};
  bool cached = db.validate_cache();
  if (cached) {
    auto hit = db.cached_values_.find(id);
    if (hit != db.cached_values_.end()) {
      if (hit->second.status == ERROR_SUCCESS) out = hit->second.value;
      return hit->second.status;
    }
  }
  stored_value value;
  LONG status = read_value_uncached(db, key, id.second, value);
  if (status == ERROR_SUCCESS) out = value;
  if (cached && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED)) {
    if (db.cached_values_.size() >= store::cache_limit) db.cached_values_.clear();
    db.cached_values_.emplace(std::move(id), store::value_entry{status, std::move(value)});
  }
  return status;
}

LONG write_value(key_id key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  if (db.check_writable() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  if (!db.has_schema()) return ERROR_BADDB;
  sqlite3_stmt* raw = db.statement(upsert_value_sql);
  if (raw == nullptr) return error_of(db.last_error());
  statement_use use(raw);
  use.bind(1, key);
  use.bind(2, blob_of(fold(name)));
  use.bind(3, blob_of(name));
  use.bind(4, static_cast<std::int64_t>(type));
  use.bind_bytes(5, data, size);
  int rc = use.step();
  if (rc != SQLITE_DONE) return error_of(rc);
  return db.changes() == 0 ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

LONG delete_value(key_id key, const std::u16string& name) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  OPEN_OR_RETURN(db, key == root_id ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
  if (db.check_writable() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  sqlite3_stmt* raw = db.statement("DELETE FROM vals WHERE key = ?1 AND folded = ?2");
  if (raw == nullptr) return error_of(db.last_error());
  statement_use use(raw);
  use.bind(1, key);
  use.bind(2, blob_of(fold(name)));
  int rc = use.step();
  if (rc != SQLITE_DONE) return error_of(rc);
  if (db.changes() != 0) return ERROR_SUCCESS;
  std::u16string ignored;
  LONG status = lookup_path(db, key, ignored);
  return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
}

LONG delete_tree(key_id key, bool keep_key) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  OPEN_OR_RETURN(db, key == root_id ? ERROR_SUCCESS : ERROR_KEY_DELETED);
  if (db.check_writable() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  transaction write(db);
  if (write.begun() != SQLITE_OK) return error_of(write.begun());
  std::u16string path;
  LONG status = lookup_path(db, key, path);
  if (status != ERROR_SUCCESS) return status;

  // Descendants are the keys whose folded path starts with this one's and a
  // '\': the blobs from prefix+5C00 up to (not including) prefix+5C01.
  std::string prefix = blob_of(fold(path));
  // Under the root, every other key is a descendant.
  std::string low = prefix + std::string("\x5C\x00", 2);
  std::string high = prefix + std::string("\x5C\x01", 2);
  const char* const statements[] = {
      "DELETE FROM vals WHERE key = ?1 OR key IN"
      " (SELECT id FROM keys WHERE id != 0 AND (?1 = 0 OR (folded >= ?2 AND folded < ?3)))",
      "DELETE FROM keys WHERE id != 0 AND (?1 = 0 OR (folded >= ?2 AND folded < ?3))",
      "DELETE FROM keys WHERE id = ?1 AND id != 0 AND ?4",
  };
  for (const char* sql : statements) {
    sqlite3_stmt* raw = db.statement(sql);
    if (raw == nullptr) return error_of(db.last_error());
    statement_use use(raw);
    use.bind(1, key);
    use.bind(2, low);
    use.bind(3, high);
    use.bind(4, static_cast<std::int64_t>(keep_key ? 0 : 1));
    int rc = use.step();
    if (rc != SQLITE_DONE) return error_of(rc);
  }
  return error_of(write.commit());
}

LONG check_writable() {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  return db.check_writable();
}

std::optional<std::u16string> stored_key_path(const std::u16string& path) {
  found_key key;
  if (find_key(path, key) != ERROR_SUCCESS) return std::nullopt;
  return key.path;
}

std::optional<std::u16string> stored_value_name(const std::u16string& path, const std::u16string& name) {
  found_key key;
  if (find_key(path, key) != ERROR_SUCCESS) return std::nullopt;
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  if (db.open() != ERROR_SUCCESS || !db.has_schema()) return std::nullopt;
  sqlite3_stmt* raw = db.statement(select_value_name_sql);
  if (raw == nullptr) return std::nullopt;
  statement_use use(raw);
  use.bind(1, key.id);
  use.bind(2, blob_of(fold(name)));
  if (use.step() != SQLITE_ROW) return std::nullopt;
  return use.text(0);
}

void reopen() {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  db.close();
}

void set_refuse_writes(bool refuse) { the_store().refuse_writes.store(refuse); }

}  // namespace hostwin::registry
