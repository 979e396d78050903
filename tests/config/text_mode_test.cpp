// The lookup's read folds a file's raw bytes as text mode would: this holds
// the fold against the run-time's own text-mode stream (the C run-time on
// Windows, the host layer's elsewhere) on the same files, fixed and random,
// read whole and in small pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "common/platform.h"
#include "common/unique_file.h"
#include "config/config_text.h"
#include "support/temp_dir.h"

namespace {

using modelinfo::test::temp_dir;

// What the run-time's text-mode stream delivers of the file, read `piece`
// bytes at a time.
std::string text_mode_read(const std::string& path, std::size_t piece) {
  modelinfo::unique_file stream(_fsopen(path.c_str(), "r", _SH_DENYNO));
  if (!stream) return "<cannot open>";
  std::string text;
  std::string buffer(piece, '\0');
  for (;;) {
    std::size_t got = std::fread(&buffer[0], 1, piece, stream.get());
    text.append(buffer, 0, got);
    if (got < piece) break;
  }
  return text;
}

std::string folded(std::string raw) {
  modelinfo::fold_text_mode(raw);
  return raw;
}

struct fold_case {
  const char* name;
  std::string raw;
  std::string expected;
};

void PrintTo(const fold_case& row, std::ostream* out) { *out << row.name; }

const fold_case fold_cases[] = {
    {"nothing_to_fold", "{\"a\": 1}\n", "{\"a\": 1}\n"},
    {"empty", "", ""},
    {"cr_lf_pairs", "{\r\n\"a\": 1\r\n}\r\n", "{\n\"a\": 1\n}\n"},
    {"lone_cr_stays", "a\rb", "a\rb"},
    {"cr_at_the_end_stays", "a\r", "a\r"},
    {"cr_cr_lf", "a\r\r\nb", "a\r\nb"},
    {"lf_cr", "a\n\rb", "a\n\rb"},
    {"only_pairs", "\r\n\r\n", "\n\n"},
    {"end_mark_ends_the_content", "{}\x1A garbage", "{}"},
    {"end_mark_first", "\x1A{}", ""},
    {"cr_before_the_end_mark_stays", "a\r\x1A\nb", "a\r"},
    {"pairs_after_the_end_mark_are_gone", "a\r\n\x1A\r\n", "a\n"},
    {"zero_bytes_stay", std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
};

class text_mode_fold : public testing::TestWithParam<fold_case> {};

TEST_P(text_mode_fold, gives_what_the_run_time_reads) {
  const fold_case& row = GetParam();
  EXPECT_EQ(folded(row.raw), row.expected);
  temp_dir dir;
  std::string path = dir.write("file.json", row.raw);
  EXPECT_EQ(text_mode_read(path, 1 << 16), row.expected);
}

INSTANTIATE_TEST_SUITE_P(files, text_mode_fold, testing::ValuesIn(fold_cases),
                         [](const testing::TestParamInfo<fold_case>& info) { return std::string(info.param.name); });

// Random files of CR, LF, 0x1A and other bytes, some larger than the streams'
// buffers (so that pairs fall across their reads), each read whole and (the
// ones without 0x1A) in pieces of a few bytes.
TEST(text_mode_fold, random_files_give_what_the_run_time_reads) {
  std::mt19937 random(20261225);
  const char alphabet[] = {'\r', '\n', 'a', '"', '\0', '\x1A'};
  temp_dir dir;
  for (int round = 0; round < 300; ++round) {
    std::size_t size = round % 10 == 0 ? 4096 + random() % 70000 : random() % 300;
    bool with_end_mark = round % 3 == 0;
    std::string raw(size, 'x');
    for (char& c : raw) {
      unsigned pick = random() % 100;
      c = pick < 20 ? '\r' : pick < 40 ? '\n' : alphabet[2 + pick % (with_end_mark ? 4 : 3)];
    }
    std::string path = dir.write("file.json", raw);
    std::string expected = folded(raw);
    ASSERT_EQ(text_mode_read(path, size + 1), expected) << "round " << round << ", whole";
    // Wine's msvcrt, read in small pieces, reads on past a 0x1A byte (a
    // refill of the stream's buffer starts after it); the lookup reads whole.
    if (!with_end_mark) {
      ASSERT_EQ(text_mode_read(path, 1 + random() % 7), expected) << "round " << round << ", in pieces";
    }
  }
}

}  // namespace
