// A file descriptor owned: closed when its owner ends, through the
// library's owner template.
#pragma once

#include <unistd.h>

#include "common/unique_owner.h"

namespace hostwin {

struct descriptor_policy {
  using value_type = int;
  static value_type empty() noexcept { return -1; }
  static bool is_empty(const value_type& fd) noexcept { return fd < 0; }
  static void release(value_type& fd) noexcept { ::close(fd); }
};

using unique_fd = modelinfo::unique_owner<descriptor_policy>;

}  // namespace hostwin
