/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with its
 * contents on destruction. The name joins process id, clock reading and a counter, which keeps
 * parallel test programs and several folders within one program apart.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#  include <process.h>
#  define getpid _getpid
#else
#  include <unistd.h>
#endif

namespace modelinfo::test {

temp_dir::temp_dir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("modelinfo-test-" + std::to_string(getpid()) + "-" +
                                                               std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code error;
    // create_directory returns false both for a name already taken and for an error; either way
    // the next attempt uses a new counter value.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

temp_dir::~temp_dir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// An empty name gives the folder's own path with a separator at the end.
std::string temp_dir::file(std::string_view name) const { return (path_ / std::string(name)).string(); }

std::string temp_dir::write(std::string_view name, std::string_view bytes) const {
  std::string target = file(name);
  // An existing file of that name is replaced, not appended to.
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target);
  return target;
}

}  // namespace modelinfo::test
