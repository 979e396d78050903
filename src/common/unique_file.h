// Owner of a C run-time FILE stream: closed once, on every path.
#pragma once

#include <cstdio>
#include <memory>

namespace modelinfo {

struct file_closer {
  // The streams are read; a close that fails loses nothing.
  void operator()(std::FILE* stream) const noexcept { (void)std::fclose(stream); }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

}  // namespace modelinfo
