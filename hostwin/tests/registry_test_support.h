// What the registry tests share: a store file of its own for each test,
// key handles closed at the end of their scope, tables of cases that name
// their rows, and helper processes (the writer, a lock holder, a shell
// script), run as another user where the test may.
#pragma once

#include <hostwin/test_controls.h>
#include <hostwin/windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hostwin_registry_tests {

namespace fs = std::filesystem;
using hostwin::test::live_key_handles;

inline const char16_t* const orva = u"SOFTWARE\\ORVA";
inline constexpr unsigned char poison = 0xAB;
inline constexpr DWORD poison_dword = 0xDEADBEEF;

inline std::string utf16_bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

inline std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A key handle closed at the end of the test's scope.
class key_holder {
 public:
  key_holder() = default;
  ~key_holder() {
    if (key_ != nullptr && key_ != HKEY_LOCAL_MACHINE) RegCloseKey(key_);
  }
  key_holder(const key_holder&) = delete;
  key_holder& operator=(const key_holder&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Each test gets a store file of its own in a fresh folder.
class registry : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hostwin-registry-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    use_store(folder_ / "registry.db");
  }
  void TearDown() override {
    hostwin::test::refuse_registry_writes(false);
    EXPECT_EQ(live_key_handles(), 0u) << "a key handle was left open";
    ::unsetenv("MODELINFO_REGISTRY_READONLY");
    hostwin::test::reopen_registry();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void use_store(const fs::path& path) {
    store_ = path;
    ::setenv("MODELINFO_REGISTRY", path.c_str(), 1);
    hostwin::test::reopen_registry();
  }

  static void create(const char16_t* path, key_holder& key, REGSAM access = KEY_ALL_ACCESS) {
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key.out(),
                              nullptr),
              ERROR_SUCCESS);
  }
  static void set(HKEY key, const char16_t* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  static std::optional<std::string> get(const char16_t* path, const char16_t* name, DWORD* type = nullptr) {
    key_holder key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return std::nullopt;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::string bytes(size, '\0');
    if (RegQueryValueExW(key.get(), name, nullptr, type, reinterpret_cast<BYTE*>(&bytes[0]), &size) != ERROR_SUCCESS)
      return std::nullopt;
    bytes.resize(size);
    return bytes;
  }

  fs::path folder_;
  fs::path store_;
};

// Tables of cases: each row names itself, in test names and in failures
// (each row type has its PrintTo).
template <class Row>
class registry_table : public registry, public testing::WithParamInterface<Row> {};

struct row_name {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

inline const std::string abc = utf16_bytes(u"abc");
inline const std::string nul2(2, '\0');
inline const std::string p(1, static_cast<char>(poison));

// Spawns the writer helper with the test's store, through `runner` (a
// program that runs another, as setpriv) when given. Its standard output is a
// pipe the test reads when `output` is given; its standard input one the test
// writes (or closes, to let a gated writer start) when `input` is given.
inline pid_t spawn_program(std::vector<std::string> args, int* output = nullptr, int* input = nullptr) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int out_ends[2] = {-1, -1};
  int in_ends[2] = {-1, -1};
  if (output != nullptr) {
    if (::pipe(out_ends) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, out_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_ends[0]);
  }
  if (input != nullptr) {
    if (::pipe(in_ends) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, in_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, in_ends[1]);
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    ::close(out_ends[1]);
    *output = out_ends[0];
  }
  if (input != nullptr) {
    ::close(in_ends[0]);
    *input = in_ends[1];
  }
  return rc == 0 ? pid : -1;
}

inline pid_t spawn_writer(const std::vector<std::string>& args, int* output = nullptr, int* input = nullptr,
                          const std::vector<std::string>& runner = {}) {
  std::vector<std::string> all = runner;
  all.push_back(HOSTWIN_REGISTRY_WRITER);
  all.insert(all.end(), args.begin(), args.end());
  return spawn_program(std::move(all), output, input);
}

// Everything a pipe gives until its last writer closes it.
inline std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

inline int exit_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether any user may run the program: it and every folder above it open
// to others.
inline bool others_may_run(fs::path path) {
  for (path = fs::absolute(path); !path.empty(); path = path.parent_path()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    if (path == path.root_path()) break;
  }
  return true;
}

// Opening, creating and writing all fail with `expected` and hand out no
// handle.
inline void expect_every_call_fails(LONG expected, const std::string& context) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, &key), expected) << context;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), expected)
      << context;
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6), expected)
      << context;
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, orva), expected) << context;
  EXPECT_EQ(key, nullptr) << context;
}

// What is in a folder: names and contents, to see that nothing was changed
// or added beside a file.
inline std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder))
    contents[entry.path().filename().string()] = entry.is_regular_file() ? file_bytes(entry.path()) : "";
  return contents;
}

inline const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups"};

// Whether this test may run a helper as another user: as root, with the
// helper open to every user. The store's folder is then made readable by all.
inline bool may_run_as_another_user(const fs::path& folder) {
  if (::geteuid() != 0 || !others_may_run(HOSTWIN_REGISTRY_WRITER)) return false;
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  return true;
}

// The helper's output for `args`, run as another user where this test may,
// else with the store read-only (MODELINFO_REGISTRY_READONLY=1).
inline std::string run_reader(const std::vector<std::string>& args, bool another_user) {
  if (!another_user) ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
  int output = -1;
  pid_t reader = spawn_writer(args, &output, nullptr, another_user ? as_nobody : std::vector<std::string>{});
  ::unsetenv("MODELINFO_REGISTRY_READONLY");
  if (reader <= 0) return "no reader";
  std::string text = read_all(output);
  exit_status(reader);
  return text;
}

inline const char16_t* const concurrency = u"SOFTWARE\\ORVA\\Concurrency";

// Runs a shell script, as another user when `as_another_user`; its exit
// status, and what it printed when `output` is given.
inline int run_script(const std::string& script, bool as_another_user, std::string* output = nullptr,
                      const std::vector<std::string>& runner = {}) {
  std::vector<std::string> all = runner;
  if (as_another_user) all.insert(all.end(), as_nobody.begin(), as_nobody.end());
  all.insert(all.end(), {"/bin/sh", "-c", script});
  int out = -1;
  pid_t pid = spawn_program(std::move(all), output != nullptr ? &out : nullptr);
  if (output != nullptr && out >= 0) *output = read_all(out);
  return pid > 0 ? exit_status(pid) : -1;
}

// A helper that holds a lock on a file until the test lets it go.
class lock_holder {
 public:
  lock_holder(const fs::path& path, const char* how, bool as_another_user) {
    int output = -1;
    pid_ = spawn_writer({"hold", path.string(), how}, &output, &input_,
                        as_another_user ? as_nobody : std::vector<std::string>{});
    if (pid_ <= 0) return;
    output_ = ::fdopen(output, "r");
    char line[64] = {};
    if (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr) said_ = line;
  }
  ~lock_holder() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) exit_status(pid_);
    if (output_ != nullptr) std::fclose(output_);
  }
  lock_holder(const lock_holder&) = delete;
  lock_holder& operator=(const lock_holder&) = delete;
  const std::string& said() const { return said_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
  std::string said_;
};

}  // namespace hostwin_registry_tests
