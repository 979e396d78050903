// The library under load, as a machine runs it: several processes, each with
// threads, identifying the computer (GetModelInfo over an example board),
// reading its settings (GetIntJson) and writing the identity store at once;
// one writer process is killed with SIGKILL at random points and started
// again; readers that may not write the store (one that opens it read-only,
// one of another user where the machine allows it) run beside them.
// Afterwards every acknowledged write must read back whole, no value read at
// any time may be torn, missing or older than one read before, and every
// reader must agree on the store.
//
//   load_test                     the driver: runs the others, then checks
//   load_test writer FIRST N      N threads, writer ids FIRST..FIRST+N-1, each
//                                 from the sequence number given on its own
//                                 line of standard input ("ID SEQ")
//   load_test worker              identify, settings and registry reader
//                                 threads until standard input ends
//   load_test digest WRITERS      prints a digest of every writer's values
//   load_test restored-reader N   N threads identifying until standard input
//                                 ends, each identification the restored one
//   load_test restored-writer     writes a count in the restored store until
//                                 standard input ends, each write acknowledged
//   load_test mark R              checks that the restored store's Round is
//                                 R-1 (none for R 0), then writes R
//
// Beside them, in a store of its own, restores as administrators make them,
// round after round: the store's folder swapped for a copy, a backup copied
// in place over the store. Processes that keep the store open identify
// (one that may write, one that may not) and write in a loop; after each
// restore a marker is written: no identification may give another identity
// (or fail, and store another), and no marker may be lost to a write built
// on the store as it was before a restore.
//
// Workers and writers report on descriptor 3, one line per event: "ack ID
// SEQ" after a write returned success, "bad WHAT" for a wrong result, "done
// KIND COUNT" at the end. Pass or fail depends on what was read, never on
// timing; the run takes LOAD_SECONDS (12 by default).
#include "identity/identity_values.h"
#include "modelinfo.h"

#include <hostwin/registry.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* expected_name = "ORV2045PRO";  // what the example board identifies as
constexpr const char* expected_serial = "K";
constexpr const char* setting = "PanelBrightness";
constexpr int expected_setting = 80;
constexpr int report_fd = 3;

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string writer_key(int writer) { return wide("SOFTWARE\\ORVA\\Load\\W" + std::to_string(writer)); }

// The bytes writer `writer` stores for sequence number `seq`: the number, the
// writer, then a length and pattern both set by the two, so that any mix of
// two writes, or a cut one, differs from every whole one.
std::string payload(int writer, std::uint64_t seq) {
  std::string bytes(reinterpret_cast<const char*>(&seq), sizeof seq);
  bytes += static_cast<char>(writer);
  std::size_t length = (seq * 7 + static_cast<std::uint64_t>(writer) * 13) % 300;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>((seq * 31 + i * 17 + writer) & 0xFF);
  return bytes;
}

// A stored value decoded: its sequence number when it is one whole payload
// of this writer.
bool whole(const std::string& bytes, int writer, std::uint64_t& seq) {
  if (bytes.size() < sizeof seq + 1) return false;
  std::memcpy(&seq, bytes.data(), sizeof seq);
  return bytes == payload(writer, seq);
}

// One value, or nothing when the read fails.
bool read_value(const std::u16string& key, const std::u16string& name, std::string& bytes) {
  unsigned char data[512];
  modelinfo_dword type = 0;
  modelinfo_dword size = sizeof data;
  bytes.clear();
  if (!ReadAnyValueFromRegistry(key.c_str(), name.c_str(), data, &type, &size) || type != 3) return false;
  bytes.assign(reinterpret_cast<const char*>(data), size);
  return true;
}

bool write_value(const std::u16string& key, const std::u16string& name, const std::string& bytes) {
  return SetRegistryValue(key.c_str(), name.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), 3,
                          static_cast<modelinfo_dword>(bytes.size()));
}

// Report lines, each written whole.
std::mutex report_lock;
void report(const std::string& line) {
  std::lock_guard<std::mutex> guard(report_lock);
  std::string text = line + "\n";
  ssize_t written = ::write(report_fd, text.data(), text.size());
  (void)written;
}

// --- writer ---------------------------------------------------------------

// Each write of a sequence number: its own value S<seq>, then Latest; the
// acknowledgement follows both. Latest = L thus means every S<i> for i <= L
// is there.
void write_from(int writer, std::uint64_t seq, const std::atomic<bool>& stop) {
  std::u16string key = writer_key(writer);
  for (; !stop.load(); ++seq) {
    std::string bytes = payload(writer, seq);
    if (!write_value(key, wide("S" + std::to_string(seq)), bytes) || !write_value(key, u"Latest", bytes)) {
      report("bad write of writer " + std::to_string(writer) + " seq " + std::to_string(seq) + " failed");
      return;
    }
    report("ack " + std::to_string(writer) + " " + std::to_string(seq));
  }
}

int run_writer(int first, int count) {
  std::map<int, std::uint64_t> starts;
  for (int i = 0; i < count; ++i) {
    int id = 0;
    std::uint64_t seq = 0;
    if (!(std::cin >> id >> seq)) return 2;
    starts[id] = seq;
  }
  std::atomic<bool> stop{false};  // a writer runs until it is killed
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(write_from, first + i, starts[first + i], std::cref(stop));
  for (std::thread& thread : threads) thread.join();
  return 0;
}

// --- worker ---------------------------------------------------------------

void identify(const std::atomic<bool>& stop) {
  long calls = 0;
  for (; !stop.load(); ++calls) {
    char name[64] = {};
    char serial[16] = {};
    GetModelInfo(name, serial);
    if (std::strcmp(name, expected_name) != 0 || std::strcmp(serial, expected_serial) != 0) {
      report(std::string("bad identity ") + name + " / " + serial);
      return;
    }
  }
  report("done identify " + std::to_string(calls));
}

void settings(const std::string& config, const std::atomic<bool>& stop) {
  long calls = 0;
  for (; !stop.load(); ++calls) {
    try {
      int value = GetIntJson(setting, config);
      if (value != expected_setting) {
        report("bad setting " + std::to_string(value));
        return;
      }
    } catch (const std::exception& error) {
      report(std::string("bad setting raised ") + error.what());
      return;
    }
  }
  report("done settings " + std::to_string(calls));
}

// The newest Latest of each writer that a thread of this process has read:
// committed before any read that starts after it was noted.
std::atomic<std::uint64_t> newest_read[16];

std::string reader_of() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment is only read
  const char* read_only = std::getenv("MODELINFO_REGISTRY_READONLY");
  return " (reader of user " + std::to_string(::geteuid()) + (read_only != nullptr ? ", store opened read-only)" : ")");
}

// Reads each writer's Latest, the value that Latest says was written before
// it, and one earlier value at random: every value whole, none missing, and
// no Latest older than one any thread of this process read before the read
// began (a value committed before a read began is never read as old).
void read_store(int writers, unsigned seed, const std::atomic<bool>& stop) {
  std::mt19937 random(seed);
  std::vector<std::uint64_t> newest(static_cast<std::size_t>(writers), 0);
  std::vector<bool> seen(static_cast<std::size_t>(writers), false);
  long reads = 0;
  while (!stop.load()) {
    for (int writer = 0; writer < writers; ++writer) {
      std::string bytes;
      std::uint64_t committed = newest_read[writer].load();
      if (!read_value(writer_key(writer), u"Latest", bytes)) {
        if (committed == 0) continue;  // not written yet
        report("bad Latest of writer " + std::to_string(writer) + " missing after " + std::to_string(committed) +
               " was read" + reader_of());
        return;
      }
      ++reads;
      std::uint64_t latest = 0;
      if (!whole(bytes, writer, latest)) {
        report("bad torn Latest of writer " + std::to_string(writer) + reader_of());
        return;
      }
      auto slot = static_cast<std::size_t>(writer);
      if ((seen[slot] && latest < newest[slot]) || latest < committed) {
        report("bad Latest of writer " + std::to_string(writer) + " went back from " +
               std::to_string(std::max(newest[slot], committed)) + " to " + std::to_string(latest) + reader_of());
        return;
      }
      seen[slot] = true;
      newest[slot] = latest;
      for (std::uint64_t noted = committed;
           noted < latest && !newest_read[writer].compare_exchange_weak(noted, latest);) {
      }
      std::uint64_t earlier = std::uniform_int_distribution<std::uint64_t>(0, latest)(random);
      for (std::uint64_t wanted : {latest, earlier}) {
        std::uint64_t seq = 0;
        if (!read_value(writer_key(writer), wide("S" + std::to_string(wanted)), bytes) || !whole(bytes, writer, seq) ||
            seq != wanted) {
          report("bad S" + std::to_string(wanted) + " of writer " + std::to_string(writer) + " below Latest " +
                 std::to_string(latest) + (bytes.empty() ? " missing" : " torn") + reader_of());
          return;
        }
        ++reads;
      }
    }
  }
  report("done reads " + std::to_string(reads));
}

int run_worker(int writers, const std::string& config) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back(identify, std::cref(stop));
  for (int i = 0; i < 2; ++i) threads.emplace_back(settings, config, std::cref(stop));
  for (int i = 0; i < 2; ++i)
    threads.emplace_back(read_store, writers, static_cast<unsigned>(::getpid()) * 7 + static_cast<unsigned>(i),
                         std::cref(stop));
  char ignored[64];
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  return 0;
}

// --- digest ---------------------------------------------------------------

// Every writer's Latest and all its values up to it, hashed (FNV-1a), with
// the count of values: what any reader must agree on once writing stopped.
std::string digest(int writers) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const std::string& bytes) {
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  };
  std::ostringstream out;
  for (int writer = 0; writer < writers; ++writer) {
    std::string bytes;
    std::uint64_t latest = 0;
    bool any = read_value(writer_key(writer), u"Latest", bytes);
    if (any && !whole(bytes, writer, latest)) return "torn Latest of writer " + std::to_string(writer);
    mix(bytes);
    std::uint64_t count = 0;
    for (std::uint64_t seq = 0; any && seq <= latest; ++seq, ++count) {
      if (!read_value(writer_key(writer), wide("S" + std::to_string(seq)), bytes)) return "missing value";
      mix(bytes);
    }
    out << "W" << writer << "=" << count << " ";
  }
  out << std::hex << hash;
  return out.str();
}

// --- restores ---------------------------------------------------------------

constexpr const char* restored_name = "RESTORED";
constexpr const char* restored_serial = "R";
const char16_t* const restored_key = u"SOFTWARE\\ORVA\\Load\\Restored";

bool write_text(const char16_t* key, const char16_t* name, const std::string& text) {
  std::u16string wide_text = wide(text);
  return SetRegistryValue(key, name, reinterpret_cast<const unsigned char*>(wide_text.c_str()), 1,
                          static_cast<modelinfo_dword>((wide_text.size() + 1) * 2));
}

// The identity, and the writer's key: made before the first restore, so that
// every copy a restore puts back holds it. A restore may drop a write made
// while it copies, the key's creation too; a key that exists throughout
// leaves only its values to lose, which no check here counts on.
bool make_restored_store() {
  return write_text(u"SOFTWARE\\ORVA", modelinfo::identity_value_of(MODELINFO_SYSTEM_CONFIGURATION).wide_name,
                    restored_name) &&
         write_text(u"SOFTWARE\\ORVA", modelinfo::identity_value_of(MODELINFO_SERIAL_NUMBER).wide_name,
                    restored_serial) &&
         write_value(restored_key, u"Count", payload(9, 0));
}

void identify_restored(const std::atomic<bool>& stop) {
  long calls = 0;
  for (; !stop.load(); ++calls) {
    char name[64] = {};
    char serial[16] = {};
    GetModelInfo(name, serial);
    if (std::strcmp(name, restored_name) != 0 || std::strcmp(serial, restored_serial) != 0) {
      report(std::string("bad identity during restores ") + name + " / " + serial + reader_of());
      return;
    }
  }
  report("count " + std::to_string(calls));
}

int run_restored_reader(int threads) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) running.emplace_back(identify_restored, std::cref(stop));
  char ignored[64];
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
  stop.store(true);
  for (std::thread& thread : running) thread.join();
  return 0;
}

int run_restored_writer() {
  std::atomic<bool> stop{false};
  std::thread writer([&stop] {
    for (std::uint64_t count = 0; !stop.load(); ++count) {
      if (!write_value(restored_key, u"Count", payload(9, count))) {
        hostwin::store_failure why = hostwin::last_store_failure();
        report("bad write of the restored store failed: error " + std::to_string(why.code) + " on '" + why.file + "' " +
               why.reason);
        return;
      }
    }
  });
  char ignored[64];
  while (::read(0, ignored, sizeof ignored) > 0) {
  }
  stop.store(true);
  writer.join();
  return 0;
}

int run_mark(long round) {
  unsigned char data[8];
  modelinfo_dword type = 0;
  modelinfo_dword size = sizeof data;
  std::uint32_t before = 0;
  bool found = ReadAnyValueFromRegistry(restored_key, u"Round", data, &type, &size) && size == sizeof before;
  if (found) std::memcpy(&before, data, sizeof before);
  if (round > 0 && (!found || before != static_cast<std::uint32_t>(round - 1))) {
    report("bad marker " + std::to_string(round - 1) + " lost (" + (found ? std::to_string(before) : "none") + ")");
    return 1;
  }
  auto now = static_cast<std::uint32_t>(round);
  return SetRegistryValue(restored_key, u"Round", reinterpret_cast<const unsigned char*>(&now), 4, sizeof now) ? 0 : 1;
}

// A file copied as cp copies it: the bytes of the file it opened, to its end,
// written over the target in place (truncated first). Not
// std::filesystem::copy_file, which takes the size from a look at the path
// before its open, and so copies a file renamed over meanwhile cut short.
// False when `from` could not be opened (removed meanwhile).
bool copy_bytes(const fs::path& from, const fs::path& to, std::error_code& failed) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!(out << bytes) || !out.flush()) failed = std::make_error_code(std::errc::io_error);
  return true;
}

// The files of a folder copied into a new one, as cp -a copies them: a file
// removed meanwhile (a writer's next file, renamed) is left out.
void copy_folder(const fs::path& from, const fs::path& to, std::error_code& failed) {
  fs::create_directory(to, failed);
  if (failed) return;
  fs::permissions(to, fs::status(from).permissions(), failed);
  for (const fs::directory_entry& entry : fs::directory_iterator(from, failed)) {
    if (copy_bytes(entry.path(), to / entry.path().filename(), failed))
      fs::permissions(to / entry.path().filename(), fs::status(entry.path()).permissions(), failed);
    if (failed == std::errc::no_such_file_or_directory) failed.clear();
    if (failed) return;
  }
}

// --- driver ---------------------------------------------------------------

struct child {
  pid_t pid = -1;
  int input = -1;    // its standard input, written by the driver
  int reports = -1;  // its descriptor 3
};

child spawn(const std::vector<std::string>& args, bool as_nobody, const std::string& store = "",
            bool read_only = false) {
  std::vector<std::string> all;
  if (as_nobody) all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  all.push_back(fs::canonical("/proc/self/exe").string());
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int in_ends[2];
  int report_ends[2];
  child made;
  if (::pipe2(in_ends, O_CLOEXEC) != 0 || ::pipe2(report_ends, O_CLOEXEC) != 0) return made;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_ends[0], 0);
  posix_spawn_file_actions_adddup2(&actions, report_ends[1], report_fd);
  // Identification prints its lines on standard output: not ours to read.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The environment, with another store when `store` names one.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string text = *variable;
    if (!store.empty() && text.rfind("MODELINFO_REGISTRY", 0) == 0) continue;
    variables.push_back(text);
  }
  if (!store.empty()) variables.push_back("MODELINFO_REGISTRY=" + store);
  if (!store.empty() && read_only) variables.emplace_back("MODELINFO_REGISTRY_READONLY=1");
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  if (posix_spawn(&made.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) made.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_ends[0]);
  ::close(report_ends[1]);
  made.input = in_ends[1];
  made.reports = report_ends[0];
  return made;
}

// Reads a child's report lines until it ends: acknowledgements into `acks`,
// problems into `problems`.
class report_reader {
 public:
  report_reader(int fd, std::map<int, std::int64_t>& acks, std::vector<std::string>& problems, std::mutex& lock,
                std::atomic<long>* counted = nullptr)
      : thread_([fd, &acks, &problems, &lock, counted] {
          std::string pending;
          char buffer[4096];
          ssize_t got;
          while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
              std::string line = pending.substr(0, end);
              pending.erase(0, end + 1);
              std::lock_guard<std::mutex> guard(lock);
              if (line.rfind("ack ", 0) == 0) {
                std::istringstream fields(line.substr(4));
                int writer = 0;
                std::int64_t seq = 0;
                fields >> writer >> seq;
                acks[writer] = seq;
              } else if (line.rfind("bad ", 0) == 0) {
                problems.push_back(line.substr(4));
              } else if (line.rfind("count ", 0) == 0 && counted != nullptr) {
                *counted += std::atol(line.c_str() + 6);
              } else if (line.rfind("done ", 0) == 0) {
                std::cout << "  " << line << std::endl;
              }
            }
          }
          ::close(fd);
        }) {}
  ~report_reader() { thread_.join(); }
  report_reader(const report_reader&) = delete;
  report_reader& operator=(const report_reader&) = delete;

 private:
  std::thread thread_;
};

// Whether any user may run the program: it and every folder above it open
// to others.
bool others_may_run(fs::path path) {
  for (; !path.empty(); path = path.parent_path()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    if (path == path.root_path()) break;
  }
  return true;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_driver(const std::string& board, const std::string& config) {
  constexpr int killed_writers = 2;  // ids 0 and 1, in the process that is killed
  constexpr int writers = 4;         // ids 2 and 3 in a process left alone
  const char* seconds_text = std::getenv("LOAD_SECONDS");
  int seconds = seconds_text != nullptr ? std::atoi(seconds_text) : 12;

  char pattern[] = "/tmp/modelinfo-load-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 2;
  fs::path folder = pattern;
  ::chmod(folder.c_str(), 0755);  // as the store's folder: every user may read it
  ::umask(022);
  std::string store = (folder / "registry").string();
  ::setenv("MODELINFO_REGISTRY", store.c_str(), 1);
  ::setenv("MODELINFO_WMI_REPOSITORY", board.c_str(), 1);
  // Without root, or where another user may not run this program, the
  // reader that may not write opens the store read-only instead, and says so.
  bool root = ::geteuid() == 0 && others_may_run(fs::canonical("/proc/self/exe"));
  if (!root)
    std::cout << "no reader of another user (no other user to run as): the store opened read-only stands in"
              << std::endl;

  // The identity is stored first, as by the machine's setup.
  char name[64] = {};
  char serial[16] = {};
  GetModelInfo(name, serial);
  if (std::strcmp(name, expected_name) != 0) {
    std::cout << "FAIL: the board identifies as '" << name << "'" << std::endl;
    return 1;
  }

  std::mutex lock;
  std::map<int, std::int64_t> acks;  // writer -> last acknowledged sequence number
  for (int writer = 0; writer < writers; ++writer) acks[writer] = -1;
  std::vector<std::string> problems;
  std::vector<std::unique_ptr<report_reader>> readers;
  // A writer starts after the last write its ids acknowledged: its reports
  // are all read before (the reader of a killed one is joined first).
  auto start_writer = [&](int first, int count, std::unique_ptr<report_reader>& reports) {
    child made = spawn({"writer", std::to_string(first), std::to_string(count)}, false);
    std::string starts;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (int id = first; id < first + count; ++id)
        starts += std::to_string(id) + " " + std::to_string(acks[id] + 1) + "\n";
    }
    ssize_t written = ::write(made.input, starts.data(), starts.size());
    (void)written;
    reports = std::make_unique<report_reader>(made.reports, acks, problems, lock);
    return made;
  };

  // Two workers that may write, one that opens the store read-only, and one
  // of another user where the machine allows it.
  std::vector<child> workers;
  for (int i = 0; i < 2; ++i) workers.push_back(spawn({"worker", std::to_string(writers), config}, false));
  ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
  workers.push_back(spawn({"worker", std::to_string(writers), config}, false));
  ::unsetenv("MODELINFO_REGISTRY_READONLY");
  if (root) workers.push_back(spawn({"worker", std::to_string(writers), config}, true));
  for (const child& worker : workers)
    readers.push_back(std::make_unique<report_reader>(worker.reports, acks, problems, lock));
  std::unique_ptr<report_reader> steady_reports;
  std::unique_ptr<report_reader> victim_reports;
  child steady = start_writer(killed_writers, writers - killed_writers, steady_reports);
  child victim = start_writer(0, killed_writers, victim_reports);

  // The restores, round after round until the deadline, in a store of
  // their own (restore/cur/registry).
  fs::path restore = folder / "restore";
  fs::create_directories(restore / "cur");
  ::chmod(restore.c_str(), 0755);
  ::chmod((restore / "cur").c_str(), 0755);
  std::string restored_store = (restore / "cur" / "registry").string();
  std::atomic<bool> restoring{true};
  std::atomic<int> restores{0};
  std::atomic<long> restored_reads{0};
  std::thread restore_rounds([&] {
    auto problem = [&](const std::string& text) {
      std::lock_guard<std::mutex> guard(lock);
      problems.push_back(text);
    };
    child setup = spawn({"restored-setup"}, false, restored_store);
    ::close(setup.input);
    ::close(setup.reports);
    if (wait_for(setup.pid) != 0) return problem("the restored store could not be made");
    std::vector<child> keepers;
    keepers.push_back(spawn({"restored-reader", "4"}, false, restored_store));
    keepers.push_back(spawn({"restored-reader", "4"}, root, restored_store, !root));
    keepers.push_back(spawn({"restored-writer"}, false, restored_store));
    std::vector<std::unique_ptr<report_reader>> keeper_reports;
    for (const child& keeper : keepers)
      keeper_reports.push_back(std::make_unique<report_reader>(keeper.reports, acks, problems, lock, &restored_reads));
    std::error_code failed;
    std::string failed_step;
    for (int round = 0; restoring.load(); ++round) {
      fs::path cur = restore / "cur";
      if (round % 2 == 0) {
        // The folder swapped for a copy of it.
        // The old folder goes when its last writer is done with it.
        fs::path next = restore / ("next-" + std::to_string(round));
        fs::path old = restore / ("old-" + std::to_string(round));
        const char* step = "the copy of the folder";
        copy_folder(cur, next, failed);
        if (!failed) fs::rename(cur, old, failed), step = "the rename of the folder aside";
        if (!failed) fs::rename(next, cur, failed), step = "the rename of the copy in its place";
        if (failed) failed_step = step;
        std::error_code ignored;
        if (round >= 2) fs::remove_all(restore / ("old-" + std::to_string(round - 2)), ignored);
      } else {
        // A backup, taken just now, copied in place over the store.
        failed_step = "the backup";
        copy_bytes(cur / "registry", restore / "backup", failed);
        if (!failed) copy_bytes(restore / "backup", cur / "registry", failed), failed_step = "the copy in place";
      }
      if (failed) {
        problem("restore " + std::to_string(round) + " failed in " + failed_step + ": " + failed.message());
        break;
      }
      child mark = spawn({"mark", std::to_string(round)}, false, restored_store);
      ::close(mark.input);
      report_reader mark_reports(mark.reports, acks, problems, lock);
      if (wait_for(mark.pid) != 0) problem("the marker of round " + std::to_string(round) + " was not written");
      ++restores;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    for (child& keeper : keepers) ::close(keeper.input);
    for (child& keeper : keepers) wait_for(keeper.pid);
  });

  std::mt19937 random(20261223);
  std::uniform_int_distribution<int> pause_ms(5, 400);
  int kills = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    ::kill(victim.pid, SIGKILL);
    wait_for(victim.pid);
    ::close(victim.input);
    victim_reports.reset();
    ++kills;
    victim = start_writer(0, killed_writers, victim_reports);
  }
  ::kill(victim.pid, SIGKILL);
  ::kill(steady.pid, SIGKILL);
  wait_for(victim.pid);
  wait_for(steady.pid);
  ::close(victim.input);
  ::close(steady.input);
  victim_reports.reset();
  steady_reports.reset();
  restoring.store(false);
  restore_rounds.join();
  for (child& worker : workers) ::close(worker.input);  // they finish their round and report
  bool failed = false;
  for (child& worker : workers) {
    int status = wait_for(worker.pid);
    if (status != 0) {
      std::cout << "FAIL: a worker ended with status " << status << std::endl;
      failed = true;
    }
  }
  readers.clear();  // every report read

  // Every acknowledged write reads back whole; Latest is the last
  // acknowledged one or the one after it, cut off by the kill.
  for (int writer = 0; writer < writers; ++writer) {
    std::int64_t acked = acks[writer];
    std::u16string key = writer_key(writer);
    for (std::int64_t seq = 0; seq <= acked; ++seq) {
      std::string bytes;
      std::uint64_t got = 0;
      if (!read_value(key, wide("S" + std::to_string(seq)), bytes) || !whole(bytes, writer, got) ||
          got != static_cast<std::uint64_t>(seq)) {
        problems.push_back("acknowledged S" + std::to_string(seq) + " of writer " + std::to_string(writer) +
                           " missing or torn");
        break;
      }
    }
    std::string bytes;
    std::uint64_t latest = 0;
    if (acked >= 0 &&
        (!read_value(key, u"Latest", bytes) || !whole(bytes, writer, latest) ||
         (latest != static_cast<std::uint64_t>(acked) && latest != static_cast<std::uint64_t>(acked + 1))))
      problems.push_back("Latest of writer " + std::to_string(writer) + " is not the last acknowledged write");
    std::cout << "  writer " << writer << ": " << acked + 1 << " acknowledged writes" << std::endl;
  }

  // Every reader agrees on the store once writing stopped: this process,
  // another one and the one that may not write.
  std::string mine = digest(writers);
  for (bool may_not_write : {false, true}) {
    if (may_not_write && !root) ::setenv("MODELINFO_REGISTRY_READONLY", "1", 1);
    child reader = spawn({"digest", std::to_string(writers)}, may_not_write && root);
    ::close(reader.input);
    std::string theirs;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(reader.reports, buffer, sizeof buffer)) > 0)
      theirs.append(buffer, static_cast<std::size_t>(got));
    ::close(reader.reports);
    wait_for(reader.pid);
    ::unsetenv("MODELINFO_REGISTRY_READONLY");
    if (theirs != mine + "\n")
      problems.push_back("readers disagree: " + mine + " here, " + theirs + (may_not_write ? " (may not write)" : ""));
  }

  std::cout << "  " << kills << " kills; " << restores.load() << " restores (folder swaps and copies in place) under "
            << restored_reads.load() << " identifications; digest " << mine << std::endl;
  for (const std::string& problem : problems) std::cout << "FAIL: " << problem << std::endl;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return failed || !problems.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "writer" && argc == 4) return run_writer(std::atoi(argv[2]), std::atoi(argv[3]));
  if (role == "worker" && argc == 4) return run_worker(std::atoi(argv[2]), argv[3]);
  if (role == "restored-setup" && argc == 2) return make_restored_store() ? 0 : 1;
  if (role == "restored-reader" && argc == 3) return run_restored_reader(std::atoi(argv[2]));
  if (role == "restored-writer" && argc == 2) return run_restored_writer();
  if (role == "mark" && argc == 3) return run_mark(std::atol(argv[2]));
  if (role == "digest" && argc == 3) {
    report(digest(std::atoi(argv[2])));
    return 0;
  }
  if (role.empty()) return run_driver(MODELINFO_LOAD_BOARD, MODELINFO_LOAD_CONFIG);
  std::cerr << "usage: load_test [writer FIRST N | worker WRITERS CONFIG | digest WRITERS]" << std::endl;
  return 2;
}
