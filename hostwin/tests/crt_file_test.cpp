// _fsopen's text mode against what msvcrt delivers for the same bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <hostwin/crt.h>

#include <unistd.h>

namespace {

std::string write_temp(const std::string& bytes) {
  static int counter = 0;
  auto path = std::filesystem::temp_directory_path() /
              ("hostwin-crt-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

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

const text_case text_cases[] = {
    {"plain", "abc", "abc"},
    {"crlf_becomes_lf", "a\r\nb\r\n", "a\nb\n"},
    {"lone_cr_stays", "a\rb", "a\rb"},
    {"cr_cr_lf", "a\r\r\nb", "a\r\nb"},
    {"cr_at_the_end_stays", "ab\r", "ab\r"},
    {"ctrl_z_ends_the_content", "ab\x1A" "cd", "ab"},
    {"cr_before_ctrl_z", "ab\r\x1A" "cd", "ab\r"},
    {"empty", "", ""},
};

TEST(fsopen_text_mode, delivers_what_msvcrt_delivers_whatever_the_read_size) {
  for (const text_case& row : text_cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8192}, std::size_t{100000}}) {
      std::string path = write_temp(row.raw);
      std::FILE* stream = _fsopen(path.c_str(), "r", _SH_DENYNO);
      ASSERT_NE(stream, nullptr) << row.name;
      EXPECT_EQ(read_all(stream, chunk), row.delivered) << row.name << " chunk " << chunk;
      std::fclose(stream);
      std::filesystem::remove(path);
    }
  }
}

TEST(fsopen_text_mode, crlf_split_across_raw_chunks_is_folded) {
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
  EXPECT_EQ(std::ftell(stream), 4);
  std::rewind(stream);
  EXPECT_EQ(read_all(stream, 16), "a\nb");
  std::fclose(stream);
  std::filesystem::remove(path);
}

TEST(fsopen, refuses_a_directory_and_a_missing_file) {
  errno = 0;
  EXPECT_EQ(_fsopen(std::filesystem::temp_directory_path().c_str(), "r", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(_fsopen("/nonexistent/modelinfo/file", "r", _SH_DENYNO), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(fsopen, binary_mode_delivers_the_bytes_unchanged) {
  std::string path = write_temp("a\r\n\x1A" "b");
  std::FILE* stream = _fsopen(path.c_str(), "rb", _SH_DENYNO);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all(stream, 3), "a\r\n\x1A" "b");
  std::fclose(stream);
  std::filesystem::remove(path);
}

}  // namespace
