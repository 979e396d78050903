#include "registry_store.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registry_errors.h"
#include "registry_import.h"

namespace hostwin::registry {
namespace {

constexpr const char* default_store = "/var/lib/modelinfo/registry";
constexpr const char* default_folder = "/var/lib/modelinfo";
// Where release 0.1.0 kept the store by default; imported into the default
// store, and left where it is.
constexpr const char* default_sqlite_store = "/var/lib/modelinfo/registry.db";
// How long a write waits for another writer's turn to end.
std::atomic<int> lock_wait_ms{10000};
// How often a read starts again when an importer replaced the store while it
// read it; each time means another replacement, so this is never reached.
constexpr int replaced_retries = 100;

// The store's files, from the environment as it was at the first call.
struct store_paths {
  LONG status = ERROR_SUCCESS;  // ERROR_PATH_NOT_FOUND for an empty MODELINFO_REGISTRY
  std::string store;
  std::string folder;
  std::string lock;  // writers take turns on it
  std::string temp;  // the next file, renamed over the store
  bool is_default = false;
  bool read_only = false;
};

store_paths read_paths() {
  store_paths paths;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the library and hostwin only read the environment
  const char* named = std::getenv("MODELINFO_REGISTRY");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the library and hostwin only read the environment
  const char* readonly = std::getenv("MODELINFO_REGISTRY_READONLY");
  paths.read_only = readonly != nullptr && std::strcmp(readonly, "1") == 0;
  // Set and empty names no store: never the default one in its place.
  if (named != nullptr && *named == '\0') {
    paths.status = ERROR_PATH_NOT_FOUND;
    return paths;
  }
  paths.is_default = named == nullptr;
  paths.store = named != nullptr ? named : default_store;
  std::size_t slash = paths.store.rfind('/');
  paths.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : paths.store.substr(0, slash);
  paths.lock = paths.store + ".lock";
  paths.temp = paths.store + ".new";
  return paths;
}

// What tells one file from another, or a file from itself before a change.
// A rename over a file, or its removal, changes its link count and the time
// of its inode's change.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  off_t size = -1;
  timespec modified{};
  timespec changed{};

  static file_identity of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_nlink, info.st_size, info.st_mtim, info.st_ctim};
  }
  bool same_file(const struct stat& info) const { return device == info.st_dev && inode == info.st_ino; }
  bool operator==(const file_identity& other) const {
    return device == other.device && inode == other.inode && links == other.links && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() { reset(); }
  descriptor(descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  descriptor& operator=(descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Forgets the number without closing it: it may be another file's by now.
  void abandon() { fd_ = -1; }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Why this thread's last change failed on one of the store's files.
thread_local store_failure last_failure;

LONG fail_on(LONG code, const std::string& file, long holder = 0) {
  last_failure = {code, file, holder};
  return code;
}

// Whether a file beside the store may be one of its writers': a regular
// file of one name, owned by this process's user or the folder's owner. What
// another user made there is never followed, written or waited on.
bool made_by_a_writer(const struct stat& info, const struct stat& folder) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && (info.st_uid == ::geteuid() || info.st_uid == folder.st_uid);
}

// The writers' turn: a write lock (fcntl) on the lock file beside the store.
// Such a lock needs a descriptor open for writing, and the lock file is
// opened and read by its writers alone (0600), so no reader can hold it nor
// a read lock that would keep writers out.
class writer_lock {
 public:
  // `wait`: whether to wait up to lock_wait_ms for another writer, or give
  // the turn up at once. ERROR_BUSY when another writer kept it.
  LONG take(const std::string& path, const struct stat& folder, bool wait) {
    for (int waited = 0;;) {
      fd_ = descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
      if (fd_.get() < 0) {
        // A link, a folder, or a file this user may not open for writing:
        // not the lock file of this store's writers.
        if (errno == ELOOP || errno == EISDIR || errno == EACCES || errno == ENXIO)
          return fail_on(ERROR_ACCESS_DENIED, path);
        return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      }
      struct stat info {};
      if (::fstat(fd_.get(), &info) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      if (!made_by_a_writer(info, folder)) return fail_on(ERROR_ACCESS_DENIED, path);
      // One that an earlier release left open to every reader is narrowed.
      if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) (void)::fchmod(fd_.get(), 0600);
      for (;; ++waited) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd_.get(), F_SETLK, &whole) == 0) {
          if (names(path, info)) return ERROR_SUCCESS;
          break;  // another writer replaced the lock file meanwhile: lock the new one
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
        struct flock holder = whole;
        bool known = ::fcntl(fd_.get(), F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
        // Writers take write locks only: a read lock is a reader's that
        // opened the file before it was narrowed. The file is replaced.
        if (known && holder.l_type == F_RDLCK && info.st_uid == ::geteuid()) {
          if (names(path, info)) ::unlink(path.c_str());
          break;
        }
        if (!wait || waited >= lock_wait_ms.load()) return fail_on(ERROR_BUSY, path, known ? holder.l_pid : 0);
        if (!names(path, info)) break;
        ::usleep(1000);
      }
      fd_.reset();
    }
  }

 private:
  static bool names(const std::string& path, const struct stat& opened) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
  }

  descriptor fd_;  // closing it gives the turn back
};

LONG read_whole(int fd, std::string& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EISDIR ? ERROR_CANTOPEN : ERROR_REGISTRY_IO_FAILED;
    if (got == 0) return ERROR_SUCCESS;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

LONG write_whole(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    done += static_cast<std::size_t>(put);
  }
  return ERROR_SUCCESS;
}

const std::shared_ptr<const key_tree>& empty_tree() {
  static const auto* empty = new std::shared_ptr<const key_tree>(std::make_shared<const key_tree>());
  return *empty;
}

// What a change does to a copy of the store: an error, or success with
// `changed` telling whether there is anything to write.
using change_function = LONG (*)(key_tree&, bool&, void*);

class store {
 public:
  std::atomic<bool> refuse_writes{false};

  // The store as it is now, for reads, and its generation (another number
  // whenever the tree is another). A store of release 0.1.0 is imported
  // first when this process may write it and no other writer has the turn:
  // a read never waits for one, it reads the old store as it stands.
  LONG current(std::shared_ptr<const key_tree>& out, std::uint64_t& generation) {
    bool imported = false;
    for (;;) {
      store_paths paths;
      {
        std::lock_guard<std::mutex> guard(lock_);
        const store_paths& now = settings();
        if (now.status != ERROR_SUCCESS) return now.status;
        LONG status = load(now, out, sqlite_store_);
        generation = generation_;
        if (status != ERROR_SUCCESS || sqlite_store_.empty() || imported || writable(now) != ERROR_SUCCESS)
          return status;
        paths = now;  // for the import, outside the lock
      }
      // The import fails only as a write does; the old store was read all the same.
      if (change(
              paths, [](key_tree&, bool&, void*) { return ERROR_SUCCESS; }, nullptr, false) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
      imported = true;
    }
  }

  // The tree this process read last and its generation, without a look at
  // the file; null when there is none.
  std::shared_ptr<const key_tree> kept(std::uint64_t& generation) {
    std::lock_guard<std::mutex> guard(lock_);
    generation = generation_;
    return cached_;
  }

  // One change, read, made and written in the writers' turn.
  template <class Change>
  LONG change(Change&& apply) {
    store_paths paths;
    {
      std::lock_guard<std::mutex> guard(lock_);
      paths = settings();
    }
    if (paths.status != ERROR_SUCCESS) return paths.status;
    return change(
        paths,
        [](key_tree& tree, bool& changed, void* context) {
          return (*static_cast<std::remove_reference_t<Change>*>(context))(tree, changed);
        },
        &apply, true);
  }

  LONG check_writable() {
    std::lock_guard<std::mutex> guard(lock_);
    const store_paths& paths = settings();
    return paths.status != ERROR_SUCCESS ? paths.status : writable(paths);
  }

  void reopen() {
    std::lock_guard<std::mutex> guard(lock_);
    settings_.reset();
    forget();
  }

  // Before fork, no change is half made and the cache is still: a child
  // never inherits a writer's turn that it does not have.
  void before_fork() {
    write_lock_.lock();
    lock_.lock();
  }
  void after_fork() {
    lock_.unlock();
    write_lock_.unlock();
  }

 private:
  const store_paths& settings() {
    if (!settings_) settings_ = read_paths();
    return *settings_;
  }

  void forget() {
    cached_.reset();
    cached_file_.reset();
    cached_sqlite_ = false;
    ++generation_;
  }

  // Whether this process may replace the store: the store not read-only,
  // its folder open to this process's writes, and the file too when there
  // is one (its mode says who may change it).
  LONG writable(const store_paths& paths) const {
    if (paths.read_only || refuse_writes.load()) return ERROR_ACCESS_DENIED;
    // Only the default folder is made, and by writers, for every user to
    // read whatever the writer's umask.
    if (paths.is_default && ::mkdir(default_folder, 0755) == 0) (void)::chmod(default_folder, 0755);
    struct stat folder {};
    if (::stat(paths.folder.c_str(), &folder) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (!S_ISDIR(folder.st_mode)) return ERROR_PATH_NOT_FOUND;
    if (::faccessat(AT_FDCWD, paths.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return ERROR_ACCESS_DENIED;
    struct stat info {};
    if (::lstat(paths.store.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::faccessat(AT_FDCWD, paths.store.c_str(), W_OK, AT_EACCESS) != 0)
      return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
  }

  // Why there is no store file at the path: nothing stored yet when its
  // folder is there, or when the default folder is not (the first write
  // makes it); the default folder may hold a store of 0.1.0.
  LONG missing(const store_paths& paths, std::shared_ptr<const key_tree>& out, std::string& sqlite_store) {
    struct stat folder {};
    if (::stat(paths.folder.c_str(), &folder) != 0) {
      if (!paths.is_default || errno != ENOENT) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    } else if (!S_ISDIR(folder.st_mode)) {
      return ERROR_PATH_NOT_FOUND;
    } else {
      struct stat old {};
      if (paths.is_default && ::stat(default_sqlite_store, &old) == 0 && S_ISREG(old.st_mode))
        return load_file(paths, default_sqlite_store, old, out, sqlite_store);
    }
    forget();
    out = empty_tree();
    return ERROR_SUCCESS;
  }

  // Whether the file the kept tree was read from is as it was: a look at the
  // descriptor kept open on it, which costs no walk of the path. A rename
  // over the file or its removal changes its link count; a file made anew
  // at the path is therefore seen at the next read.
  bool kept_file_unchanged() {
    if (!cached_ || cached_file_.get() < 0) return false;
    struct stat now {};
    bool looked = ::fstat(cached_file_.get(), &now) == 0;
    if (looked && now.st_nlink > 0 && file_identity::of(now) == cached_identity_) return true;
    // Closed only while it is still the kept file: the process may have
    // closed the number and opened another file under it.
    if (looked && cached_identity_.same_file(now))
      cached_file_.reset();
    else
      cached_file_.abandon();
    return false;
  }

  // The store as the file holds it now, from the cache while the file is the
  // one it was read from. Called with lock_ held. `sqlite_store` names a
  // store of 0.1.0 that was read.
  LONG load(const store_paths& paths, std::shared_ptr<const key_tree>& out, std::string& sqlite_store) {
    sqlite_store.clear();
    if (kept_file_unchanged()) {
      out = cached_;
      return ERROR_SUCCESS;
    }
    for (int attempt = 0; attempt < replaced_retries; ++attempt) {
      sqlite_store.clear();
      struct stat info {};
      if (::stat(paths.store.c_str(), &info) != 0) {
        if (errno == ENOENT) return missing(paths, out, sqlite_store);
        return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      }
      // A FIFO would block the open, a device never end: only a regular file
      // is a store.
      if (!S_ISREG(info.st_mode)) return ERROR_CANTOPEN;
      LONG status = load_file(paths, paths.store, info, out, sqlite_store);
      if (status != store_replaced) return status;
    }
    return ERROR_REGISTRY_IO_FAILED;
  }

  // `info` is what stat said of the file at `path` just now.
  LONG load_file(const store_paths& paths, const std::string& path, const struct stat& info,
                 std::shared_ptr<const key_tree>& out, std::string& sqlite_store) {
    if (cached_ && file_identity::of(info) == cached_identity_ && (!cached_sqlite_ || sqlite_log_unchanged(path))) {
      out = cached_;
      if (cached_sqlite_) sqlite_store = path;
      if (!cached_sqlite_ && cached_file_.get() < 0) keep_open(path);
      return ERROR_SUCCESS;
    }
    descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return errno == ENOENT ? store_replaced : error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (!S_ISREG(opened.st_mode)) return ERROR_CANTOPEN;
    std::string bytes;
    LONG status = read_whole(file.get(), bytes);
    if (status != ERROR_SUCCESS) return status;
    auto tree = std::make_shared<key_tree>();
    bool sqlite = false;
    if (has_store_magic(bytes)) {
      status = parse(bytes, *tree);
    } else if (has_sqlite_magic(bytes)) {
      sqlite = true;
      status = read_sqlite_store(path, file.get(), *tree);
    } else if (!bytes.empty()) {  // an empty file is a store with nothing in it yet
      status = ERROR_BADDB;
    }
    if (status != ERROR_SUCCESS) return status;
    forget();
    cached_ = tree;
    cached_identity_ = file_identity::of(opened);
    cached_sqlite_ = sqlite;
    if (sqlite) {
      sqlite_log_identity_ = sqlite_log(path);
      sqlite_store = path;
    } else if (path == paths.store && file_identity::of(info) == cached_identity_) {
      // Kept open only when nothing changed between the look at the path and
      // the open: then the path named this file, and a change of its links
      // since would show in its identity.
      cached_file_ = std::move(file);
    }
    out = std::move(tree);
    return ERROR_SUCCESS;
  }

  // Opens the kept tree's file again, when the path still names it.
  void keep_open(const std::string& path) {
    descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file.get() >= 0 && ::fstat(file.get(), &opened) == 0 && file_identity::of(opened) == cached_identity_)
      cached_file_ = std::move(file);
  }

  static file_identity sqlite_log(const std::string& path) {
    struct stat info {};
    return ::stat((path + "-wal").c_str(), &info) == 0 ? file_identity::of(info) : file_identity{};
  }
  bool sqlite_log_unchanged(const std::string& path) const { return sqlite_log(path) == sqlite_log_identity_; }

  LONG change(const store_paths& paths, change_function apply, void* context, bool wait) {
    last_failure = {};
    if (paths.read_only || refuse_writes.load()) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> writing(write_lock_);
    std::shared_ptr<const key_tree> now;
    std::string sqlite_store;
    // A file that is no store, or a store this process may not write, is
    // refused before anything is made beside it (the lock file).
    LONG status = ERROR_SUCCESS;
    {
      std::lock_guard<std::mutex> guard(lock_);
      status = load(paths, now, sqlite_store);
      if (status == ERROR_SUCCESS) status = writable(paths);
    }
    if (status != ERROR_SUCCESS) return status;
    struct stat folder {};
    if (::stat(paths.folder.c_str(), &folder) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    writer_lock turn;
    status = turn.take(paths.lock, folder, wait);
    if (status != ERROR_SUCCESS) return status;
    {
      std::lock_guard<std::mutex> guard(lock_);
      status = load(paths, now, sqlite_store);
      if (status == ERROR_SUCCESS) status = writable(paths);
    }
    if (status != ERROR_SUCCESS) return status;
    auto next = std::make_shared<key_tree>(*now);
    bool changed = false;
    status = apply(*next, changed, context);
    if (status != ERROR_SUCCESS || (!changed && sqlite_store.empty())) return status;

    // A 0.1.0 store at the store's own path is kept under a name of its own
    // before the new file takes its place.
    std::string kept;
    bool replaces_sqlite = !sqlite_store.empty() && sqlite_store == paths.store;
    if (replaces_sqlite) {
      status = keep_sqlite_store(paths.store, kept);
      if (status != ERROR_SUCCESS) return status;
    }
    file_identity identity;
    descriptor written;
    status = replace(paths, sqlite_store.empty() ? paths.store : sqlite_store, folder, *next, identity, written);
    if (status != ERROR_SUCCESS) {
      for (const char* suffix : {"", "-wal", "-journal"}) ::unlink((kept + suffix).c_str());
      return status;
    }
    if (replaces_sqlite) remove_sqlite_side_files(paths.store);
    std::lock_guard<std::mutex> guard(lock_);
    forget();
    cached_ = std::move(next);
    cached_identity_ = identity;
    cached_file_ = std::move(written);
    return ERROR_SUCCESS;
  }

  // Writes the tree as a new file beside the store and renames it over the
  // store. The new file has the mode of `model`, the file it replaces, but
  // never open to other users' writes, and its owner when that is this
  // process's user or the folder's owner: never a user who planted the old
  // file. A new store is 0644, whatever the umask.
  //
  // Its modification time is later than the replaced file's, to the
  // nanosecond: a file made later may get the inode number of one that was
  // deleted, and the same size, but never the same identity, so that a
  // process never takes a newer store for the one it keeps.
  static LONG replace(const store_paths& paths, const std::string& model, const struct stat& folder,
                      const key_tree& tree, file_identity& identity, descriptor& written) {
    std::string bytes = serialize(tree);
    // What a writer killed before its rename left is this user's regular
    // file; anything else at that name is refused, never followed or removed.
    struct stat left {};
    if (::lstat(paths.temp.c_str(), &left) == 0) {
      if (!S_ISREG(left.st_mode) || left.st_uid != ::geteuid()) return fail_on(ERROR_ACCESS_DENIED, paths.temp);
      ::unlink(paths.temp.c_str());
    }
    descriptor file(::open(paths.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (file.get() < 0)
      return errno == EEXIST || errno == ELOOP ? fail_on(ERROR_ACCESS_DENIED, paths.temp)
                                               : error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    mode_t mode = 0644;
    struct stat old {};
    if (::lstat(model.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        (old.st_uid == ::geteuid() || old.st_uid == folder.st_uid)) {
      // Another owner only where this process may give files away; where it
      // may not, the new file stays the writer's own, which is as sound.
      if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        const bool given_away = ::fchown(file.get(), old.st_uid, old.st_gid) == 0;
        static_cast<void>(given_away);
      }
      mode = old.st_mode & 0755;
    }
    // Set, not left to the umask: a reader that may not read the store would
    // identify anew and take another model's settings, so a store whose mode
    // cannot be set is not written.
    LONG status = ::fchmod(file.get(), mode) == 0 ? write_whole(file.get(), bytes)
                                                  : error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    struct stat replaced {};
    if (::stat(paths.store.c_str(), &replaced) == 0 && !later(times[1], replaced.st_mtim)) {
      times[1] = replaced.st_mtim;
      if (++times[1].tv_nsec == 1000000000) times[1] = {times[1].tv_sec + 1, 0};
    }
    if (status == ERROR_SUCCESS && ::futimens(file.get(), times) != 0)
      status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (status == ERROR_SUCCESS && ::fsync(file.get()) != 0) status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (status == ERROR_SUCCESS && ::rename(paths.temp.c_str(), paths.store.c_str()) != 0)
      status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (status != ERROR_SUCCESS) {
      ::unlink(paths.temp.c_str());
      return status;
    }
    descriptor folder_file(::open(paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_file.get() >= 0) (void)::fsync(folder_file.get());
    // After the rename, which may change the time of the inode's change; an
    // identity that matches no file only makes the next read read the file.
    struct stat made {};
    identity = ::fstat(file.get(), &made) == 0 ? file_identity::of(made) : file_identity{};
    written = std::move(file);
    return ERROR_SUCCESS;
  }

  static bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  }

  std::mutex write_lock_;  // one change at a time in this process, and none across a fork
  std::mutex lock_;        // the settings and the cache
  std::optional<store_paths> settings_;
  std::shared_ptr<const key_tree> cached_;
  file_identity cached_identity_;
  descriptor cached_file_;  // the kept tree's file, open, for a look that walks no path
  std::uint64_t generation_ = 0;
  bool cached_sqlite_ = false;
  file_identity sqlite_log_identity_;
  std::string sqlite_store_;  // what the last read of current() found, kept for its buffer
};

store& the_store() {
  static store* instance = [] {
    static store made;
    ::pthread_atfork([] { the_store().before_fork(); }, [] { the_store().after_fork(); },
                     [] { the_store().after_fork(); });
    return &made;
  }();
  return *instance;
}

// Follows `parts` down from `base`: the key, ERROR_FILE_NOT_FOUND when one
// is missing, ERROR_KEY_DELETED when `base` itself is gone.
LONG walk(const key_tree& tree, key_id base, const key_parts& parts, key_id& last, std::size_t& walked) {
  last = base;
  walked = 0;
  auto key = tree.keys.find(base);
  if (key == tree.keys.end()) return ERROR_KEY_DELETED;
  for (const std::u16string& part : parts) {
    auto child = key->second.children.find(folded_name(part).view());
    if (child == key->second.children.end()) return ERROR_FILE_NOT_FOUND;
    last = child->second;
    key = tree.keys.find(last);
    ++walked;
  }
  return ERROR_SUCCESS;
}

// The key a reference names in `tree` (of `generation`): its id, or for a
// reference found in an older tree without a look at the file, the key now
// at its path (ERROR_FILE_NOT_FOUND when there is none, as the open would
// have said).
LONG key_of(const key_ref& ref, const key_tree& tree, std::uint64_t generation, key_id& out) {
  if (ref.path == nullptr || ref.generation == generation) {
    out = ref.id;
    return ERROR_SUCCESS;
  }
  std::size_t walked = 0;
  return walk(tree, root_id, *ref.path, out, walked);
}

// The store as it is now and the key `ref` names in it (ERROR_KEY_DELETED
// when it is gone); `tree` keeps the key alive.
LONG current_key(const key_ref& ref, std::shared_ptr<const key_tree>& tree, const key_node*& out) {
  std::uint64_t generation = 0;
  LONG status = the_store().current(tree, generation);
  if (status != ERROR_SUCCESS) return status;
  key_id id = root_id;
  status = key_of(ref, *tree, generation, id);
  if (status != ERROR_SUCCESS) return status;
  auto found = tree->keys.find(id);
  if (found == tree->keys.end()) return ERROR_KEY_DELETED;
  out = &found->second;
  return ERROR_SUCCESS;
}

}  // namespace

LONG find_key(key_id base, const key_parts& parts, key_id& out) {
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  LONG status = the_store().current(tree, generation);
  if (status != ERROR_SUCCESS) return status;
  std::size_t walked = 0;
  key_id last = base;
  status = walk(*tree, base, parts, last, walked);
  if (status == ERROR_SUCCESS) out = last;
  return status;
}

LONG open_key(key_parts parts, key_ref& out) {
  std::uint64_t generation = 0;
  std::shared_ptr<const key_tree> tree = the_store().kept(generation);
  key_id id = root_id;
  std::size_t walked = 0;
  if (tree != nullptr && walk(*tree, root_id, parts, id, walked) == ERROR_SUCCESS) {
    out = {id, generation, std::make_shared<const key_parts>(std::move(parts))};
    return ERROR_SUCCESS;
  }
  // Not in the tree kept: the store as it is now says.
  LONG status = find_key(root_id, parts, id);
  if (status == ERROR_SUCCESS) out = {id, 0, nullptr};
  return status;
}

LONG settle(const key_ref& ref, key_id& out) {
  if (ref.path == nullptr) {
    out = ref.id;
    return ERROR_SUCCESS;
  }
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  LONG status = the_store().current(tree, generation);
  return status != ERROR_SUCCESS ? status : key_of(ref, *tree, generation, out);
}

LONG create_key(key_id base, const key_parts& parts, key_id& out, bool& created) {
  created = false;
  key_id found = base;
  LONG status = find_key(base, parts, found);
  if (status != ERROR_FILE_NOT_FOUND) {
    if (status == ERROR_SUCCESS) out = found;
    return status;
  }
  return the_store().change([&](key_tree& tree, bool& changed) -> LONG {
    key_id last = base;
    std::size_t walked = 0;
    LONG walked_status = walk(tree, base, parts, last, walked);  // again, under the lock
    if (walked_status == ERROR_KEY_DELETED) return walked_status;
    if (tree.keys.at(last).depth + (parts.size() - walked) > max_depth) return ERROR_INVALID_PARAMETER;
    // Each missing key under the one before it, with the case the caller gave.
    for (std::size_t i = walked; i < parts.size(); ++i) {
      key_id id = tree.next_id++;
      key_node& parent = tree.keys.at(last);
      parent.children.emplace(fold(parts[i]), id);
      key_node key;
      key.parent = last;
      key.depth = parent.depth + 1;
      key.name = parts[i];
      tree.keys.emplace(id, std::move(key));
      last = id;
    }
    changed = walked < parts.size();
    created = changed;
    out = last;
    return ERROR_SUCCESS;
  });
}

LONG read_value(const key_ref& key, const std::u16string& name, value_view& out) {
  const key_node* node = nullptr;
  LONG status = current_key(key, out.tree, node);
  if (status != ERROR_SUCCESS) return status;
  auto found = node->values.find(folded_name(name).view());
  if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
  out.value = &found->second.value;
  return ERROR_SUCCESS;
}

LONG write_value(key_id key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size) {
  // A value larger than the store holds is refused, never cut.
  if (size > max_value_size)
    return the_store().check_writable() == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED;
  return the_store().change([&](key_tree& tree, bool& changed) -> LONG {
    auto found = tree.keys.find(key);
    if (found == tree.keys.end()) return ERROR_KEY_DELETED;
    std::u16string folded = fold(name);
    auto value = found->second.values.find(folded);
    // The value replaces the old one whole and keeps the case its name was
    // created with.
    if (value == found->second.values.end()) value = found->second.values.emplace(folded, named_value{name, {}}).first;
    value->second.value.type = type;
    value->second.value.bytes.assign(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG delete_value(key_id key, const std::u16string& name) {
  std::shared_ptr<const key_tree> tree;
  const key_node* node = nullptr;
  LONG status = current_key(key_ref{key, 0, nullptr}, tree, node);
  if (status != ERROR_SUCCESS) return status;
  status = the_store().check_writable();
  if (status != ERROR_SUCCESS) return status;
  return the_store().change([&](key_tree& now, bool& changed) -> LONG {
    auto found = now.keys.find(key);
    if (found == now.keys.end()) return ERROR_KEY_DELETED;
    changed = found->second.values.erase(fold(name)) != 0;
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG delete_tree(key_id key, bool keep_key) {
  return the_store().change([&](key_tree& tree, bool& changed) -> LONG {
    auto found = tree.keys.find(key);
    if (found == tree.keys.end()) return ERROR_KEY_DELETED;
    bool remove_key = !keep_key && key != root_id;
    // The key's values, every key below it, then the key itself unless it is
    // kept (the root always is).
    std::vector<key_id> below;
    for (const auto& [folded, child] : found->second.children) below.push_back(child);
    changed = !found->second.values.empty() || !below.empty() || remove_key;
    found->second.values.clear();
    found->second.children.clear();
    while (!below.empty()) {
      key_id id = below.back();
      below.pop_back();
      auto node = tree.keys.find(id);
      for (const auto& [folded, child] : node->second.children) below.push_back(child);
      tree.keys.erase(node);
    }
    if (remove_key) {
      key_node& parent = tree.keys.at(found->second.parent);
      parent.children.erase(fold(found->second.name));
      tree.keys.erase(found);
    }
    return ERROR_SUCCESS;
  });
}

namespace {

// `from` with every key below the root numbered anew from `first_id`, each
// name and value checked as the store's reader checks them; the keys the
// root does not reach are left out.
LONG renumbered(const key_tree& from, key_id first_id, key_tree& out) {
  key_tree tree;
  tree.next_id = first_id;
  struct pending {
    key_id from;
    key_id to;
  };
  std::vector<pending> todo{{root_id, root_id}};
  std::unordered_set<key_id> met{root_id};
  while (!todo.empty()) {
    pending next = todo.back();
    todo.pop_back();
    auto source = from.keys.find(next.from);
    if (source == from.keys.end()) return ERROR_INVALID_PARAMETER;
    key_node& key = tree.keys.at(next.to);
    for (const auto& [folded, value] : source->second.values) {
      if (value.name.size() > max_value_name || value.value.bytes.size() > max_value_size ||
          !key.values.emplace(fold(value.name), value).second)
        return ERROR_INVALID_PARAMETER;
    }
    for (const auto& [folded, child] : source->second.children) {
      auto found = from.keys.find(child);
      if (found == from.keys.end() || !met.insert(child).second || key.depth + 1 > max_depth ||
          tree.next_id >= max_next_id)
        return ERROR_INVALID_PARAMETER;
      const std::u16string& name = found->second.name;
      if (name.empty() || name.size() > max_key_name || name.find(u'\\') != std::u16string::npos)
        return ERROR_INVALID_PARAMETER;
      key_id id = tree.next_id++;
      if (!key.children.emplace(fold(name), id).second) return ERROR_INVALID_PARAMETER;
      key_node made;
      made.parent = next.to;
      made.depth = key.depth + 1;
      made.name = name;
      tree.keys.emplace(id, std::move(made));
      todo.push_back({child, id});
    }
  }
  out = std::move(tree);
  return ERROR_SUCCESS;
}

}  // namespace

LONG replace_tree(key_tree tree) {
  return the_store().change([&](key_tree& now, bool& changed) -> LONG {
    key_tree made;
    LONG status = renumbered(tree, now.next_id, made);
    if (status != ERROR_SUCCESS) return status;
    now = std::move(made);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG list_key(const key_ref& key, key_listing& out) {
  std::shared_ptr<const key_tree> tree;
  const key_node* node = nullptr;
  LONG status = current_key(key, tree, node);
  if (status != ERROR_SUCCESS) return status;
  key_listing listing;
  for (const auto& [folded, child] : node->children) listing.subkeys.push_back(tree->keys.at(child).name);
  for (const auto& [folded, value] : node->values) listing.values.push_back(value);
  out = std::move(listing);
  return ERROR_SUCCESS;
}

LONG check_writable() { return the_store().check_writable(); }

std::optional<std::u16string> stored_key_path(const key_parts& parts) {
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  key_id key = root_id;
  std::size_t walked = 0;
  if (the_store().current(tree, generation) != ERROR_SUCCESS ||
      walk(*tree, root_id, parts, key, walked) != ERROR_SUCCESS)
    return std::nullopt;
  std::u16string path;
  for (; key != root_id; key = tree->keys.at(key).parent) {
    const std::u16string& name = tree->keys.at(key).name;
    path = path.empty() ? name : name + u'\\' + path;
  }
  return path;
}

std::optional<std::u16string> stored_value_name(const key_parts& parts, const std::u16string& name) {
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  key_id key = root_id;
  std::size_t walked = 0;
  if (the_store().current(tree, generation) != ERROR_SUCCESS ||
      walk(*tree, root_id, parts, key, walked) != ERROR_SUCCESS)
    return std::nullopt;
  const key_node& node = tree->keys.at(key);
  auto found = node.values.find(fold(name));
  if (found == node.values.end()) return std::nullopt;
  return found->second.name;
}

void reopen() { the_store().reopen(); }

void set_refuse_writes(bool refuse) { the_store().refuse_writes.store(refuse); }

void set_lock_wait(int milliseconds) { lock_wait_ms.store(milliseconds); }

}  // namespace hostwin::registry

namespace hostwin {

store_failure last_store_failure() { return registry::last_failure; }

}  // namespace hostwin
