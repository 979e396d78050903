// ReadJson on bytes and files that once slipped through: a zero byte after the
// value, a read that fails halfway, paths that are not files, and the line it
// writes when the caller's standard output is not in its default state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modelinfo.h"
#include "support/host_layer.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

#include <hostwin/test_controls.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/socket.h>
#  include <sys/stat.h>
#  include <sys/un.h>
#  include <unistd.h>
#endif

namespace {

using nlohmann::json;
using modelinfo::test::capture_stdout;
using modelinfo::test::temp_dir;

// Plain copies of the two parts compared, since the exception object is gone once its handler
// ends.
struct parse_failure {
  std::size_t byte;
  std::string what;
};

// An empty result means ReadJson returned normally. Its value is dropped, and an exception of
// another type is not caught here.
std::optional<parse_failure> read_json_failure(const std::string& path) {
  try {
    ReadJson(path);
  } catch (const nlohmann::detail::parse_error& error) {
    return parse_failure{error.byte, error.what()};
  }
  return std::nullopt;
}

// The JSON library's own verdict on a text it holds in memory.
parse_failure library_failure(const std::string& text) {
  // The text must be one the library rejects. If it parses, a test failure is recorded and byte 0
  // with an empty message comes back, so the caller still runs on.
  try {
    json ignored = json::parse(text);
    (void)ignored;
  } catch (const nlohmann::detail::parse_error& error) {
    return {error.byte, error.what()};
  }
  ADD_FAILURE() << "the library accepts the oracle's text";
  return {};
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement is not itself replaced. `from`
  // must not be empty: it would match at every position and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct zero_byte_case {
  const char* name;
  std::string bytes;
  // Chooses the oracle: true compares with the library's error for the bytes as they are, false
  // with its error for the text with 0x01 put in.
  bool inside_string;
};

void PrintTo(const zero_byte_case& row, std::ostream* out) { *out << row.name; }

using namespace std::string_literals;

// The s suffix keeps the whole literal; built from a plain character pointer, the string would
// stop at its first zero byte. In a new row, do not put a digit from 0 to 7 right after \0, as it
// would become part of the escape.
const zero_byte_case zero_byte_cases[] = {
    {"after_the_value", "{\"a\":1}\0{{{ junk"s, false},
    {"after_the_value_and_white_space", "[1] \n\0"s, false},
    {"alone", "\0"s, false},
    {"after_the_byte_order_mark", "\xEF\xBB\xBF\0{}"s, false},
    {"where_a_value_is_expected", "[1,\0]"s, false},
    {"where_a_member_name_is_expected", "{\0}"s, false},
    {"where_the_name_separator_is_expected", "{\"a\"\0:1}"s, false},
    {"right_after_a_number", "12\0"s, false},
    {"inside_an_exponent", "1e\0"s, false},
    {"inside_a_literal", "tr\0e"s, false},
    {"after_a_string_ending_in_an_escaped_quote", "[\"a\\\"b\"\0]"s, false},
    {"after_a_string_ending_in_an_escaped_backslash", "[\"a\\\\\"\0]"s, false},
    {"inside_a_string", "[\"a\0b\"]"s, true},
    {"inside_a_string_after_an_escaped_quote", "[\"\\\"\0\"]"s, true},
};

class read_json_zero_byte : public testing::TestWithParam<zero_byte_case> {};

// Outside a string the zero byte is a stray byte like any other: the library's
// error for the same text with 0x01 in its place, at the same byte, naming the
// byte as <U+0000>. Inside a string it is the library's own error for an
// unescaped control character.
TEST_P(read_json_zero_byte, raises_the_error_of_a_stray_byte_at_its_position) {
  const zero_byte_case& row = GetParam();
  temp_dir dir;
  std::string path = dir.write("config.json", row.bytes);
  parse_failure expected;
  if (row.inside_string) {
    expected = library_failure(row.bytes);
  } else {
    // Outside a string the library's lexer takes a zero byte as the end of its input, so the raw
    // bytes cannot serve as the oracle. One byte replaces one byte, so positions hold: in "12\0"
    // the stray byte stays at index 2.
    expected = library_failure(replace_all(row.bytes, "\0"s, "\x01"));
    expected.what = replace_all(expected.what, "<U+0001>", "<U+0000>");
  }
  std::optional<parse_failure> got;
  // The parse error is caught inside the lambda, so the capture ends normally and the failure is
  // carried out through `got`.
  std::string out = capture_stdout([&] { got = read_json_failure(path); });
  ASSERT_TRUE(got.has_value()) << row.name << ": accepted";
  EXPECT_EQ(got->byte, expected.byte) << row.name;
  EXPECT_EQ(got->what, expected.what) << row.name;
  // A parse error is reported by the exception alone; nothing may reach standard output.
  EXPECT_EQ(out, "") << row.name;
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(files, read_json_zero_byte, testing::ValuesIn(zero_byte_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read whole is one that cannot be opened: the same line
// and the open-failure value, never a document built from part of the text.
struct read_fault_case {
  const char* name;
  std::string bytes;
  std::size_t fail_after;  // bytes read before the reads fail
};

void PrintTo(const read_fault_case& row, std::ostream* out) { *out << row.name; }

// In the first row a cut after 6 bytes leaves 111111, a valid number, so parsing alone could not
// reveal the loss. The fourth row loses just the closing brace, 7 bytes of 8, and the last fails
// at 70000 of 100003 bytes.
const read_fault_case read_fault_cases[] = {
    {"digits_that_a_cut_leaves_a_number", std::string(10000, '1'), 6},
    {"array_cut_halfway", "[1, 2, 3, 4]", 5},
    {"first_read_fails", "{\"a\": 1}", 0},
    {"read_fails_at_the_last_byte", "{\"a\": 1}", 7},
    {"large_file_fails_past_its_first_block", "[" + std::string(100000, ' ') + "1]", 70000},
};

class read_json_read_fault : public testing::TestWithParam<read_fault_case> {};

TEST_P(read_json_read_fault, gives_the_open_failure_line_and_value) {
  MODELINFO_REQUIRE_HOST_LAYER("a read that fails halfway is injected into the host's file layer");
  const read_fault_case& row = GetParam();
  temp_dir dir;
  std::string path = dir.write("config.json", row.bytes);
  json document;
  std::string out = capture_stdout([&] {
    // Set after the file has been written and directly before the call, so no other file work of
    // the test comes in between.
    hostwin::test::fail_next_file_read_after(row.fail_after);
    document = ReadJson(path);
  });
  EXPECT_EQ(out, "Error opening " + path + "!" + modelinfo::test::line_end) << row.name;
  // The type is checked separately because the library compares numbers across types: a
  // floating-point -1.0 would also equal json(-1).
  EXPECT_EQ(document.type(), json::value_t::number_integer) << row.name << ": " << document.dump();
  EXPECT_EQ(document, json(-1)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(files, read_json_read_fault, testing::ValuesIn(read_fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Paths that open but name no disk file: reading them could wait for a writer
// forever (a FIFO, a pipe) or never end (/dev/zero).
class special_files {
 public:
  struct entry {
    std::string name;
    std::string path;
  };

  // Lists only what could be made: a pipe, FIFO or socket that fails is left out rather than
  // reported here.
  explicit special_files(const temp_dir& dir) {
#if defined(_WIN32)
    // The process id keeps the names of test programs running at the same time apart.
    std::string pipe = "\\\\.\\pipe\\modelinfo-read-json-" + std::to_string(GetCurrentProcessId());
    // The handle stays open until the destructor, so the name exists during the test, and nothing
    // is ever written to it.
    pipe_ = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    if (pipe_ != INVALID_HANDLE_VALUE) entries_.push_back({"named_pipe_without_a_writer", pipe});
    entries_.push_back({"nul_device", "NUL"});
    (void)dir;
#else
    std::string fifo = dir.file("fifo");
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would already hang.
    if (::mkfifo(fifo.c_str(), 0600) == 0) entries_.push_back({"fifo_without_a_writer", fifo});
    entries_.push_back({"endless_device", "/dev/zero"});
    entries_.push_back({"empty_device", "/dev/null"});
    std::string socket_path = dir.file("socket");
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for a terminating zero, which comes from the zeroed
    // address because copy() adds none.
    if (socket_ >= 0 && socket_path.size() < sizeof address.sun_path) {
      socket_path.copy(address.sun_path, socket_path.size());
      // Binding is what creates the name in the file system; the socket never listens.
      if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        entries_.push_back({"unix_socket", socket_path});
    }
#endif
  }
  ~special_files() {
#if defined(_WIN32)
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
#else
    if (socket_ >= 0) ::close(socket_);
#endif
  }
  // A copy would close the same handle a second time.
  special_files(const special_files&) = delete;
  special_files& operator=(const special_files&) = delete;

  const std::vector<entry>& entries() const { return entries_; }

 private:
  std::vector<entry> entries_;
#if defined(_WIN32)
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
#else
  // -1 means no socket was opened, so the destructor has nothing to close.
  int socket_ = -1;
#endif
};

TEST(read_json, path_that_names_no_disk_file_is_one_that_cannot_be_opened) {
  temp_dir dir;
  // Declared after the directory and so destroyed before it: the handles are closed first.
  special_files files(dir);
  // Keeps the loop from passing on an empty list. On Windows this takes the pipe as well as NUL.
  ASSERT_GE(files.entries().size(), 2u) << "the special files could not be made";
  for (const auto& file : files.entries()) {
    json document;
    std::string out = capture_stdout([&] { document = ReadJson(file.path); });
    EXPECT_EQ(out, "Error opening " + file.path + "!" + modelinfo::test::line_end) << file.name;
    EXPECT_EQ(document.type(), json::value_t::number_integer) << file.name;
    EXPECT_EQ(document, json(-1)) << file.name;
  }
}

// A caller's stream settings: they neither shape the line nor change by it.
struct digit_groups : std::numpunct<char> {
  // The locale built from a new digit_groups owns it and deletes it when the last copy of that
  // locale goes.
  char do_thousands_sep() const override { return '\''; }
  // The character with value 1 is a group size that repeats, so a number 12345 would print as
  // 1'2'3'4'5.
  std::string do_grouping() const override { return "\1"; }
};

struct stream_state_case {
  const char* name;
  std::function<void(std::ostream&)> set;
};

void PrintTo(const stream_state_case& row, std::ostream* out) { *out << row.name; }

// A pending width is the easiest to disturb: a formatted string output pads to it and then resets
// it to 0, which would spoil both the line and the state compared afterwards.
const stream_state_case stream_state_cases[] = {
    {"pending_width", [](std::ostream& out) { out.width(70); }},
    {"fill_and_left_adjustment",
     [](std::ostream& out) {
       out.fill('*');
       out.setf(std::ios::left, std::ios::adjustfield);
       out.width(90);
     }},
    {"number_flags",
     [](std::ostream& out) {
       out.setf(std::ios::hex | std::ios::uppercase | std::ios::showbase | std::ios::showpos | std::ios::boolalpha);
       out.unsetf(std::ios::dec);
       out.precision(2);
     }},
    {"locale_that_groups_digits",
     [](std::ostream& out) { out.imbue(std::locale(std::locale::classic(), new digit_groups)); }},
    {"unit_buffering", [](std::ostream& out) { out.setf(std::ios::unitbuf); }},
};

class read_json_line : public testing::TestWithParam<stream_state_case> {};

TEST_P(read_json_line, is_whole_and_leaves_the_stream_as_it_found_it) {
  const stream_state_case& row = GetParam();
  temp_dir dir;
  // The file is never created, so the open fails and the line is written.
  std::string path = dir.file("missing 12345.json");
  // A stream without a buffer serves as storage: copyfmt copies flags, width, precision, fill and
  // locale, but neither the buffer nor the error state.
  std::ios defaults(nullptr);
  defaults.copyfmt(std::cout);

  std::string out;
  std::ios::fmtflags flags{};
  std::streamsize width = 0, precision = 0;
  char fill = 0;
  std::locale locale;
  std::ios::iostate state{};
  std::ios::fmtflags flags_after{};
  std::streamsize width_after = 0, precision_after = 0;
  char fill_after = 0;
  std::locale locale_after;
  std::ios::iostate state_after{};
  out = capture_stdout([&] {
    row.set(std::cout);
    // Taken after the row's settings are applied and before the call, so any later difference
    // arises during ReadJson.
    flags = std::cout.flags(), width = std::cout.width(), precision = std::cout.precision();
    fill = std::cout.fill(), locale = std::cout.getloc(), state = std::cout.rdstate();
    ReadJson(path);
    flags_after = std::cout.flags(), width_after = std::cout.width(), precision_after = std::cout.precision();
    fill_after = std::cout.fill(), locale_after = std::cout.getloc(), state_after = std::cout.rdstate();
    // Put back before the lambda returns, so the capture finishes with the saved settings and not
    // the row's.
    std::cout.copyfmt(defaults);
  });
  std::cout.copyfmt(defaults);

  EXPECT_EQ(out, "Error opening " + path + "!" + modelinfo::test::line_end) << row.name;
  EXPECT_EQ(flags_after, flags) << row.name;
  EXPECT_EQ(width_after, width) << row.name;
  EXPECT_EQ(precision_after, precision) << row.name;
  EXPECT_EQ(fill_after, fill) << row.name;
  // A locale with its own facet has no name and equals only copies of itself, so an equivalent
  // rebuilt one would fail here.
  EXPECT_TRUE(locale_after == locale) << row.name;
  EXPECT_EQ(state_after, state) << row.name;
}

INSTANTIATE_TEST_SUITE_P(settings, read_json_line, testing::ValuesIn(stream_state_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines of calls on several threads at once come out whole, each once.
TEST(read_json, lines_of_concurrent_calls_never_mix) {
  temp_dir dir;
  // 320 calls, each with its own path, so a lost, repeated or mixed line can be told from the
  // rest.
  constexpr std::size_t threads = 8, calls = 40;
  std::vector<std::string> paths, expected;
  for (std::size_t i = 0; i < threads * calls; ++i) {
    paths.push_back(dir.file("missing-" + std::to_string(i) + ".json"));
    expected.push_back("Error opening " + paths.back() + "!");
  }
  std::string out = capture_stdout([&] {
    std::vector<std::thread> workers;
    for (std::size_t thread = 0; thread < threads; ++thread) {
      // The thread number is captured by value because the loop goes on changing it while the
      // workers run.
      workers.emplace_back([&, thread] {
        // Each worker reads its own slice, as thread 2 with call 5 takes index 85. The vectors are
        // not changed meanwhile, so they need no lock.
        for (std::size_t call = 0; call < calls; ++call) ReadJson(paths[thread * calls + call]);
      });
    }
    // Joined inside the capture so that all the output falls within it; destroying a thread that
    // is still joinable would end the program.
    for (auto& worker : workers) worker.join();
  });
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    // getline removes just the line feed, so the carriage return of a CR LF ending is dropped
    // here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // The threads finish in no fixed order, so both lists are sorted. Comparing whole vectors then
  // checks the number of lines as well as their text.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

}  // namespace
