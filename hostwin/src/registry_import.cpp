#include "registry_import.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registry_errors.h"

namespace hostwin::registry {
namespace {

// What marked a database as a registry store in 0.1.0 ("MIRG").
constexpr std::uint32_t application_id = 0x4D495247;
// The files of a SQLite database beside its main file, as SQLite names them.
const char* const side_suffixes[] = {"-wal", "-journal"};

struct database_closer {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct statement_finalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using unique_database = std::unique_ptr<sqlite3, database_closer>;
using unique_statement = std::unique_ptr<sqlite3_stmt, statement_finalizer>;

struct descriptor {
  explicit descriptor(int fd) : fd(fd) {}
  ~descriptor() {
    if (fd >= 0) ::close(fd);
  }
  descriptor(descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  descriptor& operator=(descriptor&&) = delete;
  int fd;
};

// A private folder, removed with what is in it.
class scratch_folder {
 public:
  scratch_folder() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): hostwin only reads the environment
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/hostwin-import-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~scratch_folder() {
    if (path_.empty()) return;
    for (const char* name : {"store", "store-wal", "store-shm", "store-journal"})
      ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies what `in` holds, from its start, into a new file (created
// exclusively, never through a link) with `mode`.
LONG copy_descriptor(int in, const std::string& to, mode_t mode) {
  descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.fd < 0) return error_of_errno(errno, ERROR_FILE_NOT_FOUND);
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t got = ::pread(in, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return error_of_errno(errno, ERROR_FILE_NOT_FOUND);
    if (got == 0) break;
    at += got;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out.fd, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return error_of_errno(errno, ERROR_FILE_NOT_FOUND);
      done += put;
    }
  }
  return ::fsync(out.fd) == 0 ? ERROR_SUCCESS : error_of_errno(errno, ERROR_FILE_NOT_FOUND);
}

// Copies a file whole into a new one, with `mode`. ERROR_FILE_NOT_FOUND when
// there is no file to copy.
LONG copy_file(const std::string& from, const std::string& to, mode_t mode) {
  descriptor in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.fd < 0) return error_of_errno(errno, ERROR_FILE_NOT_FOUND);
  struct stat info {};
  if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return ERROR_BADDB;
  return copy_descriptor(in.fd, to, mode);
}

// Whether `path` names the file open as `fd` (or, for fd -1, no file).
bool still_names(const std::string& path, int fd) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return fd < 0 && errno == ENOENT;
  struct stat opened {};
  return fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::u16string text_of(sqlite3_stmt* row, int column) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
  int size = sqlite3_column_bytes(row, column);
  std::u16string text;
  for (int i = 0; bytes != nullptr && i + 1 < size; i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

// Runs `sql`, handing each row to `row`; false when a row was refused or the
// database failed.
template <class Row>
bool each_row(sqlite3* db, const char* sql, Row&& row) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  unique_statement statement(raw);
  if (rc != SQLITE_OK) return false;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
    if (!row(raw)) return false;
  return rc == SQLITE_DONE;
}

bool add_key(key_tree& tree, key_id id, key_id parent, const std::u16string& name) {
  auto found = tree.keys.find(parent);
  if (id <= root_id || found == tree.keys.end() || name.empty() || name.size() > max_key_name ||
      found->second.depth >= max_depth || tree.keys.count(id) != 0)
    return false;
  std::size_t depth = found->second.depth + 1;
  if (!found->second.children.emplace(fold(name), id).second) return false;
  key_node key;
  key.parent = parent;
  key.depth = depth;
  key.name = name;
  tree.keys.emplace(id, std::move(key));
  if (id >= tree.next_id) tree.next_id = id + 1;
  return true;
}

// The layout of keys as rows of their own name under their parent's id.
bool read_tree_layout(sqlite3* db, key_tree& tree) {
  return each_row(db, "SELECT id, parent, name FROM tree WHERE id != 0 ORDER BY depth, id", [&](sqlite3_stmt* row) {
    return add_key(tree, sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), text_of(row, 2));
  });
}

// The first layout: each key a row of its whole path (as created and
// folded); parents come first, as shorter paths.
bool read_whole_path_layout(sqlite3* db, key_tree& tree) {
  std::unordered_map<std::u16string, key_id> by_path{{u"", root_id}};
  return each_row(db, "SELECT id, folded, path FROM keys WHERE id != 0 ORDER BY length(folded), id",
                  [&](sqlite3_stmt* row) {
                    key_id id = sqlite3_column_int64(row, 0);
                    std::u16string folded = text_of(row, 1);
                    std::u16string path = text_of(row, 2);
                    std::size_t cut = folded.rfind(u'\\');
                    std::size_t path_cut = path.rfind(u'\\');
                    auto parent = by_path.find(cut == std::u16string::npos ? u"" : folded.substr(0, cut));
                    if (parent == by_path.end()) return false;
                    std::u16string name = path.substr(path_cut == std::u16string::npos ? 0 : path_cut + 1);
                    if (!add_key(tree, id, parent->second, name)) return false;
                    by_path.emplace(folded, id);
                    return true;
                  });
}

bool read_values(sqlite3* db, key_tree& tree) {
  return each_row(db, "SELECT key, name, type, data FROM vals", [&](sqlite3_stmt* row) {
    auto key = tree.keys.find(sqlite3_column_int64(row, 0));
    if (key == tree.keys.end()) return true;  // a value of no key was never readable
    named_value value;
    value.name = text_of(row, 1);
    value.value.type = static_cast<DWORD>(sqlite3_column_int64(row, 2));
    const void* data = sqlite3_column_blob(row, 3);
    int size = sqlite3_column_bytes(row, 3);
    if (data != nullptr) value.value.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    if (value.name.size() > max_value_name) return false;
    std::u16string folded = fold(value.name);
    return key->second.values.emplace(std::move(folded), std::move(value)).second;
  });
}

int single_int(sqlite3* db, const char* sql, int& out) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  unique_statement statement(raw);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW) return rc;
  out = sqlite3_column_int(raw, 0);
  return SQLITE_OK;
}

LONG error_of_sqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_REGISTRY_IO_FAILED;
    default:  // not a database, damaged, or not the tables of a store
      return ERROR_BADDB;
  }
}

LONG read_database(const std::string& path, key_tree& out) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  unique_database db(raw);
  if (rc != SQLITE_OK) return error_of_sqlite(rc);
  sqlite3_extended_result_codes(raw, 1);
  int id = 0;
  int version = 0;
  rc = single_int(raw, "PRAGMA application_id", id);
  if (rc == SQLITE_OK) rc = single_int(raw, "PRAGMA user_version", version);
  if (rc != SQLITE_OK) return error_of_sqlite(rc);
  if (static_cast<std::uint32_t>(id) != application_id || version > 1) return ERROR_BADDB;
  key_tree tree;
  if (sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return error_of_sqlite(sqlite3_errcode(raw));
  bool read = (version == 1 ? read_tree_layout(raw, tree) : read_whole_path_layout(raw, tree)) &&
              read_values(raw, tree);
  if (!read) return error_of_sqlite(sqlite3_extended_errcode(raw));
  out = std::move(tree);
  return ERROR_SUCCESS;
}

}  // namespace

bool has_sqlite_magic(std::string_view bytes) {
  return bytes.size() >= 16 && std::memcmp(bytes.data(), "SQLite format 3", 16) == 0;
}

LONG read_sqlite_store(const std::string& path, int main_file, key_tree& out) {
  // Checked before SQLite sees the file: a database of another program is
  // refused on its header.
  unsigned char header[100];
  if (::pread(main_file, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header, "SQLite format 3", 16) != 0)
    return ERROR_BADDB;
  std::uint32_t id = static_cast<std::uint32_t>(header[68]) << 24 | static_cast<std::uint32_t>(header[69]) << 16 |
                     static_cast<std::uint32_t>(header[70]) << 8 | header[71];
  if (id != application_id) return ERROR_BADDB;
  scratch_folder scratch;
  if (scratch.path().empty()) return ERROR_REGISTRY_IO_FAILED;
  std::string copy = scratch.path() + "/store";
  // The log and journal are opened once, after the main file was: an importer
  // renames its new store over the main file before it removes them, so when
  // the path still names the main file afterwards, they are the ones that
  // belong to it.
  std::vector<descriptor> sides;
  for (const char* suffix : side_suffixes) {
    sides.emplace_back(::open((path + suffix).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (sides.back().fd < 0 && errno != ENOENT) return error_of_errno(errno, ERROR_FILE_NOT_FOUND);
    struct stat info {};
    if (sides.back().fd >= 0 && (::fstat(sides.back().fd, &info) != 0 || !S_ISREG(info.st_mode))) return ERROR_BADDB;
  }
  LONG status = copy_descriptor(main_file, copy, 0600);
  for (std::size_t i = 0; status == ERROR_SUCCESS && i < sides.size() && i < std::size(side_suffixes); ++i)
    if (sides[i].fd >= 0) status = copy_descriptor(sides[i].fd, copy + side_suffixes[i], 0600);
  if (status != ERROR_SUCCESS) return status;
  if (!still_names(path, main_file)) return store_replaced;
  return read_database(copy, out);
}

LONG keep_sqlite_store(const std::string& path, std::string& kept) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return error_of_errno(errno, ERROR_FILE_NOT_FOUND);
  for (int number = 1; number < 100; ++number) {
    std::string name = path + kept_sqlite_suffix + (number == 1 ? "" : "." + std::to_string(number));
    struct stat taken {};
    if (::lstat(name.c_str(), &taken) == 0 || errno != ENOENT) continue;
    // The same file under the new name where the file system allows it, a
    // copy where it does not; its log and journal likewise.
    for (const char* suffix : {"", "-wal", "-journal"}) {
      std::string from = path + suffix;
      std::string to = name + suffix;
      if (::access(from.c_str(), F_OK) != 0) continue;
      if (::link(from.c_str(), to.c_str()) == 0) continue;
      LONG status = copy_file(from, to, info.st_mode & 07777);
      if (status != ERROR_SUCCESS) return status;
    }
    kept = name;
    return ERROR_SUCCESS;
  }
  return ERROR_ALREADY_EXISTS;
}

void remove_sqlite_side_files(const std::string& path) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

}  // namespace hostwin::registry
