#include "registry_lock.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "registry_errors.h"
#include "registry_ownership.h"

namespace hostwin::registry {
namespace {

std::atomic<int> lock_wait_ms{10000};
// Whether a thread of this process is in the writers' turn.
std::atomic<bool> process_in_turn{false};

// Whether the name still names the file opened.
bool names(int folder_fd, const std::string& name, const struct stat& opened) {
  struct stat now {};
  return ::fstatat(folder_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
         now.st_ino == opened.st_ino;
}

}  // namespace

int lock_wait() { return lock_wait_ms.load(); }
void set_lock_wait(int milliseconds) { lock_wait_ms.store(milliseconds); }

writer_lock::~writer_lock() { give_back(); }

void writer_lock::give_back() {
  fd_.reset();
  if (in_turn_) process_in_turn.store(false);
  in_turn_ = false;
}

void writer_lock::after_fork_in_child() { process_in_turn.store(false); }

LONG writer_lock::take(int folder_fd, const std::string& name, const std::string& path, const struct stat& folder,
                       bool wait) {
  int waited = 0;
  for (bool expected = false; !process_in_turn.compare_exchange_weak(expected, true); expected = false) {
    if (!wait || waited >= lock_wait_ms.load()) return fail_on(ERROR_BUSY, path, {}, ::getpid());
    ::usleep(1000);
    ++waited;
  }
  in_turn_ = true;
  return take_file(folder_fd, name, path, folder, wait, waited);
}

LONG writer_lock::take_file(int folder_fd, const std::string& name, const std::string& path, const struct stat& folder,
                            bool wait, int& waited) {
  for (;;) {
    fd_.reset(
        ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd_) {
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
        if (names(folder_fd, name, info)) return ERROR_SUCCESS;
        break;  // another writer replaced the lock file meanwhile: lock the new one
      }
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
      struct flock holder = whole;
      bool known = ::fcntl(fd_.get(), F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
      // Writers take write locks only: a read lock is a reader's that
      // opened the file before it was narrowed. The file is replaced.
      if (known && holder.l_type == F_RDLCK && info.st_uid == ::geteuid()) {
        if (names(folder_fd, name, info)) ::unlinkat(folder_fd, name.c_str(), 0);
        break;
      }
      if (!wait || waited >= lock_wait_ms.load()) return fail_on(ERROR_BUSY, path, {}, known ? holder.l_pid : 0);
      if (!names(folder_fd, name, info)) break;
      ::usleep(1000);
    }
    fd_.reset();
  }
}

}  // namespace hostwin::registry
