// A second process for the registry's concurrency tests: writes values of
// HKEY_LOCAL_MACHINE\SOFTWARE\ORVA\Concurrency in the store MODELINFO_REGISTRY
// names.
//   registry_writer distinct TAG COUNT   values TAG-0 .. TAG-(COUNT-1), each its
//                                         index as REG_DWORD, and "Shared" = TAG
//   registry_writer cycle VALUES          forever: for generation 1, 2, ... every
//                                         value V0 .. V(VALUES-1) as 4096 bytes of
//                                         the generation's low byte
//   registry_writer read NAME             prints the REG_SZ value NAME (as ASCII)
//                                         and the result of writing it back
//   registry_writer set NAME N            NAME = N as REG_DWORD
//   registry_writer full BYTES NAME SIZE  with files limited to BYTES (as a
//                                         disk that is full), writes NAME as
//                                         SIZE bytes and prints the result
//   registry_writer watch NAME SECONDS   reads the REG_DWORD value NAME for
//                                         SECONDS, each read an open, a query
//                                         and a close of a store opened anew;
//                                         prints "reads N", then
//                                         "failed STATUS" for each failed read
//                                         and "older" for a value read smaller
//                                         than one read before
//   registry_writer identify NAME TEXT SECONDS  for SECONDS, reads the REG_SZ
//                                         value NAME of the store kept open, as a
//                                         service identifying in a loop does; a
//                                         read that fails is followed, as the
//                                         library does, by a write of "ANOTHER"
//                                         (identified anew); prints "reads N",
//                                         then "failed STATUS", "wrote ANOTHER"
//                                         and "read VALUE" for each read that was
//                                         not TEXT (the first 50)
//   registry_writer fork exit|stay COUNT  writes "Parent", forks with the store
//                                         open; the child writes C0 .. C(COUNT-1)
//                                         (after the parent exited, for "exit"),
//                                         prints "child ok" and exits when its
//                                         standard input ends; the parent writes
//                                         P0 .. P(COUNT-1) (for "stay") and exits
//   registry_writer hold PATH flock|read|write  takes an flock, or an fcntl read
//                                         or write lock, of the file PATH (opened
//                                         read-only, for the write lock read-write),
//                                         prints "held", or "open E" or "lock E"
//                                         with the errno, and keeps it until its
//                                         standard input ends
// With "gated" first, the writer waits for its standard input to end before
// it starts, so that the test can start several at one moment.
#include <hostwin/test_controls.h>
#include <hostwin/windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char16_t* const key_path = u"SOFTWARE\\ORVA\\Concurrency";

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

HKEY open_key() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

bool write_index(HKEY key, const std::string& name, long index) {
  auto number = static_cast<DWORD>(index);
  return RegSetValueExW(key, wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number) ==
         ERROR_SUCCESS;
}

int read_back(const char* name) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) {
    std::printf("open %ld\n", static_cast<long>(status));
    return 0;
  }
  char16_t text[64] = {};
  DWORD size = sizeof text - sizeof text[0];
  status = RegQueryValueExW(key, wide(name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  std::string narrow;
  for (char16_t* unit = text; *unit != u'\0'; ++unit) narrow += static_cast<char>(*unit);
  std::printf("query %ld %s\n", static_cast<long>(status), narrow.c_str());
  RegCloseKey(key);
  status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_SET_VALUE, &key);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
    RegCloseKey(key);
  }
  std::printf("write %ld\n", static_cast<long>(status));
  return 0;
}

int watch(const char* name, long seconds) {
  time_t end = ::time(nullptr) + seconds;
  long reads = 0;
  DWORD newest = 0;
  std::string problems;
  while (::time(nullptr) < end && problems.size() < 1000) {
    hostwin::test::reopen_registry();  // each read as a process starting anew makes it
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE, &key);
    DWORD value = 0;
    DWORD size = sizeof value;
    if (status == ERROR_SUCCESS) {
      status = RegQueryValueExW(key, wide(name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
      RegCloseKey(key);
    }
    ++reads;
    if (status != ERROR_SUCCESS) {
      problems += "failed " + std::to_string(status) + "\n";
    } else if (value < newest) {
      problems += "older\n";
    } else {
      newest = value;
    }
  }
  std::printf("reads %ld\n%s", reads, problems.c_str());
  return 0;
}

std::string read_text(const char* name, LONG& status) {
  HKEY key = nullptr;
  status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return {};
  char16_t text[64] = {};
  DWORD size = sizeof text - sizeof text[0];
  status = RegQueryValueExW(key, wide(name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  std::string narrow;
  for (char16_t* unit = text; *unit != u'\0'; ++unit) narrow += static_cast<char>(*unit);
  return narrow;
}

int identify_in_a_loop(const char* name, const std::string& expected, long seconds) {
  time_t end = ::time(nullptr) + seconds;
  long reads = 0;
  int told = 0;
  std::string problems;
  for (; ::time(nullptr) < end; ++reads) {
    LONG status = ERROR_SUCCESS;
    std::string text = read_text(name, status);
    if (status == ERROR_SUCCESS && text == expected) continue;
    if (told++ >= 50) continue;
    if (status != ERROR_SUCCESS) {
      problems += "failed " + std::to_string(status) + "\n";
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        if (RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"ANOTHER"), 16) ==
            ERROR_SUCCESS)
          problems += "wrote ANOTHER\n";
        RegCloseKey(key);
      }
    } else {
      problems += "read " + text + "\n";
    }
  }
  std::printf("reads %ld\n%s", reads, problems.c_str());
  return 0;
}

void wait_for_the_end_of_input() {
  char ignored[64];
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
}

int fork_with_the_store_open(const std::string& how, long count) {
  HKEY key = open_key();
  if (key == nullptr || !write_index(key, "Parent", 1)) return 3;
  int parent_gone[2];
  if (::pipe(parent_gone) != 0) return 3;
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) return 3;
  if (child == 0) {
    ::close(parent_gone[1]);
    char ignored;
    if (how == "exit")
      while (::read(parent_gone[0], &ignored, 1) > 0) {
      }
    for (long i = 0; i < count; ++i)
      if (!write_index(key, "C" + std::to_string(i), i)) return 4;
    RegCloseKey(key);
    std::printf("child ok\n");
    std::fflush(stdout);
    wait_for_the_end_of_input();  // the test reads what the child wrote meanwhile
    return 0;
  }
  ::close(parent_gone[0]);
  if (how == "stay")
    for (long i = 0; i < count; ++i)
      if (!write_index(key, "P" + std::to_string(i), i)) return 4;
  RegCloseKey(key);
  return 0;  // the store closes as the process exits, then the child goes on
}

int hold_lock(const char* path, const std::string& how) {
  int fd = ::open(path, how == "write" ? O_RDWR : O_RDONLY);
  if (fd < 0) {
    std::printf("open %d\n", errno);
    return 0;
  }
  struct flock whole {};
  whole.l_type = how == "write" ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  int rc = how == "flock" ? ::flock(fd, LOCK_EX) : ::fcntl(fd, F_SETLK, &whole);
  if (rc != 0) {
    std::printf("lock %d\n", errno);
  } else {
    std::printf("held\n");
  }
  std::fflush(stdout);
  wait_for_the_end_of_input();
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "gated") {
    wait_for_the_end_of_input();
    --argc;
    ++argv;
  }
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "hold" && argc == 4) return hold_lock(argv[2], argv[3]);
  if (mode == "read") return read_back(argv[2]);
  if (mode == "watch" && argc == 4) return watch(argv[2], std::strtol(argv[3], nullptr, 10));
  if (mode == "identify" && argc == 5) return identify_in_a_loop(argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
  if (mode == "fork" && argc == 4) return fork_with_the_store_open(argv[2], std::strtol(argv[3], nullptr, 10));
  HKEY key = open_key();
  if (key == nullptr) return 3;
  if (mode == "full" && argc == 5) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(std::strtol(argv[2], nullptr, 10));
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    std::string bytes(static_cast<std::size_t>(std::strtol(argv[4], nullptr, 10)), 'x');
    LONG status = RegSetValueExW(key, wide(argv[3]).c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
    std::printf("write %ld\n", static_cast<long>(status));
    RegCloseKey(key);
    return 0;
  }
  if (mode == "set" && argc == 4) {
    bool written = write_index(key, argv[2], std::strtol(argv[3], nullptr, 10));
    RegCloseKey(key);
    return written ? 0 : 4;
  }
  if (mode == "distinct" && argc == 4) {
    std::string tag = argv[2];
    long count = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; i < count; ++i) {
      if (!write_index(key, tag + "-" + std::to_string(i), i)) return 4;
      std::u16string shared = wide(tag + std::to_string(i));
      if (RegSetValueExW(key, u"Shared", 0, REG_SZ, reinterpret_cast<const BYTE*>(shared.c_str()),
                         static_cast<DWORD>((shared.size() + 1) * 2)) != ERROR_SUCCESS)
        return 5;
    }
    RegCloseKey(key);
    return 0;
  }
  if (mode == "cycle") {
    long values = std::strtol(argv[2], nullptr, 10);
    std::string bytes(4096, '\0');
    for (unsigned generation = 1;; ++generation) {
      bytes.assign(bytes.size(), static_cast<char>(generation & 0xFF));
      for (long v = 0; v < values; ++v)
        if (RegSetValueExW(key, wide("V" + std::to_string(v)).c_str(), 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
          return 4;
      std::printf("%u\n", generation);
      std::fflush(stdout);
    }
  }
  return 2;
}
