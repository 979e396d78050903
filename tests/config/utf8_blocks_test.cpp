// The block checks of UTF-8 against utf8_end, a sequence at a time, with
// each instruction set this processor has: every byte and byte pair at the
// start of a text, at its end, across the boundaries of the 16-byte parts
// and of two blocks at every split; every byte triple across a block
// boundary at both splits, inside a block and at the end; and a large share
// of the quadruples. Then every byte pair inside a string across a block
// boundary, through the whole scan, against the library's own verdict.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/config_entry_points.h"
#include "config/json_scan.h"
#include "config/scan_test_support.h"
#include "config/utf8_blocks.h"

namespace {

using byte = unsigned char;
using modelinfo::scan_instructions;
using modelinfo::test::scan_instruction_sets;
using modelinfo::test::library_accepts;
constexpr std::size_t block = 64;

// Whether `bytes` are well formed UTF-8 throughout, by utf8_end.
bool well_formed(const byte* p, const byte* end) {
  while (p != end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    p = modelinfo::utf8_end(p, end);
    if (p == nullptr) return false;
  }
  return true;
}

// A text of whole blocks of ASCII filler into which a sequence is put, and
// the bits of the bytes from 0x80 on of each block.
class filler_text {
 public:
  explicit filler_text(std::size_t blocks) : bytes_(blocks * block, 'a'), high_(blocks, 0) {}

  void put(std::size_t at, const byte* sequence, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) set(at + i, sequence[i]);
  }
  void clear(std::size_t at, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) set(at + i, 'a');
  }

  template <class Blocks>
  bool accepted() const {
    Blocks blocks;
    for (std::size_t i = 0; i < high_.size(); ++i) blocks.check(bytes_.data() + i * block, high_[i]);
    return !blocks.failed();
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  void set(std::size_t at, byte value) {
    bytes_[at] = value;
    std::uint64_t bit = std::uint64_t{1} << (at % block);
    high_[at / block] = value >= 0x80 ? high_[at / block] | bit : high_[at / block] & ~bit;
  }
  std::vector<byte> bytes_;
  std::vector<std::uint64_t> high_;
};

// Where a sequence is put in a text of whole blocks.
struct placement {
  std::size_t blocks;
  std::size_t at;
};

// A sequence of `length` bytes at the start of a one-block text, ending at
// its end, ending where the first block of two does (an ASCII block after
// it), and across the boundary of two blocks at each split.
std::vector<placement> block_placements(std::size_t length) {
  std::vector<placement> all = {{1, 0}, {1, block - length}, {2, block - length}};
  for (std::size_t before = 1; before < length; ++before) all.push_back({2, block - before});
  return all;
}

// Those, and across the boundaries of the 16-byte parts of a block at each
// split.
std::vector<placement> every_placement(std::size_t length) {
  std::vector<placement> all = block_placements(length);
  for (std::size_t part = 16; part < block; part += 16)
    for (std::size_t before = 1; before < length; ++before) all.push_back({1, part - before});
  return all;
}

// A block check, by its instructions.
struct block_check {
  scan_instructions with;
};

std::string name_of(scan_instructions with) { return with == scan_instructions::avx2 ? "avx2" : "ssse3"; }
void PrintTo(const block_check& check, std::ostream* out) { *out << name_of(check.with); }

// The block checks this processor can run.
std::vector<block_check> block_checks() {
  std::vector<block_check> checks;
  scan_instructions widest = modelinfo::widest_scan_instructions();
  if (widest != scan_instructions::portable) checks.push_back({scan_instructions::ssse3});
  if (widest == scan_instructions::avx2) checks.push_back({scan_instructions::avx2});
  return checks;
}

std::string shown(const byte* bytes, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += " " + std::to_string(bytes[i]);
  return text;
}

class utf8_blocks : public testing::TestWithParam<block_check> {
 protected:
  bool accepted(const filler_text& text) const {
#if defined(MODELINFO_SCAN_X86)
    if (GetParam().with == scan_instructions::avx2) return text.accepted<modelinfo::avx2_utf8_blocks>();
    return text.accepted<modelinfo::ssse3_utf8_blocks>();
#else
    (void)text;
    return false;
#endif
  }

  // Each sequence `next` gives (of `length` bytes), put in each of `where`,
  // decided as utf8_end decides it. Stops at the first few differences.
  template <class Next>
  void expect_agree(std::size_t length, const std::vector<placement>& where, Next next) const {
    std::vector<filler_text> texts;
    for (const placement& p : where) texts.emplace_back(p.blocks);
    std::array<byte, 4> sequence{};
    int failures = 0;
    while (next(sequence)) {
      const bool expected = well_formed(sequence.data(), sequence.data() + length);
      for (std::size_t i = 0; i < where.size(); ++i) {
        filler_text& text = texts[i];
        text.put(where[i].at, sequence.data(), length);
        const bool verdict = accepted(text);
        text.clear(where[i].at, length);
        if (verdict == expected) continue;
        ADD_FAILURE() << "bytes" << shown(sequence.data(), length) << " at " << where[i].at << " of " << text.size()
                      << ": utf8_end " << (expected ? "accepts" : "refuses") << " them, " << name_of(GetParam().with)
                      << " does not";
        if (++failures == 10) return;
      }
    }
  }
};

// Every sequence of `length` bytes, in order.
auto every_sequence(std::size_t length) {
  return [length, count = std::uint64_t{0}](std::array<byte, 4>& sequence) mutable {
    if (count == std::uint64_t{1} << (8 * length)) return false;
    for (std::size_t i = 0; i < length; ++i) sequence[i] = static_cast<byte>(count >> (8 * (length - 1 - i)));
    ++count;
    return true;
  };
}

TEST_P(utf8_blocks, every_single_byte_agrees_with_utf8_end) { expect_agree(1, every_placement(1), every_sequence(1)); }

TEST_P(utf8_blocks, every_byte_pair_agrees_with_utf8_end) { expect_agree(2, every_placement(2), every_sequence(2)); }

#if defined(MODELINFO_SCAN_X86)
// Every triple across a block boundary, one byte before it and then two.
// The checks of the block before are made once for all the triples that
// share its bytes, and copied.
template <class Blocks>
void expect_every_triple_across_a_boundary_agrees(const std::string& name) {
  std::array<byte, block> before{}, after{};
  before.fill('a');
  after.fill('a');
  auto high = [](byte b, unsigned bit) { return std::uint64_t{b >= 0x80} << bit; };
  int failures = 0;
  for (unsigned first = 0; first < 256; ++first) {
    before[block - 2] = 'a';
    before[block - 1] = static_cast<byte>(first);
    Blocks one_before;
    one_before.check(before.data(), high(before[block - 1], block - 1));
    for (unsigned second = 0; second < 256; ++second) {
      before[block - 2] = static_cast<byte>(first);
      before[block - 1] = static_cast<byte>(second);
      Blocks two_before;
      two_before.check(before.data(), high(before[block - 2], block - 2) | high(before[block - 1], block - 1));
      for (unsigned third = 0; third < 256; ++third) {
        const std::array<byte, 3> triple = {static_cast<byte>(first), static_cast<byte>(second),
                                            static_cast<byte>(third)};
        const bool expected = well_formed(triple.data(), triple.data() + 3);
        after[0] = triple[1];
        after[1] = triple[2];
        Blocks one_two = one_before;
        one_two.check(after.data(), high(after[0], 0) | high(after[1], 1));
        after[0] = triple[2];
        after[1] = 'a';
        Blocks two_one = two_before;
        two_one.check(after.data(), high(after[0], 0));
        if (one_two.failed() == !expected && two_one.failed() == !expected) continue;
        ADD_FAILURE() << "bytes" << shown(triple.data(), 3) << " across a block boundary: utf8_end "
                      << (expected ? "accepts" : "refuses") << " them, " << name << " does not split "
                      << (one_two.failed() == !expected ? "2 | 1" : "1 | 2");
        if (++failures == 10) return;
      }
    }
  }
}
#endif

TEST_P(utf8_blocks, every_byte_triple_across_a_block_boundary_agrees_with_utf8_end) {
#if defined(MODELINFO_SCAN_X86)
  if (GetParam().with == scan_instructions::avx2) {
    expect_every_triple_across_a_boundary_agrees<modelinfo::avx2_utf8_blocks>("avx2");
  } else {
    expect_every_triple_across_a_boundary_agrees<modelinfo::ssse3_utf8_blocks>("ssse3");
  }
#endif
}

// Triples where their bytes meet no boundary, and at the text's end.
TEST_P(utf8_blocks, every_byte_triple_inside_a_block_and_at_the_end_agrees_with_utf8_end) {
  expect_agree(3, {{1, 30}, {1, block - 3}}, every_sequence(3));
}

// The bytes at the edges of the ranges the tables tell apart.
constexpr std::array<byte, 26> edge_bytes = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                             0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                             0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};

TEST_P(utf8_blocks, quadruples_of_edge_bytes_agree_with_utf8_end) {
  std::size_t count = 0;
  constexpr std::size_t n = edge_bytes.size();
  expect_agree(4, block_placements(4), [&](std::array<byte, 4>& sequence) {
    if (count == n * n * n * n) return false;
    std::size_t rest = count++;
    for (std::size_t i = 4; i-- > 0; rest /= n) sequence[i] = edge_bytes[rest % n];
    return true;
  });
}

// EF (the last lead of three bytes) and the leads of four, with every
// second byte and edge bytes after it.
TEST_P(utf8_blocks, four_byte_leads_with_every_second_byte_agree_with_utf8_end) {
  std::size_t count = 0;
  constexpr std::size_t n = edge_bytes.size();
  expect_agree(4, block_placements(4), [&](std::array<byte, 4>& sequence) {
    if (count == 6 * 256 * n * n) return false;
    std::size_t rest = count++;
    sequence[3] = edge_bytes[rest % n], rest /= n;
    sequence[2] = edge_bytes[rest % n], rest /= n;
    sequence[1] = static_cast<byte>(rest % 256), rest /= 256;
    sequence[0] = static_cast<byte>(0xEF + rest);
    return true;
  });
}

// Random quadruples, mostly of bytes from 0x80 on, the same ones every run.
TEST_P(utf8_blocks, random_quadruples_agree_with_utf8_end) {
  std::mt19937 random(32);
  std::size_t count = 0;
  expect_agree(4, block_placements(4), [&](std::array<byte, 4>& sequence) {
    if (count++ == 500000) return false;
    for (byte& b : sequence) b = static_cast<byte>(0x80 | random());
    if (random() % 8 == 0) sequence[random() % 4] = static_cast<byte>(random() % 0x80);
    return true;
  });
}

// Two well-formed sequences that meet at a block boundary, and blocks of
// ASCII between them: nothing carried past the end of a sequence.
TEST_P(utf8_blocks, sequences_across_boundaries_and_ascii_blocks_between_pass) {
  const std::string texts[] = {
      std::string(63, 'a') + "\xC3\xA9" + std::string(63, 'a'),
      std::string(61, 'a') + "\xF0\x9F\x98\x80" + std::string(63, 'a'),
      std::string(62, 'a') + "\xE2\x82\xAC" + std::string(127, 'a') + "\xF4\x8F\xBF\xBF" + std::string(60, 'a'),
      std::string(60, 'a') + "\xF0\x9F\x98\x80" + std::string(64, ' ') + "\xC3\xA9" + std::string(62, 'a'),
  };
  for (const std::string& text : texts) {
    ASSERT_EQ(text.size() % block, 0U);
    filler_text blocks(text.size() / block);
    blocks.put(0, reinterpret_cast<const byte*>(text.data()), text.size());
    EXPECT_TRUE(accepted(blocks));
  }
}

// A well-formed sequence split by a whole block of ASCII, at each split:
// what an ASCII block skips must not be forgotten across it.
TEST_P(utf8_blocks, sequences_split_by_an_ascii_block_are_refused) {
  const std::string sequences[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (const std::string& sequence : sequences) {
    for (std::size_t first = 1; first < sequence.size(); ++first) {
      const std::string text = std::string(block - first, 'a') + sequence.substr(0, first) + std::string(block, ' ') +
                               sequence.substr(first) + std::string(block - (sequence.size() - first), 'a');
      ASSERT_EQ(text.size() % block, 0U);
      filler_text blocks(text.size() / block);
      blocks.put(0, reinterpret_cast<const byte*>(text.data()), text.size());
      EXPECT_FALSE(accepted(blocks)) << sequence.size() << " bytes, " << first << " before the ASCII block";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(instructions, utf8_blocks, testing::ValuesIn(block_checks()),
                         [](const testing::TestParamInfo<block_check>& info) { return name_of(info.param.with); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(utf8_blocks);

// The whole scan: each byte pair inside a string, its first byte the last
// of a block and then the first, decided as the library decides.
TEST(utf8_scan, every_byte_pair_in_a_string_is_scanned_as_the_library_decides) {
  const std::vector<scan_instructions> sets = scan_instruction_sets();
  int failures = 0;
  for (unsigned pair = 0; pair < 0x10000; ++pair) {
    const std::string bytes = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    for (std::size_t before : {block - 3, block - 2}) {
      const std::string text = "[\"" + std::string(before, 'a') + bytes + std::string(block, 'a') + "\"]";
      const bool expected = library_accepts(text);
      for (scan_instructions with : sets) {
        modelinfo::scanned_text scanned;
        if (modelinfo::scan_json_text(text, scanned, with) == expected) continue;
        ADD_FAILURE() << "instructions " << static_cast<int>(with) << ": bytes " << (pair >> 8) << " " << (pair & 0xFF)
                      << " at " << before + 2 << ": the library " << (expected ? "accepts" : "refuses") << " it";
        if (++failures == 10) return;
      }
    }
  }
}

}  // namespace
