// UTF-8 as the settings scan checks it: well formed by Unicode's table of
// sequences (no overlong form, no surrogate, nothing above U+10FFFF, nothing
// cut short). Two ways that give the same verdict: a sequence at a time
// (utf8_end, the portable scan's), and whole 64-byte blocks by table lookups
// (SSSE3 and AVX2), in the manner of Keiser and Lemire's "Validating UTF-8
// In Less Than One Instruction Per Byte".
//
// The block check looks at each pair of neighbouring bytes. Three tables,
// indexed by the previous byte's high half, its low half and this byte's
// high half, each give the error classes that half allows; a class whose bit
// all three keep is an error of that pair. The one class a pair cannot
// decide is a continuation after a continuation: it is an error unless a
// lead of three or four bytes stands two or three bytes back, which the
// bytes two and three back decide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "config/scan_targets.h"

namespace modelinfo {

// The UTF-8 sequence at `p` (its lead byte is 0x80 or more); where it ends,
// or null when it is not well formed.
inline const unsigned char* utf8_end(const unsigned char* p, const unsigned char* end) noexcept {
  auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
  unsigned char lead = p[0];
  std::ptrdiff_t left = end - p;
  if (in(lead, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? p + 2 : nullptr;
  unsigned char second_low = 0x80, second_high = 0xBF;
  int length = 0;
  if (lead == 0xE0) {
    second_low = 0xA0, length = 3;
  } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    second_high = 0x9F, length = 3;
  } else if (lead == 0xF0) {
    second_low = 0x90, length = 4;
  } else if (in(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    second_high = 0x8F, length = 4;
  } else {
    return nullptr;
  }
  if (left < length || !in(p[1], second_low, second_high)) return nullptr;
  for (int i = 2; i < length; ++i)
    if (!in(p[i], 0x80, 0xBF)) return nullptr;
  return p + length;
}

namespace utf8_pair_errors {

// The error classes of a pair of bytes, one bit each.
constexpr unsigned too_short = 1U << 0;     // a lead, then no continuation
constexpr unsigned too_long = 1U << 1;      // a byte below 0x80, then a continuation
constexpr unsigned overlong_3 = 1U << 2;    // E0 80..9F
constexpr unsigned too_large = 1U << 3;     // F4 90..BF, F5..FF 90..BF
constexpr unsigned surrogate = 1U << 4;     // ED A0..BF
constexpr unsigned overlong_2 = 1U << 5;    // C0 or C1, then a continuation
constexpr unsigned four_byte_8x = 1U << 6;  // F0 80..8F (overlong), F5..FF 80..8F (too large)
constexpr unsigned two_continuations = 1U << 7;
// The classes the previous byte's low half does not narrow.
constexpr unsigned any_low_half = too_short | too_long | two_continuations;

using table = std::array<unsigned char, 16>;

// A table from its entries for ranges of the half it is indexed by; a later
// range overrides an earlier one.
constexpr table table_of(std::initializer_list<std::pair<std::pair<unsigned, unsigned>, unsigned>> ranges) {
  table entries{};
  for (const auto& [range, classes] : ranges)
    for (unsigned half = range.first; half <= range.second; ++half) entries[half] = static_cast<unsigned char>(classes);
  return entries;
}

// By the previous byte's high half.
constexpr table previous_high = table_of({
    {{0x0, 0x7}, too_long},
    {{0x8, 0xB}, two_continuations},
    {{0xC, 0xC}, too_short | overlong_2},
    {{0xD, 0xD}, too_short},
    {{0xE, 0xE}, too_short | overlong_3 | surrogate},
    {{0xF, 0xF}, too_short | too_large | four_byte_8x},
});

// By the previous byte's low half (C0, E0, F0; C1; F4; ED and FD; F5 on).
constexpr table previous_low = table_of({
    {{0x0, 0x0}, any_low_half | overlong_2 | overlong_3 | four_byte_8x},
    {{0x1, 0x1}, any_low_half | overlong_2},
    {{0x2, 0x3}, any_low_half},
    {{0x4, 0x4}, any_low_half | too_large},
    {{0x5, 0xF}, any_low_half | too_large | four_byte_8x},
    {{0xD, 0xD}, any_low_half | too_large | four_byte_8x | surrogate},
});

// By this byte's high half.
constexpr table current_high = table_of({
    {{0x0, 0x7}, too_short},
    {{0x8, 0x8}, too_long | two_continuations | overlong_2 | overlong_3 | four_byte_8x},
    {{0x9, 0x9}, too_long | two_continuations | overlong_2 | overlong_3 | too_large},
    {{0xA, 0xB}, too_long | two_continuations | overlong_2 | surrogate | too_large},
    {{0xC, 0xF}, too_short},
});

// The largest bytes below a lead of two or more bytes, of three or more and
// of four: a byte two back above the second, or three back above the third,
// needs a continuation here; a text whose last byte is above the first, or
// one of its last two above the second, or of its last three above the
// third, ends inside a sequence.
constexpr unsigned char below_leads = 0xBF, below_three_byte_leads = 0xDF, below_four_byte_leads = 0xEF;

}  // namespace utf8_pair_errors

#if defined(MODELINFO_SCAN_X86)

// The blocks of one text in order, 16 bytes at a time. A block with no byte
// from 0x80 on, after one whose last three bytes are below 0x80 too, is not
// looked at: it cannot change the verdict. The bytes kept as the previous
// ones are then an earlier block's, whose last three are below 0x80 as well,
// which no check tells apart from the skipped block's.
class ssse3_utf8_blocks {
 public:
  // The 64 bytes at `block`, whose bytes from 0x80 on are the set bits of
  // `high`; the block before is the one of the previous call.
  MODELINFO_SSSE3 void check(const unsigned char* block, std::uint64_t high) noexcept {
    if ((high | lead_carried_) == 0) return;
    __m128i errors = errors_;
    __m128i previous = previous_;
    for (std::size_t part = 0; part < 64; part += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + part));
      errors = _mm_or_si128(errors, pair_errors(bytes, previous));
      previous = bytes;
    }
    errors_ = errors;
    previous_ = previous;
    lead_carried_ = high >> 61;
  }

  // Whether a block checked so far holds a sequence that is not well formed,
  // or the last one ends inside a sequence.
  MODELINFO_SSSE3 bool failed() const noexcept {
    using namespace utf8_pair_errors;
    // Nonzero after the subtraction: the last bytes end inside a sequence.
    const __m128i most = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       static_cast<char>(below_four_byte_leads),
                                       static_cast<char>(below_three_byte_leads), static_cast<char>(below_leads));
    __m128i all = _mm_or_si128(errors_, _mm_subs_epu8(previous_, most));
    return _mm_testz_si128(all, all) == 0;
  }

 private:
  MODELINFO_SSSE3 static __m128i table(const utf8_pair_errors::table& entries) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data()));
  }

  // The errors of the 16 bytes `bytes` with the 16 before them.
  MODELINFO_SSSE3 __attribute__((always_inline)) static __m128i pair_errors(__m128i bytes, __m128i previous) noexcept {
    using namespace utf8_pair_errors;
    const __m128i half = _mm_set1_epi8(0x0F);
    __m128i back1 = _mm_alignr_epi8(bytes, previous, 15);
    __m128i back2 = _mm_alignr_epi8(bytes, previous, 14);
    __m128i back3 = _mm_alignr_epi8(bytes, previous, 13);
    __m128i pairs = _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(table(previous_high),
                                                                 _mm_and_si128(_mm_srli_epi16(back1, 4), half)),
                                                _mm_shuffle_epi8(table(previous_low), _mm_and_si128(back1, half))),
                                  _mm_shuffle_epi8(table(current_high), _mm_and_si128(_mm_srli_epi16(bytes, 4), half)));
    // Nonzero where the byte two back is 0xE0 or more, or three back 0xF0 or more.
    __m128i third_or_fourth =
        _mm_or_si128(_mm_subs_epu8(back2, _mm_set1_epi8(static_cast<char>(below_three_byte_leads))),
                     _mm_subs_epu8(back3, _mm_set1_epi8(static_cast<char>(below_four_byte_leads))));
    __m128i must_continue = _mm_and_si128(_mm_cmpgt_epi8(third_or_fourth, _mm_setzero_si128()),
                                          _mm_set1_epi8(static_cast<char>(two_continuations)));
    return _mm_xor_si128(pairs, must_continue);
  }

  __m128i previous_{};  // the last 16 bytes looked at
  __m128i errors_{};
  std::uint64_t lead_carried_ = 0;  // nonzero: a byte from 0x80 on among the last block's last three
};

// The same, 32 bytes at a time.
class avx2_utf8_blocks {
 public:
  MODELINFO_AVX2 void check(const unsigned char* block, std::uint64_t high) noexcept {
    if ((high | lead_carried_) == 0) return;
    __m256i errors = _mm256_setzero_si256();
    // Only the previous vector's high half is looked at (see pair_errors).
    __m256i previous = _mm256_inserti128_si256(_mm256_setzero_si256(), previous_high_, 1);
    for (std::size_t part = 0; part < 64; part += 32) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + part));
      errors = _mm256_or_si256(errors, pair_errors(bytes, previous));
      previous = bytes;
    }
    errors_ = _mm_or_si128(errors_, _mm_or_si128(_mm256_castsi256_si128(errors), _mm256_extracti128_si256(errors, 1)));
    previous_high_ = _mm256_extracti128_si256(previous, 1);
    lead_carried_ = high >> 61;
  }

  MODELINFO_AVX2 bool failed() const noexcept {
    using namespace utf8_pair_errors;
    // Nonzero after the subtraction: the last bytes end inside a sequence.
    const __m128i most = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       static_cast<char>(below_four_byte_leads),
                                       static_cast<char>(below_three_byte_leads), static_cast<char>(below_leads));
    __m128i all = _mm_or_si128(errors_, _mm_subs_epu8(previous_high_, most));
    return _mm_testz_si128(all, all) == 0;
  }

 private:
  MODELINFO_AVX2 static __m256i table(const utf8_pair_errors::table& entries) noexcept {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data())));
  }

  MODELINFO_AVX2 __attribute__((always_inline)) static __m256i pair_errors(__m256i bytes, __m256i previous) noexcept {
    using namespace utf8_pair_errors;
    const __m256i half = _mm256_set1_epi8(0x0F);
    // The previous vector's high half and this one's low half: what each
    // lane's bytes follow.
    __m256i before = _mm256_permute2x128_si256(previous, bytes, 0x21);
    __m256i back1 = _mm256_alignr_epi8(bytes, before, 15);
    __m256i back2 = _mm256_alignr_epi8(bytes, before, 14);
    __m256i back3 = _mm256_alignr_epi8(bytes, before, 13);
    __m256i pairs =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(table(previous_high),
                                                              _mm256_and_si256(_mm256_srli_epi16(back1, 4), half)),
                                          _mm256_shuffle_epi8(table(previous_low), _mm256_and_si256(back1, half))),
                         _mm256_shuffle_epi8(table(current_high), _mm256_and_si256(_mm256_srli_epi16(bytes, 4), half)));
    __m256i third_or_fourth =
        _mm256_or_si256(_mm256_subs_epu8(back2, _mm256_set1_epi8(static_cast<char>(below_three_byte_leads))),
                        _mm256_subs_epu8(back3, _mm256_set1_epi8(static_cast<char>(below_four_byte_leads))));
    __m256i must_continue = _mm256_and_si256(_mm256_cmpgt_epi8(third_or_fourth, _mm256_setzero_si256()),
                                             _mm256_set1_epi8(static_cast<char>(two_continuations)));
    return _mm256_xor_si256(pairs, must_continue);
  }

  // Kept in 16-byte vectors: a 64-bit Windows stack promises no more than
  // 16-byte alignment, which a 32-byte member would ask of every object
  // that holds one.
  __m128i previous_high_{};  // the last 16 bytes looked at
  __m128i errors_{};
  std::uint64_t lead_carried_ = 0;
};

#endif

}  // namespace modelinfo
