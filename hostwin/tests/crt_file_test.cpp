// _fsopen's text mode against what msvcrt delivers for the same bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <hostwin/crt.h>
#include <hostwin/crt_controls.h>
#include <hostwin/last_error.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id keeps runs side by side apart, and the counter keeps calls within one process
// apart. The stream is a temporary that closes at the end of its statement, so the bytes are
// written out before the path is returned. Binary mode keeps CR LF as given. The caller removes
// the file.
std::string write_temp(const std::string& bytes) {
  static int counter = 0;
  auto path = std::filesystem::temp_directory_path() /
              ("hostwin-crt-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// fread returns 0 at the end of the content and on a read error alike, so a caller that must tell
// them apart asks ferror afterwards. A chunk of 0 would give an empty text whatever the stream
// holds.
std::string read_all(std::FILE* stream, std::size_t chunk) {
  std::string text;
  std::string buffer(chunk, '\0');
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, chunk, stream)) > 0) text.append(buffer.data(), got);
  return text;
}

struct text_case {
  const char* name;
  std::string raw;
  std::string delivered;
};

// In cr_cr_lf the first CR is followed by another CR and stays, while the second pairs with the LF
// and goes, which leaves a, CR, LF, b. The literals are split after \x1A because a hex escape
// takes every hex digit that follows, and c and d are hex digits.
const text_case text_cases[] = {
    {"plain", "abc", "abc"},
    {"crlf_becomes_lf", "a\r\nb\r\n", "a\nb\n"},
    {"lone_cr_stays", "a\rb", "a\rb"},
    {"cr_cr_lf", "a\r\r\nb", "a\r\nb"},
    {"cr_at_the_end_stays", "ab\r", "ab\r"},
    {"ctrl_z_ends_the_content",
     "ab\x1A"
     "cd",
     "ab"},
    {"cr_before_ctrl_z",
     "ab\r\x1A"
     "cd",
     "ab\r"},
    {"empty", "", ""},
};

// How the stream buffers decides the sizes the text-mode read is asked for:
// the whole request straight into the caller's memory, a block at a time, a
// few bytes, or one byte at a time.
enum class buffering { default_buffer, three_bytes, unbuffered };

// A text-mode stream of `path` with the given buffering (`small` is the
// three-byte buffer); null when it cannot be made so.
std::FILE* open_buffered(const std::string& path, buffering mode, char (&small)[3]) {
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  if (stream == nullptr) return nullptr;
  int set = 0;
  // setvbuf has to come before the first read. The stream keeps using small until it is closed,
  // which is why the caller supplies the array, and sizeof gives 3 because the parameter is a
  // reference to the array and not a pointer.
  if (mode == buffering::three_bytes) set = std::setvbuf(stream, small, _IOFBF, sizeof small);
  if (mode == buffering::unbuffered) set = std::setvbuf(stream, nullptr, _IONBF, 0);
  if (set != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

TEST(fsopen_text_mode, delivers_what_msvcrt_delivers_whatever_the_read_size) {
  for (const text_case& row : text_cases) {
    for (buffering mode : {buffering::default_buffer, buffering::three_bytes, buffering::unbuffered}) {
      for (std::size_t chunk :
           {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8192}, std::size_t{100000}}) {
        std::string path = write_temp(row.raw);
        char small[3];
        std::FILE* stream = open_buffered(path, mode, small);
        ASSERT_NE(stream, nullptr) << row.name;
        EXPECT_EQ(read_all(stream, chunk), row.delivered)
            << row.name << " chunk " << chunk << " buffering " << static_cast<int>(mode);
        std::fclose(stream);
        std::filesystem::remove(path);
      }
    }
  }
}

// Every CR LF pair, lone CR and 0x1A placed at each offset around a read's
// edge, read one byte at a time and whole: the same bytes as a plain decoder.
TEST(fsopen_text_mode, pairs_and_marks_at_every_offset_decode_alike) {
  const std::string pieces[] = {"\r\n", "\r", "\r\r\n", "\n\r", "\r\x1A", "\x1A"};
  for (const std::string& piece : pieces) {
    for (std::size_t offset = 0; offset < 20; ++offset) {
      // The tail shows that decoding goes on after the piece, or, behind a 0x1A, that none of it
      // is delivered.
      std::string raw = std::string(offset, 'a') + piece + "bc\r\nd";
      std::string expected;
      // The reference decoder works on the whole content at once. With offset 1 and the piece CR
      // CR LF it keeps a and the first CR, skips the second CR because an LF follows, then takes
      // the LF and the tail, folded to bc, LF, d.
      for (std::size_t i = 0; i < raw.size() && raw[i] != 0x1A; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        expected += raw[i];
      }
      for (buffering mode : {buffering::default_buffer, buffering::three_bytes, buffering::unbuffered}) {
        std::string path = write_temp(raw);
        char small[3];
        std::FILE* stream = open_buffered(path, mode, small);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(read_all(stream, 7), expected) << "offset " << offset << " buffering " << static_cast<int>(mode);
        std::fclose(stream);
        std::filesystem::remove(path);
      }
    }
  }
}

TEST(fsopen_text_mode, crlf_split_across_raw_chunks_is_folded) {
  // The CR is byte 8191, the last of the first 8192, and the LF is byte 8192, the first after
  // them. A decoder that reads 8192 bytes at a time must hold the CR back until it sees the next
  // byte.
  std::string raw(8191, 'x');
  raw += "\r\n";
  raw += "y";
  std::string path = write_temp(raw);
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(stream, 4096), std::string(8191, 'x') + "\ny");
  std::fclose(stream);
  std::filesystem::remove(path);
}

TEST(fsopen_text_mode, end_offset_is_the_raw_size_and_rewind_starts_over) {
  std::string path = write_temp("a\r\nb");
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0);
  // The offset counts the four bytes in the file, not the three characters a reader gets.
  EXPECT_EQ(std::ftell(stream), 4);
  std::rewind(stream);
  EXPECT_EQ(read_all(stream, 16), "a\nb");
  std::fclose(stream);
  std::filesystem::remove(path);
}

TEST(fsopen, refuses_a_directory_and_a_missing_file) {
  // errno is cleared first so that EACCES cannot be left over from an earlier call. On Linux a
  // plain open of a directory for reading succeeds, so the refusal has to be made by _fsopen
  // itself.
  errno = 0;
  EXPECT_EQ(_fsopen(std::filesystem::temp_directory_path().c_str(), "r", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(_fsopen("/nonexistent/modelinfo/file", "r", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(fsopen, binary_mode_delivers_the_bytes_unchanged) {
  std::string path = write_temp("a\r\n\x1A"
                                "b");
  std::FILE* stream = _fsopen(path.c_str(), "rb", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(stream, 3), "a\r\n\x1A"
                                 "b");
  std::fclose(stream);
  std::filesystem::remove(path);
}

// A read that fails part way sets the stream's error; what came before stays delivered.
TEST(fsopen_text_mode, injected_read_fault_sets_the_error_after_the_bytes_before_it) {
  std::string path = write_temp("0123456789");
  // The fault is armed before the open and strikes once four bytes have been read.
  hostwin::test::fail_next_file_read_after(4);
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  std::string text(16, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  EXPECT_EQ(text, "0123");
  EXPECT_NE(std::ferror(stream), 0);
  EXPECT_EQ(errno, EIO);
  std::fclose(stream);

  // Armed once: the next stream reads whole.
  stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(stream, 16), "0123456789");
  EXPECT_EQ(std::ferror(stream), 0);
  std::fclose(stream);
  std::filesystem::remove(path);
}

TEST(fsopen, a_fifo_without_a_writer_opens_at_once) {
  auto path = std::filesystem::temp_directory_path() / ("hostwin-crt-fifo-" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a mistake here would show
  // as a test that hangs rather than one that fails.
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))), FILE_TYPE_PIPE);
  std::fclose(stream);
  std::filesystem::remove(path);
}

// A descriptor of the run-time's own open: its kind remembered from the
// open (a FIFO stays a pipe, however its handle is asked), its size asked
// anew, a fault armed for it failing reads past its bytes and no further
// descriptor, only the binary read-only mode taken.
TEST(sopen, descriptor_reads_remember_the_kind_and_take_an_armed_fault) {
  auto fifo = std::filesystem::temp_directory_path() / ("hostwin-sopen-fifo-" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int fd = -1;
  ASSERT_EQ(_sopen_s(&fd, fifo.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0), 0);
  EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))), FILE_TYPE_PIPE);
  EXPECT_EQ(_close(fd), 0);
  std::filesystem::remove(fifo);

  std::string path = write_temp("0123456789");
  hostwin::test::fail_next_file_read_after(4);
  ASSERT_EQ(_sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0), 0);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &size));
  EXPECT_EQ(size.QuadPart, 10);
  char bytes[16];
  EXPECT_EQ(_read(fd, bytes, sizeof bytes), 4);
  EXPECT_EQ(_read(fd, bytes, sizeof bytes), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(_close(fd), 0);
  ASSERT_EQ(_sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0), 0);
  EXPECT_EQ(_read(fd, bytes, sizeof bytes), 10);
  EXPECT_EQ(_read(fd, bytes, sizeof bytes), 0);
  EXPECT_EQ(_close(fd), 0);

  EXPECT_EQ(_sopen_s(&fd, path.c_str(), _O_RDONLY, _SH_DENYNO, 0), EINVAL);  // text mode is _fsopen's
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(_sopen_s(&fd, "/nonexistent/modelinfo/file", _O_RDONLY | _O_BINARY, _SH_DENYNO, 0), ENOENT);
  std::filesystem::remove(path);
}

struct file_type_case {
  const char* name;
  std::function<int()> open;  // a descriptor of the kind
  DWORD type;
};

TEST(get_file_type, names_the_kind_of_file_as_windows_does) {
  std::string regular = write_temp("x");
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Each opener returns a descriptor of its own that the loop closes. The pipe row hands out a
  // duplicate, so that both ends in pipe_ends stay open until the test closes them.
  const file_type_case cases[] = {
      {"regular_file", [&] { return ::open(regular.c_str(), O_RDONLY); }, FILE_TYPE_DISK},
      {"directory", [] { return ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY); }, FILE_TYPE_DISK},
      {"character_device", [] { return ::open("/dev/null", O_RDONLY); }, FILE_TYPE_CHAR},
      {"pipe", [&] { return ::dup(pipe_ends[0]); }, FILE_TYPE_PIPE},
      {"socket", [] { return ::socket(AF_UNIX, SOCK_STREAM, 0); }, FILE_TYPE_PIPE},
  };
  for (const file_type_case& row : cases) {
    int fd = row.open();
    ASSERT_GE(fd, 0) << row.name;
    // A last error other than 0 beforehand shows that GetFileType itself sets ERROR_SUCCESS.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))), row.type) << row.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << row.name;
    ::close(fd);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  std::filesystem::remove(regular);
}

TEST(get_file_type, a_closed_or_negative_descriptor_has_no_type) {
  // Opened and closed to get a descriptor number that was good a moment ago. Nothing may open a
  // file before the check, or the number could be in use again.
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(_get_osfhandle(-1), -1);
  for (HANDLE handle : {reinterpret_cast<HANDLE>(_get_osfhandle(fd)), INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_EQ(GetFileType(handle), FILE_TYPE_UNKNOWN);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(filelength, is_the_raw_size_of_the_file) {
  std::string path = write_temp("a\r\nb\x1A"
                                "c");
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  // The six bytes are a, CR, LF, b, 0x1A and c, though text mode would deliver only a, LF and b.
  EXPECT_EQ(_filelengthi64(_fileno(stream)), 6);
  std::fclose(stream);
  std::filesystem::remove(path);
  EXPECT_EQ(_filelengthi64(-1), -1);
}

// A text-mode stream has no descriptor for fileno(); _fileno finds the one under it.
TEST(fsopen_text_mode, fileno_gives_the_descriptor_of_the_file) {
  std::string path = write_temp("abc");
  std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  int fd = _fileno(stream);
  ASSERT_GE(fd, 0);
  struct stat by_stream {
  }, by_path{};
  ASSERT_EQ(::fstat(fd, &by_stream), 0);
  ASSERT_EQ(::stat(path.c_str(), &by_path), 0);
  EXPECT_EQ(by_stream.st_ino, by_path.st_ino);
  std::fclose(stream);
  std::filesystem::remove(path);
}

}  // namespace
