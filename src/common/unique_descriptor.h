// Owner of a C run-time file descriptor: closed once, on every path.
#pragma once

#include "common/platform.h"
#include "common/unique_owner.h"

namespace modelinfo {

struct descriptor_policy {
  using value_type = int;
  static value_type empty() noexcept { return -1; }
  static bool is_empty(const value_type& fd) noexcept { return fd < 0; }
  // The files are read; a close that fails loses nothing.
  static void release(value_type& fd) noexcept { (void)_close(fd); }
};
using unique_descriptor = unique_owner<descriptor_policy>;

}  // namespace modelinfo
