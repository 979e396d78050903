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
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

namespace hostwin::registry {
namespace {

constexpr const char* default_store = "/var/lib/modelinfo/registry.db";
constexpr const char* default_folder = "/var/lib/modelinfo";
// Marks a database as a registry store, so that a database of someone else's
// that MODELINFO_REGISTRY names by mistake is refused, never altered.
constexpr int application_id = 0x4D495247;  // "MIRG"
constexpr int busy_timeout_ms = 10000;

// Each key is a row of its own name under its parent's id, so that a path
// costs one lookup per component and a key stores only its own name. The
// root is key 0; user_version 1 marks this layout.
const char* const schema_sql =
    "CREATE TABLE tree(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, depth INTEGER NOT NULL,"
    " folded BLOB NOT NULL, name BLOB NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE vals(key INTEGER NOT NULL, folded BLOB NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "INSERT INTO tree(id, parent, depth, folded, name) VALUES(0, -1, 0, X'', X'');"
    "PRAGMA user_version=1;";
constexpr int schema_version = 1;

LONG error_of(int code) {
  // A WAL index that a reader may not rebuild is no refusal of a write.
  if (code == SQLITE_READONLY_RECOVERY || code == SQLITE_READONLY_CANTINIT) return ERROR_REGISTRY_IO_FAILED;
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

// A writer killed while it wrote the WAL index leaves it torn; a process
// that may only read the store cannot rebuild it (SQLite answers
// READONLY_RECOVERY), the next writer does. Meanwhile it waits, as for a
// busy store.
int step_statement(sqlite3_stmt* statement) {
  for (int waited = 0;; ++waited) {
    int rc = sqlite3_step(statement);
    if ((rc != SQLITE_READONLY_RECOVERY && rc != SQLITE_READONLY_CANTINIT) || waited >= busy_timeout_ms) return rc;
    sqlite3_reset(statement);
    ::usleep(1000);
  }
}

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
  // SQLITE_TOOBIG when the store cannot hold this many bytes.
  int bind_bytes(int index, const BYTE* data, DWORD size) {
    if (size == 0) return sqlite3_bind_zeroblob(statement_, index, 0);  // a null pointer would bind NULL
    return sqlite3_bind_blob64(statement_, index, data, size, SQLITE_STATIC);
  }
  int step() { return step_statement(statement_); }
  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::string bytes(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::string()
                           : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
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
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the library and hostwin only read the environment
    const char* named = std::getenv("MODELINFO_REGISTRY");
    std::string path = named != nullptr && *named != '\0' ? named : default_store;
    if (path == default_store) ::mkdir(default_folder, 0755);  // only the default folder is made
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the library and hostwin only read the environment
    const char* readonly = std::getenv("MODELINFO_REGISTRY_READONLY");
    bool read_only = readonly != nullptr && std::strcmp(readonly, "1") == 0;

    // A FIFO or a device would block the open or never end: only a regular
    // file (or none yet) is a store. Our own descriptor of the file, kept as
    // long as the connection, carries the lock that makes a new store once.
    struct stat named_file {};
    if (::stat(path.c_str(), &named_file) == 0 && !S_ISREG(named_file.st_mode)) return ERROR_CANTOPEN;
    constexpr int open_flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = read_only ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | open_flags, 0644);
    bool may_write = fd >= 0;
    // A store this process may not write is still read.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | open_flags);
    if (fd < 0) return ERROR_CANTOPEN;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return ERROR_CANTOPEN;
    }
    fd_ = fd;
    LONG status = check_header();
    if (status != ERROR_SUCCESS) {
      close();
      return status;
    }

    sqlite3* db = nullptr;
    int flags = (may_write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      close();
      return error_of(rc);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    writable_ = may_write && sqlite3_db_readonly(db_, "main") == 0;
    status = prepare_schema();
    if (status != ERROR_SUCCESS) {
      close();
      return status;
    }
    if (has_schema_ && journal_mode_is_wal()) map_wal_index();
    return ERROR_SUCCESS;
  }

  void close() {
    statements_.clear();
    clear_cache();
    shm_ = nullptr;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
    // Only after the connection: closing any descriptor of the file drops
    // the POSIX locks SQLite holds on it in this process.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    has_schema_ = false;
  }

  // Before fork: the connection is closed, so that a child never inherits a
  // connection (or SQLite's record of locks it does not hold) and opens the
  // store anew; the parent does too on its next call.
  void close_before_fork() {
    lock.lock();
    close();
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
    key_id key;
  };
  struct value_entry {
    LONG status;
    stored_value value;
  };
  static constexpr std::size_t cache_limit = 4096;
  std::unordered_map<std::string, key_entry> cached_keys_;
  std::map<std::pair<key_id, std::string>, value_entry> cached_values_;

  bool has_schema() const { return has_schema_; }

  LONG check_writable() const { return writable_ && !refuse_writes.load() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED; }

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
    rc = step_statement(raw);
    if (rc != SQLITE_ROW) return rc;
    value = sqlite3_column_int(raw, 0);
    return SQLITE_OK;
  }

  // Holds the lock of the store file (flock, apart from SQLite's own POSIX
  // locks) that makes one process at a time create a store or change its
  // journal mode; waits for it as long as for a busy store.
  class file_lock {
   public:
    explicit file_lock(int fd) : fd_(fd) {
      for (int waited = 0; waited < busy_timeout_ms; ++waited) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
          held_ = true;
          return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        ::usleep(1000);
      }
    }
    ~file_lock() {
      if (held_) ::flock(fd_, LOCK_UN);
    }
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;
    bool held() const { return held_; }

   private:
    int fd_;
    bool held_ = false;
  };

  // Before SQLite opens the file (which could write to it): an empty file
  // is a new store; anything else must be a database with our application
  // id in its header (which the store keeps from its making on).
  LONG check_header() {
    unsigned char header[100];
    ssize_t got = ::pread(fd_, header, sizeof header, 0);
    if (got == 0) return ERROR_SUCCESS;
    if (got < 0) return ERROR_REGISTRY_IO_FAILED;
    if (got < static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
      return ERROR_BADDB;
    std::uint32_t id = static_cast<std::uint32_t>(header[68]) << 24 | static_cast<std::uint32_t>(header[69]) << 16 |
                       static_cast<std::uint32_t>(header[70]) << 8 | header[71];
    return id == static_cast<std::uint32_t>(application_id) ? ERROR_SUCCESS : ERROR_BADDB;
  }

  bool journal_mode_is_wal() {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &raw, nullptr);
    unique_statement owned(raw);
    return rc == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW &&
           std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "wal") == 0;
  }

  // A store is a database of no pages (a missing or empty file, or one whose
  // making was cut short and rolled back) or one that carries our
  // application id. Anything else is someone else's file: refused, never
  // written.
  LONG prepare_schema() {
    int pages = 0;
    int rc = pragma_int("PRAGMA page_count", pages);  // reads the header: is it a database?
    if (rc != SQLITE_OK) return error_of(rc);
    if (pages == 0) {
      if (!writable_) return ERROR_SUCCESS;  // an empty store that this process cannot fill: no keys
      LONG made = create_schema();
      if (made != ERROR_SUCCESS) return made;
    }
    int id = 0;
    int tables = 0;
    rc = pragma_int("PRAGMA application_id", id);
    if (rc == SQLITE_OK && id == application_id) rc = pragma_int("SELECT count(*) FROM sqlite_master", tables);
    if (rc != SQLITE_OK) return error_of(rc);
    if (id != application_id || tables == 0) return ERROR_BADDB;
    int version = 0;
    rc = pragma_int("PRAGMA user_version", version);
    if (rc != SQLITE_OK) return error_of(rc);
    if (version == 0 && writable_) {
      LONG moved = migrate_whole_paths();
      if (moved != ERROR_SUCCESS) return moved;
      version = schema_version;
    }
    if (version != schema_version) return ERROR_BADDB;  // a layout this code cannot read
    has_schema_ = true;
    if (!writable_) return ERROR_SUCCESS;
    exec("PRAGMA synchronous=NORMAL");
    // The write-ahead log and its index stay in place when the last writer
    // closes (with the store file's mode), so that a process that may only
    // read the store finds them; the log is emptied then.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    exec("PRAGMA journal_size_limit=1048576");
    return journal_mode_is_wal() ? ERROR_SUCCESS : use_wal();
  }

  // The schema and our application id in one transaction of a rollback
  // journal, so that every other process sees a database of no pages or a
  // whole store; made by one process at a time.
  LONG create_schema() {
    file_lock guard(fd_);
    if (!guard.held()) return ERROR_REGISTRY_IO_FAILED;
    int pages = 0;
    int rc = pragma_int("PRAGMA page_count", pages);
    if (rc != SQLITE_OK) return error_of(rc);
    if (pages != 0) return ERROR_SUCCESS;  // made by another process meanwhile
    rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return error_of(rc);
    rc = exec(schema_sql);
    if (rc == SQLITE_OK) rc = exec(("PRAGMA application_id=" + std::to_string(application_id)).c_str());
    if (rc == SQLITE_OK) rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
      exec("ROLLBACK");
      return error_of(rc);
    }
    return ERROR_SUCCESS;
  }

  // Stores made before keys were rows of their own name held each key's
  // whole path: each becomes a row under its parent (the key made on its
  // way), keeping its id, so that its values stay its own.
  LONG migrate_whole_paths() {
    file_lock guard(fd_);
    if (!guard.held()) return ERROR_REGISTRY_IO_FAILED;
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return error_of(rc);
    int version = 0;
    rc = pragma_int("PRAGMA user_version", version);
    if (rc == SQLITE_OK && version == 0) rc = move_whole_paths();
    if (rc == SQLITE_OK) rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
      exec("ROLLBACK");
      return error_of(rc);
    }
    return ERROR_SUCCESS;
  }

  int move_whole_paths() {
    int rc = exec("CREATE TABLE tree(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, depth INTEGER NOT NULL,"
                  " folded BLOB NOT NULL, name BLOB NOT NULL, UNIQUE(parent, folded));"
                  "PRAGMA user_version=1;");
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT id, folded, path FROM keys ORDER BY length(folded)", -1, &raw, nullptr);
    unique_statement old_keys(raw);
    if (rc != SQLITE_OK) return rc;
    raw = nullptr;
    rc = sqlite3_prepare_v2(db_, "INSERT INTO tree(id, parent, depth, folded, name) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
                            &raw, nullptr);
    unique_statement insert(raw);
    if (rc != SQLITE_OK) return rc;
    // Parents come first (shorter paths); each is found by its folded path.
    std::unordered_map<std::string, std::pair<key_id, std::int64_t>> made;
    while ((rc = sqlite3_step(old_keys.get())) == SQLITE_ROW) {
      sqlite3_stmt* row = old_keys.get();
      key_id id = sqlite3_column_int64(row, 0);
      std::u16string folded = text_of(sqlite3_column_blob(row, 1), sqlite3_column_bytes(row, 1));
      std::u16string path = text_of(sqlite3_column_blob(row, 2), sqlite3_column_bytes(row, 2));
      std::size_t cut = folded.rfind(u'\\');
      std::size_t name_start = cut == std::u16string::npos ? 0 : cut + 1;
      std::u16string parent_folded = cut == std::u16string::npos ? u"" : folded.substr(0, cut);
      auto parent = made.find(blob_of(parent_folded));
      if (folded.empty()) {
        made[blob_of(folded)] = {id, 0};
        rc = bind_and_insert(insert.get(), id, -1, 0, u"", u"");
      } else if (parent == made.end()) {
        rc = SQLITE_CORRUPT;  // every key's parent was made on its way
      } else {
        std::int64_t depth = parent->second.second + 1;
        made[blob_of(folded)] = {id, depth};
        std::size_t path_cut = path.rfind(u'\\');
        rc = bind_and_insert(insert.get(), id, parent->second.first, depth, folded.substr(name_start),
                             path.substr(path_cut == std::u16string::npos ? 0 : path_cut + 1));
      }
      if (rc != SQLITE_DONE) return rc == SQLITE_OK ? SQLITE_CORRUPT : rc;
    }
    if (rc != SQLITE_DONE) return rc;
    old_keys.reset();
    return exec("DROP TABLE keys");
  }

  static int bind_and_insert(sqlite3_stmt* insert, key_id id, key_id parent, std::int64_t depth,
                             const std::u16string& folded, const std::u16string& name) {
    statement_use use(insert);
    use.bind(1, id);
    use.bind(2, parent);
    use.bind(3, depth);
    use.bind(4, blob_of(folded));
    use.bind(5, blob_of(name));
    return use.step();
  }

  // WAL: readers never wait for a writer, a killed writer leaves the last
  // commit. The change needs the file to itself; another process reading in
  // the old mode makes it busy for a moment, so it is tried again.
  LONG use_wal() {
    file_lock guard(fd_);
    if (!guard.held()) return ERROR_REGISTRY_IO_FAILED;
    for (int waited = 0;; ++waited) {
      if (journal_mode_is_wal()) return ERROR_SUCCESS;
      int rc = exec("PRAGMA journal_mode=WAL");
      if ((rc & 0xFF) != SQLITE_BUSY || waited >= busy_timeout_ms)
        return rc == SQLITE_OK ? ERROR_SUCCESS : error_of(rc);
      ::usleep(1000);
    }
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
    // A process that may only read the store maps the index read-only.
    int rc = file->pMethods->xShmMap(file, 0, 32768, 0, &region);
    if ((rc == SQLITE_OK || rc == SQLITE_READONLY) && region != nullptr)
      shm_ = static_cast<const volatile unsigned char*>(region);
  }

  const volatile unsigned char* shm_ = nullptr;
  std::array<std::uint32_t, wal_header_words> cached_header_{};
  sqlite3* db_ = nullptr;
  int fd_ = -1;
  bool writable_ = false;
  bool has_schema_ = false;
  std::unordered_map<const char*, unique_statement> statements_;
};

store& the_store() {
  static store* instance = [] {
    static store made;
    ::pthread_atfork([] { the_store().close_before_fork(); }, [] { the_store().lock.unlock(); },
                     [] { the_store().lock.unlock(); });
    return &made;
  }();
  return *instance;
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

// One read transaction over several statements, ended on every path.
class read_transaction {
 public:
  explicit read_transaction(store& db) : db_(db), sql_begun_(db_.exec("BEGIN") == SQLITE_OK) {}
  ~read_transaction() {
    if (sql_begun_) db_.exec("COMMIT");
  }
  read_transaction(const read_transaction&) = delete;
  read_transaction& operator=(const read_transaction&) = delete;

 private:
  store& db_;
  bool sql_begun_;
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

const char* const select_child_sql = "SELECT id FROM tree WHERE parent = ?1 AND folded = ?2";
const char* const select_depth_sql = "SELECT depth FROM tree WHERE id = ?1";
const char* const select_up_sql = "SELECT parent, name FROM tree WHERE id = ?1";
const char* const insert_key_sql = "INSERT INTO tree(parent, depth, folded, name) VALUES(?1, ?2, ?3, ?4)";
const char* const select_value_sql = "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2";
const char* const select_value_name_sql = "SELECT name FROM vals WHERE key = ?1 AND folded = ?2";
// The value replaces the old one whole, keeps the case its name was created
// with, and is written only while its key exists: one statement, one
// transaction.
const char* const upsert_value_sql =
    "INSERT INTO vals(key, folded, name, type, data) SELECT ?1, ?2, ?3, ?4, ?5"
    " WHERE EXISTS(SELECT 1 FROM tree WHERE id = ?1)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";

LONG lookup_child(store& db, key_id parent, const std::string& folded, key_id& out) {
  sqlite3_stmt* raw = db.statement(select_child_sql);
  if (raw == nullptr) return error_of(db.last_error());
  statement_use use(raw);
  use.bind(1, parent);
  use.bind(2, folded);
  int rc = use.step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return error_of(rc);
  out = use.integer(0);
  return ERROR_SUCCESS;
}

// The key's depth below the root, or ERROR_KEY_DELETED when it is gone.
LONG lookup_depth(store& db, key_id id, std::int64_t& depth) {
  sqlite3_stmt* raw = db.statement(select_depth_sql);
  if (raw == nullptr) return error_of(db.last_error());
  statement_use use(raw);
  use.bind(1, id);
  int rc = use.step();
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return error_of(rc);
  depth = use.integer(0);
  return ERROR_SUCCESS;
}

// Follows `parts` down from `base` as far as they exist: `last` is the last
// key found, `walked` how many parts led to it. One lookup per part.
LONG walk(store& db, key_id base, const key_parts& parts, key_id& last, std::size_t& walked) {
  last = base;
  walked = 0;
  for (const std::u16string& part : parts) {
    key_id child = 0;
    LONG status = lookup_child(db, last, blob_of(fold(part)), child);
    if (status == ERROR_FILE_NOT_FOUND) break;
    if (status != ERROR_SUCCESS) return status;
    last = child;
    ++walked;
  }
  if (walked == 0 && base != root_id) {  // a key that is gone has no subkeys either: say which
    std::int64_t depth = 0;
    return lookup_depth(db, base, depth);
  }
  return ERROR_SUCCESS;
}

// What a lookup is cached under: the base and the folded parts.
std::string cache_name(key_id base, const key_parts& parts) {
  std::string name(reinterpret_cast<const char*>(&base), sizeof base);
  for (const std::u16string& part : parts) {
    name += blob_of(fold(part));
    name.append("\\\0", 2);
  }
  return name;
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

LONG find_key(key_id base, const key_parts& parts, key_id& out) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  if (!db.has_schema()) {
    if (base != root_id) return ERROR_KEY_DELETED;
    if (!parts.empty()) return ERROR_FILE_NOT_FOUND;
    out = root_id;
    return ERROR_SUCCESS;
  }
  std::string name = cache_name(base, parts);
  bool cached = db.validate_cache();
  if (cached) {
    auto hit = db.cached_keys_.find(name);
    if (hit != db.cached_keys_.end()) {
      if (hit->second.status == ERROR_SUCCESS) out = hit->second.key;
      return hit->second.status;
    }
  }
  key_id last = base;
  std::size_t walked = 0;
  LONG status = ERROR_SUCCESS;
  {
    // One snapshot for the whole path: one read transaction, not one per part.
    read_transaction snapshot(db);
    status = walk(db, base, parts, last, walked);
  }
  if (status == ERROR_SUCCESS && walked < parts.size()) status = ERROR_FILE_NOT_FOUND;
  if (status == ERROR_SUCCESS) out = last;
  if (cached && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED)) {
    if (db.cached_keys_.size() >= store::cache_limit) db.cached_keys_.clear();
    db.cached_keys_.emplace(std::move(name), store::key_entry{status, last});
  }
  return status;
}

LONG create_key(key_id base, const key_parts& parts, key_id& out, bool& created) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  created = false;
  LONG opened = db.open();
  if (opened != ERROR_SUCCESS) return opened;
  key_id last = base;
  std::size_t walked = 0;
  if (db.has_schema()) {
    LONG status = walk(db, base, parts, last, walked);
    if (status != ERROR_SUCCESS) return status;
    if (walked == parts.size()) {
      out = last;
      return ERROR_SUCCESS;
    }
  }
  if (db.check_writable() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  if (!db.has_schema()) return ERROR_BADDB;

  transaction write(db);
  if (write.begun() != SQLITE_OK) return error_of(write.begun());
  LONG status = walk(db, base, parts, last, walked);  // again, inside the transaction
  std::int64_t depth = 0;
  if (status == ERROR_SUCCESS) status = lookup_depth(db, last, depth);
  if (status != ERROR_SUCCESS) return status;
  if (static_cast<std::size_t>(depth) + (parts.size() - walked) > max_depth) return ERROR_INVALID_PARAMETER;
  // Each missing key under the one before it, with the case the caller gave.
  for (std::size_t i = walked; i < parts.size(); ++i) {
    sqlite3_stmt* raw = db.statement(insert_key_sql);
    if (raw == nullptr) return error_of(db.last_error());
    statement_use use(raw);
    use.bind(1, last);
    use.bind(2, ++depth);
    use.bind(3, blob_of(fold(parts[i])));
    use.bind(4, blob_of(parts[i]));
    int rc = use.step();
    if (rc != SQLITE_DONE) return error_of(rc);
    last = sqlite3_last_insert_rowid(sqlite3_db_handle(raw));
  }
  int rc = write.commit();
  if (rc != SQLITE_OK) return error_of(rc);
  created = walked < parts.size();
  out = last;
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
  std::int64_t depth = 0;
  LONG status = lookup_depth(db, key, depth);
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
  LONG status = ERROR_SUCCESS;
  {
    read_transaction snapshot(db);  // the value and, when it is missing, its key
    status = read_value_uncached(db, key, id.second, value);
  }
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
  // A value larger than a row may be is refused, never cut.
  if (use.bind_bytes(5, data, size) == SQLITE_TOOBIG) return ERROR_INVALID_PARAMETER;
  int rc = use.step();
  if ((rc & 0xFF) == SQLITE_TOOBIG) return ERROR_INVALID_PARAMETER;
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
  std::int64_t depth = 0;
  LONG status = lookup_depth(db, key, depth);
  return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
}

LONG delete_tree(key_id key, bool keep_key) {
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  OPEN_OR_RETURN(db, key == root_id ? ERROR_SUCCESS : ERROR_KEY_DELETED);
  if (db.check_writable() != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  transaction write(db);
  if (write.begun() != SQLITE_OK) return error_of(write.begun());
  std::int64_t depth = 0;
  LONG status = lookup_depth(db, key, depth);
  if (status != ERROR_SUCCESS) return status;

  // The key's values, every key below it with its values, then the key
  // itself unless it is kept (the root always is).
  const char* const statements[] = {
      "DELETE FROM vals WHERE key IN (WITH RECURSIVE below(id) AS"
      " (SELECT ?1 UNION ALL SELECT tree.id FROM tree JOIN below ON tree.parent = below.id) SELECT id FROM below)",
      "DELETE FROM tree WHERE id IN (WITH RECURSIVE below(id) AS"
      " (SELECT id FROM tree WHERE parent = ?1 UNION ALL SELECT tree.id FROM tree JOIN below ON tree.parent = below.id)"
      " SELECT id FROM below)",
      "DELETE FROM tree WHERE id = ?1 AND id != 0 AND ?2",
  };
  for (const char* sql : statements) {
    sqlite3_stmt* raw = db.statement(sql);
    if (raw == nullptr) return error_of(db.last_error());
    statement_use use(raw);
    use.bind(1, key);
    use.bind(2, static_cast<std::int64_t>(keep_key ? 0 : 1));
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

std::optional<std::u16string> stored_key_path(const key_parts& parts) {
  key_id key = root_id;
  if (find_key(root_id, parts, key) != ERROR_SUCCESS) return std::nullopt;
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  if (db.open() != ERROR_SUCCESS || !db.has_schema()) return std::nullopt;
  std::u16string path;
  while (key != root_id) {
    sqlite3_stmt* raw = db.statement(select_up_sql);
    if (raw == nullptr) return std::nullopt;
    statement_use use(raw);
    use.bind(1, key);
    if (use.step() != SQLITE_ROW) return std::nullopt;
    path = path.empty() ? use.text(1) : use.text(1) + u'\\' + path;
    key = use.integer(0);
  }
  return path;
}

std::optional<std::u16string> stored_value_name(const key_parts& parts, const std::u16string& name) {
  key_id key = root_id;
  if (find_key(root_id, parts, key) != ERROR_SUCCESS) return std::nullopt;
  store& db = the_store();
  std::lock_guard<std::mutex> guard(db.lock);
  if (db.open() != ERROR_SUCCESS || !db.has_schema()) return std::nullopt;
  sqlite3_stmt* raw = db.statement(select_value_name_sql);
  if (raw == nullptr) return std::nullopt;
  statement_use use(raw);
  use.bind(1, key);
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
