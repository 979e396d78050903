// The store's file as the system shows it: what tells one file from another
// (or from itself before a change), and the whole file read or written.
#pragma once

#include <ctime>
#include <string>

#include <sys/stat.h>

#include "registry_format.h"

namespace hostwin::registry {

// Device and inode tell one file from another; the link count, size and
// times a file from itself before a change: a rename over it or its removal
// changes its link count, a write in place its size or its times (the time
// of the inode's change, which no user can set back, always).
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
  bool operator==(const file_identity& other) const {
    return device == other.device && inode == other.inode && links == other.links && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
  bool operator!=(const file_identity& other) const { return !(*this == other); }
};

// Whether `a` is later than `b`.
inline bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Reads the store file open as `fd`, of `size` bytes as fstat said: its
// header first, so that a file that is no store is refused before its body
// is read. ERROR_BADDB with `why` in a few words for a file that is no whole
// store; `out` is then unchanged.
LONG read_store_file(int fd, off_t size, key_tree& out, std::string& why);

// Writes all of `bytes` to `fd`.
LONG write_whole(int fd, const std::string& bytes);

}  // namespace hostwin::registry
