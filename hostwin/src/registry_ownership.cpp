#include "registry_ownership.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "registry_errors.h"

namespace hostwin::registry {

thread_local store_failure last_failure;

LONG fail_on(LONG code, const std::string& file, std::string reason, long holder) {
  last_failure = {code, file, holder, std::move(reason)};
  return code;
}

bool made_by_a_writer(const struct stat& info, const struct stat& folder) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && (info.st_uid == ::geteuid() || info.st_uid == folder.st_uid);
}

LONG writable(const store_paths& paths, bool refuse_writes) {
  if (paths.read_only || refuse_writes) return ERROR_ACCESS_DENIED;
  // Only the default folder is made, and by writers, for every user to
  // read whatever the writer's umask.
  if (paths.is_default && ::mkdir(default_folder, 0755) == 0) (void)::chmod(default_folder, 0755);
  struct stat folder {};
  if (::stat(paths.folder.c_str(), &folder) != 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(folder.st_mode)) return ERROR_PATH_NOT_FOUND;
  // A folder or store gone meanwhile (swapped) is not a refusal.
  if (::faccessat(AT_FDCWD, paths.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat info {};
  if (::lstat(paths.store.c_str(), &info) != 0) return ERROR_SUCCESS;
  // The writers' lock lies beside the path: writers through the link and
  // through its target would take turns on two locks and lose each other's
  // commits, and the rename would put a file in the link's place.
  if (S_ISLNK(info.st_mode))
    return fail_on(ERROR_ACCESS_DENIED, paths.store,
                   "is a symbolic link, which a write would replace by a file: link the store's folder instead");
  if (S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, paths.store.c_str(), W_OK, AT_EACCESS) != 0)
    return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

LONG clear_next_file(int folder_fd, const std::string& name, const std::string& temp, const struct stat& folder) {
  struct stat left {};
  if (::fstatat(folder_fd, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0) return ERROR_SUCCESS;
  // Under the writers' turn no writer is making it: a writer that made it was
  // killed before its rename, as this user or as the folder's owner.
  if (!made_by_a_writer(left, folder)) return fail_on(ERROR_ACCESS_DENIED, temp);
  if (::unlinkat(folder_fd, name.c_str(), 0) != 0 && errno != ENOENT) return fail_on(ERROR_ACCESS_DENIED, temp);
  return ERROR_SUCCESS;
}

LONG give_mode_and_owner(int fd, int folder_fd, const std::string& replaced, const struct stat& folder) {
  mode_t mode = 0644;
  struct stat old {};
  if (::fstatat(folder_fd, replaced.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
      (old.st_uid == ::geteuid() || old.st_uid == folder.st_uid)) {
    // Another owner only where this process may give files away; where it
    // may not, the new file stays the writer's own, which is as sound.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      const bool given_away = ::fchown(fd, old.st_uid, old.st_gid) == 0;
      static_cast<void>(given_away);
    }
    mode = old.st_mode & 0755;
  }
  // Set, not left to the umask: a reader that may not read the store would
  // identify anew and take another model's settings, so a store whose mode
  // cannot be set is not written.
  return ::fchmod(fd, mode) == 0 ? ERROR_SUCCESS : error_of_errno(errno, ERROR_PATH_NOT_FOUND);
}

}  // namespace hostwin::registry
