// Test main: on the host, every test program gets a registry store of its own
// (unless the environment names one), so suites never touch the machine's
// store and may run side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#  include <unistd.h>
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#if !defined(_WIN32)
  std::string store;
  if (std::getenv("MODELINFO_REGISTRY") == nullptr) {
    store =
        (std::filesystem::temp_directory_path() / ("modelinfo-test-registry-" + std::to_string(::getpid()))).string();
    ::setenv("MODELINFO_REGISTRY", store.c_str(), 1);
  }
#endif
  int result = RUN_ALL_TESTS();
#if !defined(_WIN32)
  if (!store.empty()) {
    std::error_code ignored;
    for (const char* suffix : {"", ".lock", ".new"}) std::filesystem::remove(store + suffix, ignored);
  }
#endif
  return result;
}
