// hostwin's store file: it survives concurrent, forked and killed writers,
// refuses bad files and sizes without touching them, keeps its mode and
// owner, gives every failed read a code of its own, and lets no user who may
// only read it, nor a file another user planted, decide what it holds.
#include "registry_test_support.h"

namespace hostwin_registry_tests {
namespace {

TEST_F(registry, refused_writes_leave_the_store_as_it_was) {
  key_holder key;
  create(orva, key);
  set(key.get(), u"Value", REG_SZ, abc);
  hostwin::test::refuse_registry_writes(true);
  BYTE data[2] = {1, 2};
  key_holder refused;
  EXPECT_EQ(RegSetValueExW(key.get(), u"Value", 0, REG_BINARY, data, 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, refused.out(),
                            nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, refused.out()),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, orva), ERROR_ACCESS_DENIED);
  EXPECT_EQ(get(orva, u"Value"), abc);  // reading goes on
}

TEST_F(registry, read_only_environment_refuses_writes) {
  {
    key_holder key;
    create(orva, key);
    set(key.get(), u"Value", REG_SZ, abc);
  }
  ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(orva, u"Value"), abc);
  key_holder key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_ALL_ACCESS, key.out()), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_QUERY_VALUE, key.out()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"Root", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6),
            ERROR_ACCESS_DENIED);
}

TEST_F(registry, corrupt_store_gives_error_codes_and_stays_as_it_was) {
  const std::string garbage = "this is no database, but a user's file\n" + std::string(5000, 'x');
  const std::string foreign_name = "foreign.db";
  struct bad_store {
    const char* name;
    std::string bytes;
  } const stores[] = {
      {"text", garbage},
      {"truncated_database_header", std::string("SQLite format 3\0", 16) + std::string(84, '\x07')},
  };
  for (const bad_store& bad : stores) {
    fs::path path = folder_ / (std::string(bad.name) + ".db");
    std::ofstream(path, std::ios::binary) << bad.bytes;
    use_store(path);
    HKEY key = nullptr;
    LONG open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, &key);
    EXPECT_NE(open, ERROR_SUCCESS) << bad.name;
    EXPECT_NE(open, ERROR_FILE_NOT_FOUND) << bad.name << ": a damaged store is not an empty one";
    EXPECT_NE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << bad.name;
    EXPECT_NE(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6),
              ERROR_SUCCESS)
        << bad.name;
    EXPECT_NE(RegDeleteTreeW(HKEY_LOCAL_MACHINE, orva), ERROR_SUCCESS) << bad.name;
    EXPECT_EQ(key, nullptr) << bad.name;
    hostwin::test::reopen_registry();
    EXPECT_EQ(file_bytes(path), bad.bytes) << bad.name << ": the file was changed";
  }
}

TEST_F(registry, store_in_a_missing_folder_gives_an_error_code) {
  fs::path path = folder_ / "no" / "such" / "registry.db";
  use_store(path);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, &key), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, orva), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(fs::exists(folder_ / "no"));
}

TEST_F(registry, two_processes_writing_one_key_lose_nothing) {
  constexpr int count = 1000;
  pid_t first = spawn_writer({"distinct", "A", std::to_string(count)});
  pid_t second = spawn_writer({"distinct", "B", std::to_string(count)});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(exit_status(first), 0);
  EXPECT_EQ(exit_status(second), 0);
  const char16_t* key = u"SOFTWARE\\ORVA\\Concurrency";
  int lost = 0;
  for (const char* tag : {"A", "B"}) {
    for (int i = 0; i < count; ++i) {
      std::string name = std::string(tag) + "-" + std::to_string(i);
      DWORD type = 0;
      std::optional<std::string> value = get(key, std::u16string(name.begin(), name.end()).c_str(), &type);
      auto number = static_cast<DWORD>(i);
      if (!value || type != REG_DWORD || *value != std::string(reinterpret_cast<const char*>(&number), 4)) ++lost;
    }
  }
  EXPECT_EQ(lost, 0);
  // The value both wrote holds one writer's last text, whole.
  std::optional<std::string> shared = get(key, u"Shared");
  ASSERT_TRUE(shared);
  std::string a = utf16_bytes(u"A999") + nul2, b = utf16_bytes(u"B999") + nul2;
  EXPECT_TRUE(*shared == a || *shared == b);
}

// Reads are served from memory while the store is unchanged; what another
// process commits is seen by the next read, found or not found before.
TEST_F(registry, reads_see_what_another_process_wrote_since) {
  const char16_t* key_path = u"SOFTWARE\\ORVA\\Concurrency";
  {
    key_holder key;
    create(orva, key);
    set(key.get(), u"Value", REG_SZ, abc);
  }
  EXPECT_EQ(get(orva, u"Value"), abc);
  EXPECT_EQ(get(key_path, u"Shared"), std::nullopt);  // the key is missing yet
  EXPECT_EQ(get(key_path, u"Shared"), std::nullopt);
  pid_t writer = spawn_writer({"distinct", "A", "1"});
  ASSERT_GT(writer, 0);
  ASSERT_EQ(exit_status(writer), 0);
  EXPECT_EQ(get(key_path, u"Shared"), utf16_bytes(u"A0") + nul2);
  EXPECT_EQ(get(orva, u"Value"), abc);
  writer = spawn_writer({"distinct", "A", "2"});
  ASSERT_GT(writer, 0);
  ASSERT_EQ(exit_status(writer), 0);
  EXPECT_EQ(get(key_path, u"Shared"), utf16_bytes(u"A1") + nul2);
}

TEST_F(registry, writer_killed_halfway_leaves_old_or_new_values) {
  constexpr int values = 40;
  const char16_t* key_path = u"SOFTWARE\\ORVA\\Concurrency";
  int output = -1;
  pid_t writer = spawn_writer({"cycle", std::to_string(values)}, &output);
  ASSERT_GT(writer, 0);
  // Wait for a few whole generations, then kill it in the middle of writing.
  char buffer[64];
  int generations = 0;
  while (generations < 3) {
    ssize_t got = ::read(output, buffer, sizeof buffer);
    ASSERT_GT(got, 0) << "the writer stopped";
    generations += static_cast<int>(std::count(buffer, buffer + got, '\n'));
  }
  ::usleep(3000);
  ::kill(writer, SIGKILL);
  EXPECT_EQ(exit_status(writer), 128 + SIGKILL);
  ::close(output);

  hostwin::test::reopen_registry();
  int generation_seen[2] = {-1, -1};
  for (int v = 0; v < values; ++v) {
    std::string name = "V" + std::to_string(v);
    std::optional<std::string> value = get(key_path, std::u16string(name.begin(), name.end()).c_str());
    ASSERT_TRUE(value) << name;
    ASSERT_EQ(value->size(), 4096u) << name;
    EXPECT_EQ(value->find_first_not_of((*value)[0]), std::string::npos) << name << ": torn";
    int generation = static_cast<unsigned char>((*value)[0]);
    // Values are written in order, so at most two generations are present:
    // a prefix of the new one and the rest of the old one.
    if (generation_seen[0] < 0) generation_seen[0] = generation;
    if (generation != generation_seen[0]) {
      if (generation_seen[1] < 0) generation_seen[1] = generation;
      EXPECT_EQ(generation, generation_seen[1]) << name;
      EXPECT_EQ((generation_seen[0] - generation + 256) % 256, 1) << name << ": not the generation before";
    }
  }
  // The store still takes writes.
  key_holder key;
  create(key_path, key);
  set(key.get(), u"After", REG_SZ, abc);
  EXPECT_EQ(get(key_path, u"After"), abc);
}

// Many processes meeting a store that is not there yet at one moment: it is
// made once, and every one of them writes. (An empty file is no store: see
// registry_damaged_store.)
struct new_store_case {
  const char* name;
  bool empty_file;
};

const new_store_case new_store_cases[] = {
    {"missing_file", false},
};

void PrintTo(const new_store_case& row, std::ostream* out) { *out << row.name; }
using registry_new_store = registry_table<new_store_case>;

TEST_P(registry_new_store, made_once_when_many_processes_open_it_at_once) {
  // Started one after the other, the writers meet the store at every stage
  // of its making.
  constexpr int rounds = 40;
  constexpr int writers = 4;
  constexpr int count = 3;
  const char16_t* key = u"SOFTWARE\\ORVA\\Concurrency";
  for (int round = 0; round < rounds; ++round) {
    fs::path path = folder_ / ("round" + std::to_string(round) + ".db");
    if (GetParam().empty_file) std::ofstream(path, std::ios::binary).close();
    use_store(path);
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
      pids.push_back(spawn_writer({"distinct", "T" + std::to_string(w), std::to_string(count)}));
      ASSERT_GT(pids.back(), 0);
    }
    for (int w = 0; w < writers; ++w) EXPECT_EQ(exit_status(pids[w]), 0) << "round " << round << ", writer " << w;
    for (int w = 0; w < writers; ++w) {
      for (int i = 0; i < count; ++i) {
        std::string name = "T" + std::to_string(w) + "-" + std::to_string(i);
        auto number = static_cast<DWORD>(i);
        EXPECT_EQ(get(key, std::u16string(name.begin(), name.end()).c_str()),
                  std::string(reinterpret_cast<const char*>(&number), 4))
            << "round " << round << ": " << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(stores, registry_new_store, testing::ValuesIn(new_store_cases), row_name());

// A user who may read the store file and nothing else (no write to the file
// or its folder) reads it, whether a writer has it open or none has.
struct unprivileged_case {
  const char* name;
  bool writer_keeps_it_open;
};

const unprivileged_case unprivileged_cases[] = {
    {"no_process_has_it_open", false},
    {"a_writer_has_it_open", true},
};

void PrintTo(const unprivileged_case& row, std::ostream* out) { *out << row.name; }
using registry_unprivileged_reader = registry_table<unprivileged_case>;

TEST_P(registry_unprivileged_reader, reads_and_may_not_write) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a reader as another user needs root";
  if (!others_may_run(HOSTWIN_REGISTRY_WRITER)) GTEST_SKIP() << "another user may not run " HOSTWIN_REGISTRY_WRITER;
  mode_t old_mask = ::umask(022);  // the store readable by all, as an administrator makes it
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  {
    key_holder key;
    create(u"SOFTWARE\\ORVA\\Concurrency", key);
    set(key.get(), u"Shared", REG_SZ, utf16_bytes(u"root") + nul2);
  }
  ::umask(old_mask);
  if (!GetParam().writer_keeps_it_open) hostwin::test::reopen_registry();
  int output = -1;
  pid_t reader = spawn_writer({"read", "Shared"}, &output, nullptr,
                              {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  ASSERT_GT(reader, 0);
  EXPECT_EQ(read_all(output), "query 0 root\nwrite 5\n") << GetParam().name;
  EXPECT_EQ(exit_status(reader), 0);
  EXPECT_EQ(get(u"SOFTWARE\\ORVA\\Concurrency", u"Shared"), utf16_bytes(u"root") + nul2);
}

INSTANTIATE_TEST_SUITE_P(readers, registry_unprivileged_reader, testing::ValuesIn(unprivileged_cases), row_name());

// A process that forks with the store open: the child's writes are kept,
// also when the parent exits first (the daemon's way) or writes beside it.
struct fork_case {
  const char* name;
  const char* how;
  bool parent_writes;
};

const fork_case fork_cases[] = {
    {"child_writes_after_the_parent_exited", "exit", false},
    {"parent_and_child_write_at_once", "stay", true},
};

void PrintTo(const fork_case& row, std::ostream* out) { *out << row.name; }
using registry_fork = registry_table<fork_case>;

TEST_P(registry_fork, child_writes_are_kept) {
  const fork_case& row = GetParam();
  constexpr int count = 50;
  int output = -1;
  int input = -1;
  pid_t parent = spawn_writer({"fork", row.how, std::to_string(count)}, &output, &input);
  ASSERT_GT(parent, 0);
  EXPECT_EQ(exit_status(parent), 0) << row.name;
  std::string line;
  char next = 0;
  while (::read(output, &next, 1) == 1 && next != '\n') line += next;
  EXPECT_EQ(line, "child ok") << row.name;
  // Read while the child still runs, as any other process would.
  const char16_t* key = u"SOFTWARE\\ORVA\\Concurrency";
  auto index = [](int i) { return std::string(reinterpret_cast<const char*>(&i), 4); };
  EXPECT_EQ(get(key, u"Parent"), index(1)) << row.name;
  for (int i = 0; i < count; ++i) {
    std::string child = "C" + std::to_string(i);
    EXPECT_EQ(get(key, std::u16string(child.begin(), child.end()).c_str()), index(i)) << row.name << ": " << child;
    std::string parent_name = "P" + std::to_string(i);
    EXPECT_EQ(get(key, std::u16string(parent_name.begin(), parent_name.end()).c_str()),
              row.parent_writes ? std::optional<std::string>(index(i)) : std::nullopt)
        << row.name << ": " << parent_name;
  }
  ::close(input);
  EXPECT_EQ(read_all(output), "") << row.name;  // ends as the child exits
}

INSTANTIATE_TEST_SUITE_P(forks, registry_fork, testing::ValuesIn(fork_cases), row_name());

// Sizes the store cannot hold (a row holds at most 10^9 bytes) are refused
// with an error, the value left as it was; nothing of the data is read.
struct oversize_case {
  const char* name;
  DWORD size;
};

const oversize_case oversize_cases[] = {
    {"one_byte_past_a_row", 1000000001u},
    {"two_gibibytes", 0x80000000u},
    {"two_gibibytes_and_sixteen", 0x80000010u},
    {"largest_size", 0xFFFFFFFFu},
};

void PrintTo(const oversize_case& row, std::ostream* out) { *out << row.name; }
using registry_oversize = registry_table<oversize_case>;

TEST_P(registry_oversize, is_refused_and_nothing_is_stored) {
  const oversize_case& row = GetParam();
  // Pages never written read as zeros and cost no memory.
  void* data = ::mmap(nullptr, 0x100000000ull, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(data, MAP_FAILED);
  key_holder key;
  create(orva, key);
  set(key.get(), u"Value", REG_BINARY, abc);
  EXPECT_EQ(RegSetValueExW(key.get(), u"Value", 0, REG_BINARY, static_cast<const BYTE*>(data), row.size),
            ERROR_INVALID_PARAMETER)
      << row.name;
  EXPECT_EQ(RegSetValueExW(key.get(), u"New", 0, REG_BINARY, static_cast<const BYTE*>(data), row.size),
            ERROR_INVALID_PARAMETER)
      << row.name;
  ::munmap(data, 0x100000000ull);
  EXPECT_EQ(get(orva, u"Value"), abc) << row.name;
  EXPECT_EQ(get(orva, u"New"), std::nullopt) << row.name;
}

INSTANTIATE_TEST_SUITE_P(sizes, registry_oversize, testing::ValuesIn(oversize_cases), row_name());

// Files of other programs, and the stores of release 0.1.0 (SQLite
// databases), which this release no longer reads: refused, and neither they
// nor their folder change.
inline std::string sqlite_database(std::uint32_t application_id) {
  std::string bytes = std::string("SQLite format 3\0", 16) + std::string(4096 - 16, '\0');
  bytes[16] = 0x10;  // page size 4096
  for (int i = 0; i < 4; ++i)
    bytes[68 + static_cast<std::size_t>(i)] = static_cast<char>(application_id >> (24 - 8 * i));
  return bytes;
}

struct foreign_file_case {
  const char* name;
  std::string bytes;
  std::string log;  // a write-ahead log beside it, when not empty
};

const foreign_file_case foreign_file_cases[] = {
    {"database_of_another_program", sqlite_database(12345), ""},
    {"store_of_release_0_1_0", sqlite_database(0x4D495245), ""},
    {"store_of_release_0_1_0_with_its_log", sqlite_database(0x4D495245), std::string(32, '\x37')},
    {"zip_archive", std::string("PK\3\4", 4) + std::string(60, '\0'), ""},
};

void PrintTo(const foreign_file_case& row, std::ostream* out) { *out << row.name; }
using registry_foreign_file = registry_table<foreign_file_case>;

TEST_P(registry_foreign_file, is_refused_untouched) {
  const foreign_file_case& row = GetParam();
  fs::path folder = folder_ / "other";
  fs::create_directory(folder);
  fs::path path = folder / "registry";
  std::ofstream(path, std::ios::binary) << row.bytes;
  if (!row.log.empty()) std::ofstream(path.string() + "-wal", std::ios::binary) << row.log;
  auto before = folder_contents(folder);
  use_store(path);
  expect_every_call_fails(ERROR_BADDB, row.name);
  hostwin::test::reopen_registry();
  EXPECT_EQ(folder_contents(folder), before) << row.name;
}

INSTANTIATE_TEST_SUITE_P(files, registry_foreign_file, testing::ValuesIn(foreign_file_cases), row_name());

// A store path that names no regular file is refused at once: opening a
// FIFO would wait for a writer, a device would never end.
struct not_a_file_case {
  const char* name;
  const char* kind;
};

const not_a_file_case not_a_file_cases[] = {
    {"fifo", "fifo"},     {"character_device", "device"}, {"socket", "socket"},
    {"folder", "folder"}, {"link_to_a_fifo", "link"},
};

void PrintTo(const not_a_file_case& row, std::ostream* out) { *out << row.name; }
using registry_not_a_file = registry_table<not_a_file_case>;

TEST_P(registry_not_a_file, is_refused_without_blocking) {
  const std::string kind = GetParam().kind;
  fs::path path = folder_ / "store";
  int listening = -1;
  if (kind == "fifo" || kind == "link") {
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0644), 0);
    path = kind == "fifo" ? folder_ / "fifo" : path;
    if (kind == "link") fs::create_symlink(folder_ / "fifo", path);
  } else if (kind == "device") {
    path = "/dev/zero";
  } else if (kind == "socket") {
    listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::listen(listening, 1);
  } else {
    fs::create_directory(path);
  }
  use_store(path);
  if (kind == "link") {
    // Read through the link; refused for writing, as every link in the
    // store's place is.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, &key), ERROR_CANTOPEN);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_NE(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6),
              ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
  } else {
    expect_every_call_fails(ERROR_CANTOPEN, kind);
  }
  if (listening >= 0) ::close(listening);
}

INSTANTIATE_TEST_SUITE_P(paths, registry_not_a_file, testing::ValuesIn(not_a_file_cases), row_name());

// --- the store file: readers that may not write, faults A to G ------------

TEST_F(registry, store_this_process_may_not_write_refuses_writes) {
  mode_t old_mask = ::umask(022);
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Shared", REG_SZ, abc);
  }
  ::umask(old_mask);
  hostwin::test::reopen_registry();
  if (may_run_as_another_user(folder_)) {
    // Another user reads a store that root made, and may not write it.
    EXPECT_EQ(run_reader({"read", "Shared"}, true), "query 0 abc\nwrite 5\n");
  } else {
    fs::permissions(store_, fs::perms::owner_read, fs::perm_options::replace);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(get(concurrency, u"Shared"), abc);
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"Root", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6),
              ERROR_ACCESS_DENIED);
    fs::permissions(folder_, fs::perms::owner_all);
  }
  EXPECT_EQ(get(concurrency, u"Shared"), abc);
}

TEST_F(registry, new_store_is_readable_by_every_user_whatever_the_umask) {
  mode_t old_mask = ::umask(077);
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Shared", REG_SZ, abc);
  }
  ::umask(old_mask);
  struct stat info {};
  ASSERT_EQ(::stat(store_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// G: every reason a read fails has a code of its own, none of them "nothing
// stored", and a read makes nothing: no store, no folder, no file beside it.
struct read_failure_case {
  const char* name;
  const char* setup;
  LONG status;
};

const read_failure_case read_failure_cases[] = {
    {"store_file_missing_is_nothing_stored", "missing", ERROR_FILE_NOT_FOUND},
    {"folder_missing", "no_folder", ERROR_PATH_NOT_FOUND},
    {"a_file_where_the_folder_should_be", "file_as_folder", ERROR_PATH_NOT_FOUND},
    {"empty_variable_names_no_store", "empty_variable", ERROR_PATH_NOT_FOUND},
    {"text_file", "text", ERROR_BADDB},
    {"empty_sqlite_database_of_another_program", "sqlite", ERROR_BADDB},
    {"device", "dev_null", ERROR_CANTOPEN},
};

void PrintTo(const read_failure_case& row, std::ostream* out) { *out << row.name; }
using registry_read_failure = registry_table<read_failure_case>;

TEST_P(registry_read_failure, has_a_code_of_its_own_and_makes_nothing) {
  const read_failure_case& row = GetParam();
  const std::string setup = row.setup;
  fs::path folder = folder_ / "store";
  fs::create_directory(folder);
  fs::path path = folder / "registry";
  if (setup == "no_folder") path = folder / "missing" / "registry";
  if (setup == "file_as_folder") {
    std::ofstream(folder / "file") << "a file";
    path = folder / "file" / "registry";
  }
  if (setup == "text") std::ofstream(path) << "SOFTWARE\\ORVA ModelName=SLIM15-PRO\n";
  if (setup == "sqlite") std::ofstream(path, std::ios::binary) << sqlite_database(0);
  if (setup == "dev_null") path = "/dev/null";
  use_store(path);
  if (setup == "empty_variable") {
    ::setenv("MODELINFO_REGISTRY", "", 1);
    hostwin::test::reopen_registry();
  }
  auto before = folder_contents(folder);
  HKEY key = reinterpret_cast<HKEY>(0x1234);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, &key), row.status) << row.name;
  EXPECT_EQ(key, nullptr) << row.name;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_ALL_ACCESS, &key), row.status) << row.name;
  EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"Root", nullptr, nullptr, nullptr, nullptr), row.status) << row.name;
  if (row.status != ERROR_FILE_NOT_FOUND) {  // a missing file is made by the first write
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              row.status)
        << row.name;
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6),
              row.status)
        << row.name;
  }
  hostwin::test::reopen_registry();
  EXPECT_EQ(folder_contents(folder), before) << row.name;
}

INSTANTIATE_TEST_SUITE_P(reasons, registry_read_failure, testing::ValuesIn(read_failure_cases), row_name());

TEST_F(registry, store_that_may_not_be_read_is_access_denied) {
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Shared", REG_SZ, abc);
  }
  fs::permissions(store_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  hostwin::test::reopen_registry();
  if (may_run_as_another_user(folder_)) {
    EXPECT_EQ(run_reader({"read", "Shared"}, true), "open 5\n");
  } else {
    fs::permissions(store_, fs::perms::none, fs::perm_options::replace);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    fs::permissions(store_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
}

// Store files that are ours no longer: damaged, cut, grown, of another
// version. Refused with ERROR_BADDB, left as they are, nothing made beside.
struct damaged_store_case {
  const char* name;
  void (*damage)(std::string& bytes);
};

const damaged_store_case damaged_store_cases[] = {
    {"a_byte_of_a_value_changed", [](std::string& bytes) { bytes[bytes.size() - 2] ^= 0x20; }},
    {"cut_by_a_byte", [](std::string& bytes) { bytes.pop_back(); }},
    {"a_byte_more", [](std::string& bytes) { bytes += '\0'; }},
    {"another_version", [](std::string& bytes) { bytes[8] = 3; }},
    {"header_alone", [](std::string& bytes) { bytes.resize(32); }},
    {"magic_alone", [](std::string& bytes) { bytes.resize(8); }},
    {"empty", [](std::string& bytes) { bytes.clear(); }},
    {"cut_in_its_header", [](std::string& bytes) { bytes.resize(20); }},
    {"cut_in_half", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
    // The header's next id is checked as the body is: by its checksum, and
    // against the ids in use and their bound.
    {"next_id_at_the_largest_signed_number",
     [](std::string& bytes) { bytes.replace(24, 8, "\xff\xff\xff\xff\xff\xff\xff\x7f", 8); }},
    {"next_id_changed_by_one", [](std::string& bytes) { bytes[24] = static_cast<char>(bytes[24] + 1); }},
};

void PrintTo(const damaged_store_case& row, std::ostream* out) { *out << row.name; }
using registry_damaged_store = registry_table<damaged_store_case>;

TEST_P(registry_damaged_store, is_refused_untouched) {
  const damaged_store_case& row = GetParam();
  {
    key_holder key;
    create(orva, key);
    set(key.get(), u"ModelName", REG_SZ, utf16_bytes(u"SLIM15-PRO"));
  }
  std::string bytes = file_bytes(store_);
  row.damage(bytes);
  fs::path folder = folder_ / "damaged";
  fs::create_directory(folder);
  fs::path path = folder / "registry";
  std::ofstream(path, std::ios::binary) << bytes;
  use_store(path);
  auto before = folder_contents(folder);
  expect_every_call_fails(ERROR_BADDB, row.name);
  hostwin::test::reopen_registry();
  EXPECT_EQ(folder_contents(folder), before) << row.name;
}

INSTANTIATE_TEST_SUITE_P(files, registry_damaged_store, testing::ValuesIn(damaged_store_cases), row_name());

// C: readers that may not write, while writers start, commit one value
// each and end, one after the other: no read fails, none goes back.
TEST_F(registry, readers_that_may_not_write_never_miss_a_committed_value) {
  mode_t old_mask = ::umask(022);
  {
    key_holder key;
    create(concurrency, key);
    DWORD zero = 0;
    set(key.get(), u"Counter", REG_DWORD, std::string(reinterpret_cast<const char*>(&zero), 4));
  }
  ::umask(old_mask);
  bool another_user = may_run_as_another_user(folder_);
  if (!another_user) ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
  int output = -1;
  pid_t watcher =
      spawn_writer({"watch", "Counter", "10"}, &output, nullptr, another_user ? as_nobody : std::vector<std::string>{});
  ::unsetenv("MODELINFO_REGISTRY_READONLY");
  ASSERT_GT(watcher, 0);
  int writers = 0;
  for (int status = 0; ::waitpid(watcher, &status, WNOHANG) == 0;) {
    pid_t writer = spawn_writer({"set", "Counter", std::to_string(++writers)});
    ASSERT_GT(writer, 0);
    ASSERT_EQ(exit_status(writer), 0) << "writer " << writers;
  }
  std::string watched = read_all(output);
  EXPECT_EQ(watched.rfind("reads ", 0), 0u) << watched;
  EXPECT_EQ(watched.find('\n'), watched.size() - 1) << writers << " writers; failed or older reads:\n" << watched;
}

// D: a change keeps the store file's mode, less any write of group or
// others, and its owner when that is the writer or the folder's owner; a
// file another user planted goes to the writer, readable by all. Readers
// need no other file (the lock file is no reader's business).
struct kept_mode_case {
  const char* name;
  fs::perms mode;
  bool owned_by_another_user;
  bool folder_of_that_user;
  fs::perms kept_mode;
  bool kept_by_that_user;
};

const kept_mode_case kept_mode_cases[] = {
    {"readable_by_all", fs::perms(0644), false, false, fs::perms(0644), false},
    {"readable_by_its_group", fs::perms(0640), false, false, fs::perms(0640), false},
    {"owner_alone", fs::perms(0600), false, false, fs::perms(0600), false},
    {"writable_by_all_loses_that", fs::perms(0666), false, false, fs::perms(0644), false},
    {"writable_by_its_group_loses_that", fs::perms(0660), false, false, fs::perms(0640), false},
    {"planted_by_another_user_goes_to_the_writer", fs::perms(0666), true, false, fs::perms(0644), false},
    {"planted_narrow_by_another_user_is_readable_by_all", fs::perms(0600), true, false, fs::perms(0644), false},
    {"of_the_folders_owner_stays_theirs", fs::perms(0644), true, true, fs::perms(0644), true},
};

void PrintTo(const kept_mode_case& row, std::ostream* out) { *out << row.name; }
using registry_kept_mode = registry_table<kept_mode_case>;

TEST_P(registry_kept_mode, survives_a_change) {
  const kept_mode_case& row = GetParam();
  if (row.owned_by_another_user && ::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  key_holder key;
  create(orva, key);
  set(key.get(), u"First", REG_SZ, abc);
  fs::permissions(store_, row.mode, fs::perm_options::replace);
  if (row.owned_by_another_user) {
    ASSERT_EQ(::chown(store_.c_str(), 65534, 65534), 0);
  }
  if (row.folder_of_that_user) {
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
  }
  set(key.get(), u"Second", REG_SZ, abc);
  struct stat info {};
  ASSERT_EQ(::stat(store_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, static_cast<unsigned>(row.kept_mode)) << row.name;
  EXPECT_EQ(info.st_uid, row.kept_by_that_user ? 65534u : ::geteuid()) << row.name;
  EXPECT_EQ(get(orva, u"Second"), abc) << row.name;
}

INSTANTIATE_TEST_SUITE_P(modes, registry_kept_mode, testing::ValuesIn(kept_mode_cases), row_name());

// E: links in the places of the store's files, as another user could make
// them in a shared folder: nothing is ever made at a link's target.
struct planted_link_case {
  const char* name;
  const char* suffix;  // the file the link stands in for
  LONG status;
};

const planted_link_case planted_link_cases[] = {
    {"store_is_a_dangling_link", "", ERROR_ACCESS_DENIED},
    {"lock_file_is_a_link", ".lock", ERROR_ACCESS_DENIED},
    {"next_file_is_a_link", ".new", ERROR_ACCESS_DENIED},
};

void PrintTo(const planted_link_case& row, std::ostream* out) { *out << row.name; }
using registry_planted_link = registry_table<planted_link_case>;

TEST_P(registry_planted_link, makes_nothing_at_its_target) {
  const planted_link_case& row = GetParam();
  fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_symlink(elsewhere / "target", store_.string() + row.suffix);
  key_holder key;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
            row.status)
      << row.name;
  EXPECT_TRUE(fs::is_empty(elsewhere)) << row.name << ": a file was made at the link's target";
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store_.string() + row.suffix)))
      << row.name << ": the link was replaced";
  EXPECT_EQ(hostwin::last_store_failure().file, store_.string() + row.suffix) << row.name;
}

INSTANTIATE_TEST_SUITE_P(links, registry_planted_link, testing::ValuesIn(planted_link_cases), row_name());

// F: a store deleted and made anew (its inode number possibly the old one's,
// its size the same) is seen at the next read of a process that read it.
TEST_F(registry, store_deleted_and_made_anew_is_seen_at_the_next_read) {
  for (int round = 1; round <= 20; ++round) {
    std::error_code ignored;
    for (const char* suffix : {"", ".lock"}) fs::remove(store_.string() + suffix, ignored);
    pid_t writer = spawn_writer({"set", "Counter", std::to_string(round)});
    ASSERT_GT(writer, 0);
    ASSERT_EQ(exit_status(writer), 0);
    auto expected = static_cast<DWORD>(round);
    EXPECT_EQ(get(concurrency, u"Counter"), std::string(reinterpret_cast<const char*>(&expected), 4))
        << "round " << round;
  }
}

// A write that finds no room fails with ERROR_DISK_FULL and leaves the
// store as it was, and no new file beside it.
TEST_F(registry, full_disk_refuses_the_write_and_leaves_the_store) {
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Shared", REG_SZ, abc);
  }
  std::string before = file_bytes(store_);
  int output = -1;
  pid_t writer = spawn_writer({"full", std::to_string(before.size() + 100), "Big", "100000"}, &output);
  ASSERT_GT(writer, 0);
  EXPECT_EQ(read_all(output), "write 112\n");
  EXPECT_EQ(exit_status(writer), 0);
  EXPECT_EQ(file_bytes(store_), before);
  EXPECT_FALSE(fs::exists(store_.string() + ".new"));
  EXPECT_EQ(get(concurrency, u"Shared"), abc);
  EXPECT_EQ(get(concurrency, u"Big"), std::nullopt);
}

// What a writer killed before its rename left is removed by the next one.
// A next file left by a writer killed before its rename, in a folder that a
// service user owns: the next writer removes it whoever it is, when the
// killed writer was the folder's owner; what a third user planted there is
// refused by name.
struct left_next_file_case {
  const char* name;
  const char* left_by;  // the user who makes the file, as setpriv's --reuid
  bool removed;
};

const left_next_file_case left_next_file_cases[] = {
    {"left_by_the_folders_owner", "65534", true},
    {"planted_by_a_third_user", "65533", false},
};

void PrintTo(const left_next_file_case& row, std::ostream* out) { *out << row.name; }
using registry_left_next_file = registry_table<left_next_file_case>;

TEST_P(registry_left_next_file, is_removed_by_the_next_writer_or_refused) {
  const left_next_file_case& row = GetParam();
  if (!may_run_as_another_user(folder_)) GTEST_SKIP() << "files of other users need root";
  fs::path service = folder_ / "service";
  fs::create_directory(service);
  ASSERT_EQ(::chown(service.c_str(), 65534, 65534), 0);
  fs::permissions(service, fs::perms(0777), fs::perm_options::replace);  // the third user may plant too
  use_store(service / "registry");
  std::string script = "cd '" + service.string() + "' && printf 'half a store' > registry.new";
  ASSERT_EQ(run_script(script, false, nullptr,
                       {"/usr/bin/setpriv", std::string("--reuid=") + row.left_by, "--regid=65534", "--clear-groups"}),
            0)
      << row.name;
  key_holder key;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
  if (row.removed) {
    EXPECT_EQ(status, ERROR_SUCCESS) << row.name;
    EXPECT_FALSE(fs::exists(service / "registry.new")) << row.name;
    hostwin::test::reopen_registry();
    EXPECT_EQ(hostwin::test::stored_key_path(orva), u"SOFTWARE\\ORVA") << row.name;
  } else {
    EXPECT_EQ(status, ERROR_ACCESS_DENIED) << row.name;
    EXPECT_EQ(hostwin::last_store_failure().file, (service / "registry.new").string()) << row.name;
    EXPECT_EQ(file_bytes(service / "registry.new"), "half a store") << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(files, registry_left_next_file, testing::ValuesIn(left_next_file_cases), row_name());

// A set-user-id program that uses the store ignores its caller's settings:
// run by nobody with MODELINFO_REGISTRY naming a folder nobody chose (and
// MODELINFO_REGISTRY_READONLY=1), it writes the default store, in a mount
// namespace of the test's own with an empty /var/lib.
TEST_F(registry, set_user_id_program_ignores_its_callers_settings) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a mount namespace of the test's own needs root and unshare";
  if (!may_run_as_another_user(folder_)) GTEST_SKIP() << "another user may not run " HOSTWIN_REGISTRY_WRITER;
  fs::path chosen = folder_ / "chosen";
  fs::create_directory(chosen);
  ASSERT_EQ(::chown(chosen.c_str(), 65534, 65534), 0);
  fs::path program = folder_ / "set-user-id-writer";
  fs::copy_file(HOSTWIN_REGISTRY_WRITER, program);
  ASSERT_EQ(::chown(program.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
  std::string said;
  ASSERT_EQ(run_script("findmnt -no OPTIONS -T '" + folder_.string() + "'", false, &said), 0);
  if (said.find("nosuid") != std::string::npos) GTEST_SKIP() << "the test's folder is on a nosuid mount";
  const std::string script =
      "set -e; mount -t tmpfs -o mode=0755 tmpfs /var/lib; MODELINFO_REGISTRY='" + (chosen / "registry").string() +
      "' MODELINFO_REGISTRY_READONLY=1 /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" +
      program.string() + "' distinct ok 1; ls -A '" + chosen.string() + "'; stat -c %U /var/lib/modelinfo/registry";
  EXPECT_EQ(run_script(script, false, &said, {"/usr/bin/unshare", "-m", "--propagation", "private"}), 0) << said;
  EXPECT_EQ(said, "root\n") << "the caller's settings chose the store";
  EXPECT_TRUE(fs::is_empty(chosen));
}

// An enumeration asks for one subkey or value at a time: the key's listing
// is made once for the store as it is, and anew once the store changed.
TEST_F(registry, enumeration_lists_a_key_once_per_store_generation) {
  constexpr DWORD subkeys = 1000;
  {
    key_holder parent;
    create(concurrency, parent);
    for (DWORD i = 0; i < subkeys; ++i) {
      key_holder child;
      std::string child_name = "K" + std::to_string(i);
      ASSERT_EQ(RegCreateKeyExW(parent.get(), std::u16string(child_name.begin(), child_name.end()).c_str(), 0, nullptr,
                                0, KEY_ALL_ACCESS, nullptr, child.out(), nullptr),
                ERROR_SUCCESS);
    }
    set(parent.get(), u"Value", REG_SZ, abc);
  }
  key_holder parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, concurrency, 0, KEY_READ, parent.out()), ERROR_SUCCESS);
  for (int round = 0; round < 2; ++round) {
    std::size_t before = hostwin::test::registry_listings_made();
    DWORD listed = 0;
    for (;; ++listed) {
      char16_t name[64];
      DWORD length = 64;
      LONG status = RegEnumKeyExW(parent.get(), listed, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) break;
      ASSERT_EQ(status, ERROR_SUCCESS);
    }
    char16_t name[64];
    DWORD length = 64;
    EXPECT_EQ(RegEnumValueW(parent.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(listed, subkeys);
    EXPECT_EQ(hostwin::test::registry_listings_made() - before, 1u) << "round " << round;
    // Another process changes the store: the next enumeration lists anew.
    ASSERT_EQ(exit_status(spawn_writer({"set", "Changed", std::to_string(round)})), 0);
  }
}

// How many bytes this process has read through read() and its kin.
std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t count = 0;
  while (io >> field >> count)
    if (field == "rchar:") return count;
  return 0;
}

// A large file that is no store, at the store's path: refused from its
// first bytes, without reading the rest.
TEST_F(registry, large_file_that_is_no_store_is_refused_from_its_header) {
  { std::ofstream(store_, std::ios::binary) << "not a store, and 300 MB long"; }
  fs::resize_file(store_, 300u << 20);  // sparse: costs no disk
  std::uint64_t before = bytes_read_so_far();
  expect_every_call_fails(ERROR_BADDB, "300 MB of another kind");
  EXPECT_LT(bytes_read_so_far() - before, 1u << 20);
}

// fork() in one thread while another waits for the writers' turn (a writer
// of another process keeps it): the fork returns at once, the wait goes on.
TEST_F(registry, fork_never_waits_for_a_writers_turn) {
  {
    key_holder key;
    create(orva, key);
  }
  std::optional<lock_holder> holder;
  holder.emplace(store_.string() + ".lock", "write", false);
  ASSERT_EQ(holder->said(), "held\n");
  hostwin::test::set_registry_lock_wait(10000);
  std::atomic<bool> waiting{true};
  std::atomic<LONG> written{-1};
  std::thread writer([&] {
    DWORD one = 1;
    written = RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    waiting = false;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(waiting.load()) << "the write did not wait for the other writer";
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  bool still_waiting = waiting.load();
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_TRUE(still_waiting) << "fork() waited for the writers' turn";
  holder.reset();  // the other writer's turn ends
  writer.join();
  EXPECT_EQ(written.load(), ERROR_SUCCESS);
}

TEST_F(registry, next_writer_removes_what_a_killed_one_left) {
  std::ofstream(store_.string() + ".new") << "half a store";
  key_holder key;
  create(orva, key);
  set(key.get(), u"Value", REG_SZ, abc);
  EXPECT_FALSE(fs::exists(store_.string() + ".new"));
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(orva, u"Value"), abc);
}

// --- who decides what the store holds: only a process that may write it ---

// 1: a user who may only read the store cannot keep its writers out, in any
// way a lock file allows: an flock, a read lock through a descriptor opened
// read-only (of a lock file an earlier build left readable by all), a write
// lock (which needs a descriptor it may not open).
struct reader_lock_case {
  const char* name;
  const char* how;
  const char* holder_says;
};

const reader_lock_case reader_lock_cases[] = {
    {"flock_of_the_lock_file", "flock", "held\n"},
    {"read_lock_of_a_lock_file_readable_by_all", "read", "held\n"},
    {"write_lock_needs_a_descriptor_it_may_not_open", "write", "open 13\n"},
};

void PrintTo(const reader_lock_case& row, std::ostream* out) { *out << row.name; }
using registry_reader_lock = registry_table<reader_lock_case>;

TEST_P(registry_reader_lock, never_keeps_a_writer_out) {
  const reader_lock_case& row = GetParam();
  if (!may_run_as_another_user(folder_)) GTEST_SKIP() << "running a reader as another user needs root";
  mode_t old_mask = ::umask(022);
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Shared", REG_SZ, abc);
  }
  ::umask(old_mask);
  fs::path lock = store_.string() + ".lock";
  fs::permissions(lock, fs::perms(0644), fs::perm_options::replace);  // as an earlier build made it
  hostwin::test::set_registry_lock_wait(2000);
  {
    lock_holder reader(lock, row.how, true);
    EXPECT_EQ(reader.said(), row.holder_says) << row.name;
    key_holder key;
    create(concurrency, key);
    EXPECT_EQ(RegSetValueExW(key.get(), u"Root", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6),
              ERROR_SUCCESS)
        << row.name;
  }
  hostwin::test::set_registry_lock_wait(10000);
  hostwin::test::reopen_registry();
  EXPECT_EQ(get(concurrency, u"Root"), abc) << row.name;
  struct stat info {};
  ASSERT_EQ(::stat(lock.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << row.name << ": the lock file is open to other users";
}

INSTANTIATE_TEST_SUITE_P(locks, registry_reader_lock, testing::ValuesIn(reader_lock_cases), row_name());

// A writer that keeps its turn past the wait: the write fails with
// ERROR_BUSY, which names the lock file and the writer; reads go on.
TEST_F(registry, writer_in_its_turn_past_the_wait_makes_the_store_busy) {
  {
    key_holder key;
    create(concurrency, key);
    set(key.get(), u"Shared", REG_SZ, abc);
  }
  fs::path lock = store_.string() + ".lock";
  hostwin::test::set_registry_lock_wait(200);
  {
    lock_holder writer(lock, "write", false);
    ASSERT_EQ(writer.said(), "held\n");
    key_holder key;
    create(concurrency, key);
    EXPECT_EQ(RegSetValueExW(key.get(), u"Late", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6), ERROR_BUSY);
    hostwin::store_failure failure = hostwin::last_store_failure();
    EXPECT_EQ(failure.code, ERROR_BUSY);
    EXPECT_EQ(failure.file, lock.string());
    EXPECT_EQ(failure.holder, writer.pid());
    EXPECT_EQ(get(concurrency, u"Shared"), abc);
    EXPECT_EQ(get(concurrency, u"Late"), std::nullopt);
  }
  hostwin::test::set_registry_lock_wait(10000);
  key_holder key;
  create(concurrency, key);
  set(key.get(), u"Late", REG_SZ, abc);
  EXPECT_EQ(hostwin::last_store_failure().code, ERROR_SUCCESS);
}

// 3 and 4: what another user plants in a folder that every user may write
// (sticky, as /tmp): a lock or next file that is not the writer's is refused
// by name and never followed; a store file of theirs is replaced by one of
// the writer's, which they may not write.
struct planted_case {
  const char* name;
  const char* plant;    // run as the other user, in the folder
  const char* refused;  // the file the refusal names, "" when the write succeeds
};

const planted_case planted_cases[] = {
    {"lock_file_a_fifo", "mkfifo registry.lock", "registry.lock"},
    {"lock_file_a_link", "ln -s target registry.lock", "registry.lock"},
    {"lock_file_of_another_user", "touch registry.lock && chmod 666 registry.lock", "registry.lock"},
    {"next_file_a_folder", "mkdir registry.new", "registry.new"},
    {"next_file_a_link", "ln -s target registry.new", "registry.new"},
    {"next_file_of_another_user", "touch registry.new && chmod 666 registry.new", "registry.new"},
    {"next_file_a_fifo", "mkfifo registry.new", "registry.new"},
    {"store_of_another_user_open_to_all", "cat STORE > registry && chmod 666 registry", ""},
};

void PrintTo(const planted_case& row, std::ostream* out) { *out << row.name; }
using registry_planted = registry_table<planted_case>;

TEST_P(registry_planted, is_refused_by_name_or_replaced) {
  const planted_case& row = GetParam();
  if (!may_run_as_another_user(folder_)) GTEST_SKIP() << "planting files as another user needs root";
  fs::path shared = folder_ / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
  // A whole store, as the other user would copy one there.
  {
    key_holder made;
    create(orva, made);
  }
  std::string plant = row.plant;
  if (std::size_t at = plant.find("STORE"); at != std::string::npos) plant.replace(at, 5, "'" + store_.string() + "'");
  use_store(shared / "registry");
  ASSERT_EQ(run_script("cd '" + shared.string() + "' && " + plant, true), 0) << row.name;
  auto planted = folder_contents(shared);
  const std::string refused = row.refused;
  key_holder key;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
  if (!refused.empty()) {
    EXPECT_EQ(status, ERROR_ACCESS_DENIED) << row.name;
    EXPECT_EQ(hostwin::last_store_failure().file, (shared / refused).string()) << row.name;
    EXPECT_FALSE(fs::exists(shared / "target")) << row.name << ": a file was made at the link's target";
    auto after = folder_contents(shared);
    for (const auto& [name, bytes] : planted)
      EXPECT_TRUE(after.count(name) == 1 && after[name] == bytes)
          << row.name << ": " << name << " was changed or removed";
    return;
  }
  ASSERT_EQ(status, ERROR_SUCCESS) << row.name;
  set(key.get(), u"SystemConfiguration", REG_SZ, abc);
  struct stat info {};
  ASSERT_EQ(::stat(store_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid()) << row.name;
  EXPECT_EQ(info.st_mode & 07777, 0644u) << row.name;
  // The other user reads what the writer stored and may change none of it.
  std::string said;
  run_script("echo x > '" + store_.string() + "'", true, &said);
  EXPECT_EQ(get(orva, u"SystemConfiguration"), abc) << row.name;
}

INSTANTIATE_TEST_SUITE_P(files, registry_planted, testing::ValuesIn(planted_cases), row_name());

// 3 and 4 for the default folder, in a mount namespace of the test's own
// with an empty /var/lib: before anything is stored, a read finds nothing
// stored (and makes nothing); the first write makes the folder 0755 and the
// store 0644 whatever the writer's umask, so that another user reads it.
TEST(registry_default_folder, missing_is_nothing_stored_and_made_for_every_reader) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    GTEST_SKIP() << "a mount namespace of the test's own needs root and unshare";
  if (!others_may_run(HOSTWIN_REGISTRY_WRITER)) GTEST_SKIP() << "another user may not run " HOSTWIN_REGISTRY_WRITER;
  const std::string writer = HOSTWIN_REGISTRY_WRITER;
  const std::string script =
      "set -e; mount -t tmpfs -o mode=0755 tmpfs /var/lib; unset MODELINFO_REGISTRY MODELINFO_REGISTRY_READONLY; '" +
      writer + "' read Shared; test ! -e /var/lib/modelinfo; (umask 077; '" + writer +
      "' distinct ok 1); stat -c %a /var/lib/modelinfo /var/lib/modelinfo/registry; " +
      "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" + writer + "' read Shared";
  std::string said;
  EXPECT_EQ(run_script(script, false, &said, {"/usr/bin/unshare", "-m", "--propagation", "private"}), 0) << said;
  EXPECT_EQ(said, "open 2\n755\n644\nquery 0 ok0\nwrite 5\n");
}

// 5: an open for a read finds its key in the tree read last, without a look
// at the file; the query that follows looks. A store made anew meanwhile
// (its keys under other ids) is still read at the key's path, and a key
// that is no longer there reads as nothing stored, never as another key.
TEST_F(registry, read_opened_from_the_kept_tree_follows_a_store_made_anew) {
  {
    key_holder first;
    create(u"SOFTWARE\\ORVA\\First", first);  // so that the keys below get other ids than a new store's
    key_holder gone;
    create(u"SOFTWARE\\ORVA\\Gone", gone);
    set(gone.get(), u"Value", REG_SZ, abc);
    key_holder key;
    create(concurrency, key);
    DWORD one = 1;
    set(key.get(), u"Counter", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), 4));
  }
  key_holder held;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, concurrency, 0, KEY_QUERY_VALUE, held.out()), ERROR_SUCCESS);
  ASSERT_EQ(get(orva, u"Missing"), std::nullopt);
  std::error_code ignored;
  fs::remove(store_, ignored);
  pid_t writer = spawn_writer({"set", "Counter", "7"});
  ASSERT_GT(writer, 0);
  ASSERT_EQ(exit_status(writer), 0);

  DWORD seven = 7;
  const std::string expected(reinterpret_cast<const char*>(&seven), 4);
  EXPECT_EQ(get(concurrency, u"Counter"), expected);
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(held.get(), u"Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  // Gone's key is not in the new store: the open may find it in the tree
  // kept, but the pair reads as nothing stored.
  key_holder gone;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVA\\Gone", 0, KEY_QUERY_VALUE, gone.out());
  if (status == ERROR_SUCCESS) status = RegQueryValueExW(gone.get(), u"Value", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace hostwin_registry_tests
