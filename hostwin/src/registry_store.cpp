// The store's cache and commits (registry_commit.h): every read looks at the
// path (one stat) and keeps the tree while the path names the file it was
// read from, as it was; every change is read, made and written in the
// writers' turn on the file the path names then.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "registry_commit.h"
#include "registry_errors.h"
#include "registry_file.h"
#include "registry_lock.h"
#include "registry_ownership.h"
#include "registry_paths.h"
#include "registry_store.h"

namespace hostwin::registry {
namespace {

// A read that finds no whole store in a file that changes while it reads
// it, or that changed less than a second ago (a copy in place under way: cp
// first truncates the file, then writes it), reads it again a millisecond
// later, for up to two seconds, before it calls the file damaged. A store
// whose folder is missing just after its parent folder changed (a folder
// swapped by two renames, between them) is looked for again the same way.
constexpr long just_now_ns = 1000L * 1000 * 1000;
constexpr long changing_for_at_most_ns = 2000L * 1000 * 1000;
// How often a read looks again when the file was removed between its look
// at the path and its open (replaced meanwhile).
constexpr int replaced_retries = 100;

const std::shared_ptr<const key_tree>& empty_tree() {
  static const auto* empty = new std::shared_ptr<const key_tree>(std::make_shared<const key_tree>());
  return *empty;
}

timespec clock_now(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return now;
}

timespec coarse_now() { return clock_now(CLOCK_REALTIME_COARSE); }

long nanoseconds_between(const timespec& earlier, const timespec& later) {
  return (later.tv_sec - earlier.tv_sec) * 1000000000L + (later.tv_nsec - earlier.tv_nsec);
}

// Whether the folder that holds `folder` changed less than a second ago.
bool parent_just_changed(const std::string& folder) {
  std::size_t slash = folder.find_last_not_of('/');
  slash = slash == std::string::npos ? std::string::npos : folder.rfind('/', slash);
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  struct stat info {};
  return ::stat(parent.c_str(), &info) == 0 && nanoseconds_between(info.st_ctim, coarse_now()) < just_now_ns;
}

// What the file at the path held when it was read.
struct read_result {
  LONG status = ERROR_SUCCESS;
  std::shared_ptr<const key_tree> tree;
  file_identity identity;
  // Whether the identity alone may be trusted with the tree later: the
  // file's inode changed before the read began (by the coarse clock the
  // system stamps files with), so any later write in place changes it.
  bool settled = false;
  std::string why;  // for ERROR_BADDB
};

// Reads the store file the path names now, again while it changes.
read_result read_path(const std::string& path) {
  read_result result;
  const timespec first = clock_now(CLOCK_MONOTONIC);
  for (;;) {
    timespec began = coarse_now();
    unique_fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat before {};
    if (!file) {
      // Removed between the look and the open: the next look says.
      result.status = errno == ENOENT ? ERROR_FILE_NOT_FOUND : error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      return result;
    }
    if (::fstat(file.get(), &before) != 0) {
      result.status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      return result;
    }
    // A FIFO would block the open, a device never end: only a regular file
    // is a store.
    if (!S_ISREG(before.st_mode)) {
      result.status = ERROR_CANTOPEN;
      return result;
    }
    auto tree = std::make_shared<key_tree>();
    result.why.clear();
    result.status = read_store_file(file.get(), before.st_size, *tree, result.why);
    struct stat after {};
    bool changing = ::fstat(file.get(), &after) != 0 || file_identity::of(after) != file_identity::of(before);
    if (result.status == ERROR_SUCCESS) {
      // A whole store, checksum and all, is one that a writer wrote, even
      // when the file changed since.
      result.tree = std::move(tree);
      result.identity = file_identity::of(before);
      result.settled = !changing && later(began, before.st_ctim);
      return result;
    }
    if (result.status != ERROR_BADDB) return result;
    bool just_changed = nanoseconds_between(after.st_ctim, coarse_now()) < just_now_ns;
    if ((!just_changed && !changing) ||
        nanoseconds_between(first, clock_now(CLOCK_MONOTONIC)) >= changing_for_at_most_ns)
      return result;
    ::usleep(1000);
  }
}

class store {
 public:
  std::atomic<bool> refuse_writes{false};

  LONG current(std::shared_ptr<const key_tree>& out, std::uint64_t& generation) {
    std::shared_ptr<const store_paths> settings_now = settings();
    const store_paths& paths = *settings_now;
    if (paths.status != ERROR_SUCCESS) return paths.status;
    std::string why;
    LONG status = load(paths, out, generation, why);
    // Named for the write that the read was part of (a key's creation
    // reads first).
    return status == ERROR_BADDB ? fail_on(ERROR_BADDB, paths.store, why) : status;
  }

  std::shared_ptr<const key_tree> kept(std::uint64_t& generation) {
    std::lock_guard<std::mutex> guard(lock_);
    generation = generation_;
    return cached_;
  }

  // A change that finds the store's folder gone midway (swapped by two
  // renames, between them) committed nothing: it is made again.
  LONG change(const change_function& apply) {
    std::shared_ptr<const store_paths> settings_now = settings();
    for (int attempt = 0;; ++attempt) {
      LONG status = change_once(*settings_now, apply);
      if (status != ERROR_PATH_NOT_FOUND || attempt == replaced_retries || settings_now->status != ERROR_SUCCESS ||
          !parent_just_changed(settings_now->folder))
        return status;
      ::usleep(1000);
    }
  }

  LONG change_once(const store_paths& paths, const change_function& apply) {
    last_failure = {};
    if (paths.status != ERROR_SUCCESS) return paths.status;
    if (paths.read_only || refuse_writes.load()) return ERROR_ACCESS_DENIED;
    // A file that is no store, or a store this process may not write, is
    // refused before anything is made beside it (the lock file).
    std::shared_ptr<const key_tree> now;
    std::uint64_t generation = 0;
    LONG status = checked_load(paths, now, generation);
    if (status != ERROR_SUCCESS) return status;
    // The folder is opened once: the lock, the next file and the rename all
    // in it, so that a folder swapped meanwhile (a restore) takes no file
    // of this write, and the turn is taken again in the folder the path
    // names once it is another.
    unique_fd folder_fd;
    struct stat folder {};
    writer_lock turn;
    for (int attempt = 0;; ++attempt) {
      folder_fd.reset(::open(paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!folder_fd && errno == ENOENT && attempt < replaced_retries && parent_just_changed(paths.folder)) {
        ::usleep(1000);  // swapped meanwhile: between the two renames
        continue;
      }
      if (!folder_fd || ::fstat(folder_fd.get(), &folder) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      status = turn.take(folder_fd.get(), paths.lock_name, paths.lock, folder, true);
      if (status != ERROR_SUCCESS) return status;
      struct stat named {};
      if (attempt == replaced_retries ||
          (::stat(paths.folder.c_str(), &named) == 0 && named.st_dev == folder.st_dev && named.st_ino == folder.st_ino))
        break;
      turn.give_back();
    }
    // In the turn, the file the path names now: never a tree read before.
    status = checked_load(paths, now, generation);
    if (status != ERROR_SUCCESS) return status;
    auto next = std::make_shared<key_tree>(*now);
    bool changed = false;
    status = apply(*next, changed);
    if (status != ERROR_SUCCESS || !changed) return status;
    timespec began = coarse_now();
    file_identity identity;
    status = commit(paths, folder_fd.get(), folder, *next, identity);
    if (status != ERROR_SUCCESS) return status;
    std::lock_guard<std::mutex> guard(lock_);
    install(std::move(next), identity, later(began, identity.changed));
    return ERROR_SUCCESS;
  }

  LONG check_writable() {
    std::shared_ptr<const store_paths> settings_now = settings();
    const store_paths& paths = *settings_now;
    return paths.status != ERROR_SUCCESS ? paths.status : writable(paths, refuse_writes.load());
  }

  void reopen() {
    std::lock_guard<std::mutex> guard(lock_);
    settings_.reset();
    forget();
  }

  // The cache is still across a fork; no lock of the writers is held by
  // the child (registry_lock.h).
  void before_fork() { lock_.lock(); }
  void after_fork_in_parent() { lock_.unlock(); }
  void after_fork_in_child() {
    lock_.unlock();
    writer_lock::after_fork_in_child();
  }

 private:
  // The paths as the settings named them at the first call since the last
  // reopen(), shared with the calls that use them.
  std::shared_ptr<const store_paths> settings() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!settings_) settings_ = std::make_shared<const store_paths>(read_paths());
    return settings_;
  }

  void forget() {
    cached_.reset();
    settled_ = false;
    ++generation_;
  }

  void install(std::shared_ptr<const key_tree> tree, const file_identity& identity, bool settled) {
    if (cached_ != tree) ++generation_;
    cached_ = std::move(tree);
    cached_identity_ = identity;
    settled_ = settled;
  }

  // load() for a write, and whether this process may write: a file that
  // cannot be read as a store is named, with why, and never replaced.
  LONG checked_load(const store_paths& paths, std::shared_ptr<const key_tree>& out, std::uint64_t& generation) {
    std::string why;
    LONG status = load(paths, out, generation, why);
    if (status == ERROR_BADDB) return fail_on(ERROR_BADDB, paths.store, why);
    return status != ERROR_SUCCESS ? status : writable(paths, refuse_writes.load());
  }

  // The store as the file the path names holds it now: the kept tree when
  // the path names the file it was read from, as it was (one stat of the
  // path: a folder swapped, a link pointed elsewhere, a mount over it or a
  // copy in place all show), else the file read anew.
  LONG load(const store_paths& paths, std::shared_ptr<const key_tree>& out, std::uint64_t& generation,
            std::string& why) {
    for (int attempt = 0;; ++attempt) {
      struct stat info {};
      if (::stat(paths.store.c_str(), &info) != 0) {
        if (errno != ENOENT) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
        LONG status = missing(paths, out, generation);
        if (status == store_replaced && attempt < replaced_retries) continue;  // the folder came back
        return status == store_replaced ? ERROR_REGISTRY_IO_FAILED : status;
      }
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (cached_ && settled_ && file_identity::of(info) == cached_identity_) {
          out = cached_;
          generation = generation_;
          return ERROR_SUCCESS;
        }
      }
      if (!S_ISREG(info.st_mode)) return ERROR_CANTOPEN;
      read_result read = read_path(paths.store);
      if (read.status == ERROR_FILE_NOT_FOUND && attempt < replaced_retries) continue;  // replaced meanwhile
      if (read.status != ERROR_SUCCESS) {
        why = read.why;
        return read.status;
      }
      std::lock_guard<std::mutex> guard(lock_);
      // The same tree again while the file is as it was: its handles keep
      // their generation.
      if (cached_ && read.identity == cached_identity_) read.tree = cached_;
      install(read.tree, read.identity, read.settled);
      out = std::move(read.tree);
      generation = generation_;
      return ERROR_SUCCESS;
    }
  }

  // Why there is no store file at the path: nothing stored yet when its
  // folder is there, or when the default folder is not (the first write
  // makes it).
  LONG missing(const store_paths& paths, std::shared_ptr<const key_tree>& out, std::uint64_t& generation) {
    struct stat folder {};
    // A folder swapped for another by two renames is missing between them.
    const timespec first = clock_now(CLOCK_MONOTONIC);
    while (::stat(paths.folder.c_str(), &folder) != 0 && errno == ENOENT && parent_just_changed(paths.folder) &&
           nanoseconds_between(first, clock_now(CLOCK_MONOTONIC)) < changing_for_at_most_ns) {
      ::usleep(1000);
    }
    // The store there by now (the folder came back, or was swapped between
    // the look at the store and this one): read it.
    struct stat store {};
    if (::stat(paths.store.c_str(), &store) == 0) return store_replaced;
    if (::stat(paths.folder.c_str(), &folder) != 0) {
      if (!paths.is_default || errno != ENOENT) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    } else if (!S_ISDIR(folder.st_mode)) {
      return ERROR_PATH_NOT_FOUND;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (cached_ != empty_tree()) install(empty_tree(), file_identity{}, false);
    out = cached_;
    generation = generation_;
    return ERROR_SUCCESS;
  }

  // Writes the tree as a new file beside the store and renames it over the
  // store, with the mode and owner give_mode_and_owner() chooses.
  //
  // Its modification time is later than the replaced file's, to the
  // nanosecond: a file made later may get the inode number of one that was
  // deleted, and the same size, but never the same identity, so that a
  // process never takes a newer store for the one it keeps.
  static LONG commit(const store_paths& paths, int folder_fd, const struct stat& folder, const key_tree& tree,
                     file_identity& identity) {
    std::string bytes = serialize(tree);
    LONG status = clear_next_file(folder_fd, paths.temp_name, paths.temp, folder);
    if (status != ERROR_SUCCESS) return status;
    unique_fd file(::openat(folder_fd, paths.temp_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file)
      return errno == EEXIST || errno == ELOOP ? fail_on(ERROR_ACCESS_DENIED, paths.temp)
                                               : error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    status = give_mode_and_owner(file.get(), folder_fd, paths.store_name, folder);
    if (status == ERROR_SUCCESS) status = write_whole(file.get(), bytes);
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    struct stat replaced {};
    if (::fstatat(folder_fd, paths.store_name.c_str(), &replaced, 0) == 0 && !later(times[1], replaced.st_mtim)) {
      times[1] = replaced.st_mtim;
      if (++times[1].tv_nsec == 1000000000) times[1] = {times[1].tv_sec + 1, 0};
    }
    if (status == ERROR_SUCCESS && ::futimens(file.get(), times) != 0)
      status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (status == ERROR_SUCCESS && ::fsync(file.get()) != 0) status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (status == ERROR_SUCCESS &&
        ::renameat(folder_fd, paths.temp_name.c_str(), folder_fd, paths.store_name.c_str()) != 0)
      status = error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    if (status != ERROR_SUCCESS) {
      ::unlinkat(folder_fd, paths.temp_name.c_str(), 0);
      return status;
    }
    (void)::fsync(folder_fd);
    // After the rename, which may change the time of the inode's change; an
    // identity that matches no file only makes the next read read the file.
    struct stat made {};
    identity = ::fstat(file.get(), &made) == 0 ? file_identity::of(made) : file_identity{};
    return ERROR_SUCCESS;
  }

  std::mutex lock_;  // the settings and the cache; never held across a wait or a read of the file
  std::shared_ptr<const store_paths> settings_;
  std::shared_ptr<const key_tree> cached_;
  file_identity cached_identity_;
  bool settled_ = false;
  std::uint64_t generation_ = 0;
};

store& the_store() {
  static store* instance = [] {
    static store made;
    ::pthread_atfork([] { the_store().before_fork(); }, [] { the_store().after_fork_in_parent(); },
                     [] { the_store().after_fork_in_child(); });
    return &made;
  }();
  return *instance;
}

}  // namespace

LONG current_tree(std::shared_ptr<const key_tree>& out, std::uint64_t& generation) {
  return the_store().current(out, generation);
}

std::shared_ptr<const key_tree> kept_tree(std::uint64_t& generation) { return the_store().kept(generation); }

LONG apply_change(const change_function& apply) { return the_store().change(apply); }

LONG store_writable() { return the_store().check_writable(); }

void reopen() { the_store().reopen(); }

void set_refuse_writes(bool refuse) { the_store().refuse_writes.store(refuse); }

}  // namespace hostwin::registry

namespace hostwin {

store_failure last_store_failure() { return registry::last_failure; }

}  // namespace hostwin
