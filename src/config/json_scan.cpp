// The scan works in two stages, as Langdale and Lemire's structural index
// does. The first reads the text in 64-byte blocks and makes one bit mask a
// block of each kind of byte (quotes, backslashes, structural characters,
// white space, control bytes, bytes from 0x80 on); from those it finds the
// escaped bytes (runs of backslashes), the inside of strings (prefix XOR of
// the unescaped quotes) and the starts of scalars: the offsets the grammar
// looks at, taken from the bits of one block at a time. It checks the bytes
// no grammar step looks at as it goes: no control byte inside a string,
// every escape one the library knows (surrogates paired), UTF-8 well formed.
// The second checks the grammar on those offsets alone, with a stack of bits
// for the open containers (any depth, no recursion), and reads only the
// scalars.
//
// What it accepts is the library's grammar as its lexer and parser apply it:
// white space is space, tab, LF and CR; strings are UTF-8 by Unicode's table
// of well-formed sequences, with no control character and with the library's
// escapes and surrogate pairs; numbers follow the JSON grammar and must fit a
// double; a zero byte is refused anywhere (json_input makes the library
// refuse it too).
#include "config/json_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "config/json_input.h"
#include "config/scan_targets.h"
#include "config/utf8_blocks.h"

namespace modelinfo {
namespace {

using byte = unsigned char;
constexpr std::size_t block_size = 64;

bool is_digit(byte c) noexcept { return c >= '0' && c <= '9'; }

// The kinds of byte the first stage tells apart, as bits of a table.
enum byte_kind : byte {
  structural_kind = 1,  // { } [ ] : ,
  white_kind = 2,       // space, tab, LF, CR
  quote_kind = 4,
  backslash_kind = 8,
  control_kind = 16,  // below 0x20 (tab, LF and CR too)
  high_kind = 32,     // 0x80 and above
};

constexpr std::array<byte, 256> byte_kinds = [] {
  std::array<byte, 256> kinds{};
  for (unsigned c = 0; c < 0x20; ++c) kinds[c] = control_kind;
  for (unsigned c = 0x80; c < 0x100; ++c) kinds[c] = high_kind;
  for (byte c : {'{', '}', '[', ']', ':', ','}) kinds[c] = structural_kind;
  for (byte c : {' ', '\t', '\n', '\r'}) kinds[c] |= white_kind;
  kinds['"'] = quote_kind;
  kinds['\\'] = backslash_kind;
  return kinds;
}();

// A byte after which a scalar may end: white space, punctuation, a quote.
bool ends_scalar(byte c) noexcept { return (byte_kinds[c] & (structural_kind | white_kind | quote_kind)) != 0; }

// Bit i of each mask stands for byte i of a block.
struct block_masks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t structural = 0;
  std::uint64_t white = 0;
  std::uint64_t control = 0;
  std::uint64_t high = 0;
};

struct portable_blocks {
  // UTF-8 is checked a sequence at a time (check_utf8), with nothing to carry.
  static constexpr bool checks_utf8_blocks = false;
  struct utf8_blocks {};

  template <class Index>
  __attribute__((noinline)) static void next_blocks(Index& index) noexcept {
    index.index_next_blocks();
  }
  static block_masks classify(const byte* p) noexcept {
    block_masks m;
    for (unsigned i = 0; i < block_size; ++i) {
      std::uint64_t bit = std::uint64_t{1} << i;
      byte kind = byte_kinds[p[i]];
      if ((kind & quote_kind) != 0) m.quote |= bit;
      if ((kind & backslash_kind) != 0) m.backslash |= bit;
      if ((kind & structural_kind) != 0) m.structural |= bit;
      if ((kind & white_kind) != 0) m.white |= bit;
      if ((kind & control_kind) != 0) m.control |= bit;
      if ((kind & high_kind) != 0) m.high |= bit;
    }
    return m;
  }
  // Each bit set from a set bit up to the next, that one excluded.
  static std::uint64_t prefix_xor(std::uint64_t bits) noexcept {
    for (unsigned shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
    return bits;
  }
};

#if defined(MODELINFO_SCAN_X86)
// The structural characters and white space by two table lookups, one on
// each half of a byte: a byte is of a kind when both its halves' entries
// have that kind's bit. Bits 0-2: braces and brackets, colon, comma; bits
// 3-4: space, and tab, LF and CR. A high half from 8 on finds nothing.
#  define MODELINFO_NIBBLE_TABLES                                                    \
    0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x12, 0x01, 0x04, 0x11, 0, 0, /* low half */ \
        0x10, 0, 0x0C, 0x02, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0 /* high half */
constexpr std::array<byte, 32> nibble_tables = {MODELINFO_NIBBLE_TABLES};
#  undef MODELINFO_NIBBLE_TABLES

struct ssse3_blocks {
  static constexpr bool checks_utf8_blocks = true;
  using utf8_blocks = ssse3_utf8_blocks;

  template <class Index>
  MODELINFO_SSSE3 __attribute__((noinline)) static void next_blocks(Index& index) noexcept {
    index.index_next_blocks();
  }
  MODELINFO_SSSE3 static std::uint64_t mask(__m128i set, unsigned shift) noexcept {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(set))) << shift;
  }
  MODELINFO_SSSE3 static block_masks classify(const byte* p) noexcept {
    const __m128i low_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_tables.data()));
    const __m128i high_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_tables.data() + 16));
    const __m128i nibble = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
    const __m128i structural_bits = _mm_set1_epi8(0x07), white_bits = _mm_set1_epi8(0x18);
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(' ');
    block_masks m;
    for (std::size_t part = 0; part < 4; ++part) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      __m128i kinds = _mm_and_si128(_mm_shuffle_epi8(low_table, _mm_and_si128(bytes, nibble)),
                                    _mm_shuffle_epi8(high_table, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
      auto shift = static_cast<unsigned>(16 * part);
      m.structural |= mask(_mm_cmpgt_epi8(_mm_and_si128(kinds, structural_bits), zero), shift);
      m.white |= mask(_mm_cmpgt_epi8(_mm_and_si128(kinds, white_bits), zero), shift);
      m.quote |= mask(_mm_cmpeq_epi8(bytes, quote), shift);
      m.backslash |= mask(_mm_cmpeq_epi8(bytes, backslash), shift);
      m.control |= mask(_mm_cmpgt_epi8(space, bytes), shift);  // as signed bytes: below a space, or high
      m.high |= mask(bytes, shift);
    }
    m.control &= ~m.high;
    return m;
  }
  MODELINFO_SSSE3 static std::uint64_t prefix_xor(std::uint64_t bits) noexcept {
    __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), all, 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};

struct avx2_blocks {
  static constexpr bool checks_utf8_blocks = true;
  using utf8_blocks = avx2_utf8_blocks;

  template <class Index>
  MODELINFO_AVX2 __attribute__((noinline)) static void next_blocks(Index& index) noexcept {
    index.index_next_blocks();
  }
  MODELINFO_AVX2 static std::uint64_t mask(__m256i set, unsigned shift) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(set))) << shift;
  }
  MODELINFO_AVX2 static block_masks classify(const byte* p) noexcept {
    const __m256i low_table =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_tables.data())));
    const __m256i high_table =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble_tables.data() + 16)));
    const __m256i nibble = _mm256_set1_epi8(0x0F), zero = _mm256_setzero_si256();
    const __m256i structural_bits = _mm256_set1_epi8(0x07), white_bits = _mm256_set1_epi8(0x18);
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'), space = _mm256_set1_epi8(' ');
    block_masks m;
    for (std::size_t part = 0; part < 2; ++part) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
      __m256i kinds =
          _mm256_and_si256(_mm256_shuffle_epi8(low_table, _mm256_and_si256(bytes, nibble)),
                           _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
      auto shift = static_cast<unsigned>(32 * part);
      m.structural |= mask(_mm256_cmpgt_epi8(_mm256_and_si256(kinds, structural_bits), zero), shift);
      m.white |= mask(_mm256_cmpgt_epi8(_mm256_and_si256(kinds, white_bits), zero), shift);
      m.quote |= mask(_mm256_cmpeq_epi8(bytes, quote), shift);
      m.backslash |= mask(_mm256_cmpeq_epi8(bytes, backslash), shift);
      m.control |= mask(_mm256_cmpgt_epi8(space, bytes), shift);  // as signed bytes: below a space, or high
      m.high |= mask(bytes, shift);
    }
    m.control &= ~m.high;
    return m;
  }
  MODELINFO_AVX2 static std::uint64_t prefix_xor(std::uint64_t bits) noexcept {
    __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), all, 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};
#endif

// What follows a backslash in a string: nothing the library knows (0), one
// of its one-letter escapes (1), or the u of four hex digits (2).
constexpr std::array<byte, 256> escape_kinds = [] {
  std::array<byte, 256> kinds{};
  for (byte c : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) kinds[c] = 1;
  kinds['u'] = 2;
  return kinds;
}();

// Each byte's value as a hex digit, or not_hex.
constexpr byte not_hex = 0x10;  // a bit no digit's value has
constexpr std::array<byte, 256> hex_digits = [] {
  std::array<byte, 256> digits{};
  for (byte& digit : digits) digit = not_hex;
  for (int c = 0; c < 10; ++c) digits['0' + c] = static_cast<byte>(c);
  for (int c = 0; c < 6; ++c) digits['a' + c] = digits['A' + c] = static_cast<byte>(10 + c);
  return digits;
}();

// The four hex digits at `p` as a code unit, or -1.
long code_unit(const byte* p, const byte* end) noexcept {
  if (end - p < 4) return -1;
  unsigned a = hex_digits[p[0]], b = hex_digits[p[1]], c = hex_digits[p[2]], d = hex_digits[p[3]];
  if (((a | b | c | d) & not_hex) != 0) return -1;
  return static_cast<long>((a << 12) | (b << 8) | (c << 4) | d);
}

// Whether the library's lexer reads the number token `token` as a finite
// value, as its parser requires (out-of-range error 406 otherwise). Asked
// only of the rare token whose first seventeen digits are those of the
// largest double: the run-time's strtod decides.
__attribute__((noinline)) bool lexes_as_finite(std::string_view token) {
  nlohmann::detail::lexer<nlohmann::json, json_input> lexer(json_input{token});
  using token_type = nlohmann::detail::lexer_base<nlohmann::json>::token_type;
  switch (lexer.scan()) {
    case token_type::value_unsigned:
    case token_type::value_integer:
      return true;
    case token_type::value_float:
      return std::isfinite(lexer.get_number_float());
    default:
      return false;
  }
}

// Past this, a decimal exponent is only ever compared with ±308.
constexpr std::int64_t exponent_cap = std::int64_t{1} << 40;

// The largest double is 1.7976931348623157e308 and a value rounds to
// infinity from 2^1024 - 2^970 = 1.797693134862315807...e308 on: a number of
// that decimal exponent whose first seventeen digits are below these is
// finite, above them infinite.
constexpr std::string_view largest_double_digits = "17976931348623158";

// How the number's first significant digits compare with those of the
// largest double: below (-1), the same seventeen (0) or above (1). `p` is its
// first digit, the grammar already checked. The first digit that differs
// decides; a number that runs out of digits first has zeros after its last,
// and no digit of the largest double's is a zero.
int compare_with_largest_double(const byte* p, const byte* end) noexcept {
  std::size_t count = 0;
  for (; p != end && (*p == '0' || *p == '.'); ++p) {
  }
  for (; p != end && count < largest_double_digits.size(); ++p) {
    if (*p == '.') continue;
    if (!is_digit(*p)) break;
    auto wanted = static_cast<byte>(largest_double_digits[count++]);
    if (*p != wanted) return *p < wanted ? -1 : 1;
  }
  return count < largest_double_digits.size() ? -1 : 0;
}

// Where the run of digits from `p` ends: eight bytes at a time while eight
// are left, a byte at a time after.
const byte* digits_end(const byte* p, const byte* end) noexcept {
  constexpr std::uint64_t high_halves = 0xF0F0F0F0F0F0F0F0ULL, digit_halves = 0x3030303030303030ULL;
  for (; end - p >= 8; p += 8) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, p, sizeof bytes);
    // A digit's high half is 3, and stays 3 with 6 added; a carry out of a
    // byte that is no digit changes only bytes after it.
    std::uint64_t other = ((bytes & high_halves) ^ digit_halves) |
                          (((bytes + 0x0606060606060606ULL) & high_halves) ^ digit_halves);
    if (other != 0) return p + __builtin_ctzll(other) / 8;
  }
  while (p != end && is_digit(*p)) ++p;
  return p;
}

// Whether the number `start` to `end`, whose leading digit has the decimal
// exponent 308, fits a double: where it ends, or null.
const byte* number_at_the_edge(const byte* start, const byte* end) {
  const byte* first_digit = *start == '-' ? start + 1 : start;
  int order = compare_with_largest_double(first_digit, end);
  if (order != 0) return order < 0 ? end : nullptr;
  std::string_view token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
  return lexes_as_finite(token) ? end : nullptr;
}

// The number at `p` (a minus or a digit); where it ends, or null when it is
// not a number of the grammar or does not fit a double. A value below 1e308
// (decimal exponent of its leading digit at most 307) always fits, one of
// 1e309 or more never does; in between its leading digits decide.
const byte* number_end(const byte* p, const byte* end) {
  const byte* start = p;
  if (*p == '-') ++p;
  if (p == end || !is_digit(*p)) return nullptr;
  bool zero = *p == '0';
  std::int64_t lead = 0;  // decimal exponent of the leading non-zero digit
  if (zero) {
    ++p;
  } else {
    const byte* digits = p++;
    if (p != end && is_digit(*p)) p = digits_end(p + 1, end);
    lead = (p - digits) - 1;
    if (p == end || (*p != '.' && (*p | 0x20) != 'e')) {
      if (lead <= 307) return p;
      return lead >= 309 ? nullptr : number_at_the_edge(start, p);
    }
  }
  if (p != end && *p == '.') {
    const byte* fraction = ++p;
    p = digits_end(p, end);
    if (p == fraction) return nullptr;
    if (zero) {
      for (const byte* d = fraction; d != p; ++d) {
        if (*d != '0') {
          zero = false;
          lead = -(d - fraction) - 1;
          break;
        }
      }
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const byte* digits = p;
    std::int64_t exponent = 0;
    for (; p != end && is_digit(*p); ++p)
      if (exponent < exponent_cap) exponent = exponent * 10 + (*p - '0');
    if (p == digits) return nullptr;
    lead += negative ? -exponent : exponent;
  }
  if (zero || lead <= 307) return p;
  if (lead >= 309) return nullptr;
  return number_at_the_edge(start, p);
}

// The first stage: the offsets of the bytes the grammar looks at (structural
// characters outside strings, the opening quote of every string, the first
// byte of every scalar) and the checks of the bytes it does not look at. The grammar asks
// for the offsets one by one; they are taken from the bits of one block at a
// time, so nothing is stored between the stages. The text's size stands for
// its end. An index of a walk (`Checks` false) goes over a text the scan
// has passed, and checks none of its bytes again.
template <class Blocks, bool Checks = true>
class structural_index {
 public:
  structural_index(const byte* text, std::size_t size, std::size_t from) noexcept
      : text_(text), size_(size), next_block_(from) {}

  // Whether a check failed, or the text ended inside a string.
  bool failed() const noexcept {
    if constexpr (Blocks::checks_utf8_blocks)
      if (utf8_.failed()) return true;
    return failed_ || inside_carried_ != 0;
  }

  // Goes on from `from` as a new index would: a byte outside every string
  // that no byte of a scalar comes just before.
  void restart(std::size_t from) noexcept {
    next_block_ = from;
    blocks_ = 0;
    block_at_ = 0;
    bits_ = 0;
    odd_run_carried_ = 0;
    inside_carried_ = 0;
    other_carried_ = 0;
  }

  __attribute__((always_inline)) std::size_t next() noexcept {
    while (bits_ == 0) {
      if (++block_at_ < blocks_) {
        bits_ = blocks_bits_[block_at_];
        block_ += block_size;
        continue;
      }
      Blocks::next_blocks(*this);
      if (blocks_ == 0) return size_;
    }
    std::size_t at = block_ + static_cast<std::size_t>(__builtin_ctzll(bits_));
    bits_ &= bits_ - 1;
    return at;
  }

  // The bits of the next few blocks, or none at the end.
  __attribute__((always_inline)) void index_next_blocks() noexcept {
    block_ = next_block_;
    blocks_ = 0;
    block_at_ = 0;
    for (; blocks_ < blocks_at_once && next_block_ < size_; ++blocks_, next_block_ += block_size) {
      __builtin_prefetch(text_ + next_block_ + prefetch_distance);
      if (size_ - next_block_ >= block_size) {
        blocks_bits_[blocks_] = index_block(text_ + next_block_, next_block_);
      } else {
        std::array<byte, block_size> last;
        last.fill(' ');
        std::memcpy(last.data(), text_ + next_block_, size_ - next_block_);
        blocks_bits_[blocks_] = index_block(last.data(), next_block_);
      }
    }
    bits_ = blocks_bits_[0];
  }

 private:
  static constexpr std::uint64_t even_bits = 0x5555555555555555ULL;
  // The grammar's steps come between the blocks: the processor is asked for
  // the text well ahead of them.
  static constexpr std::size_t prefetch_distance = 512;
  // Blocks indexed at one go: the grammar's steps between them stay few.
  static constexpr std::size_t blocks_at_once = 8;

  // The bytes a backslash escapes: each run of backslashes escapes the byte
  // after it when the run is odd. A run that starts at an even bit and ends
  // at an odd one is odd, and the reverse; adding each run's first bit to the
  // run carries a bit to just past its end.
  __attribute__((always_inline)) std::uint64_t escaped(std::uint64_t backslash) noexcept {
    std::uint64_t starts = backslash & ~(backslash << 1);
    std::uint64_t even_start_bits = even_bits ^ odd_run_carried_;  // a carried odd run starts odd
    std::uint64_t even_starts = starts & even_start_bits;
    std::uint64_t odd_starts = starts & ~even_start_bits;
    std::uint64_t past_even_runs = (backslash + even_starts) & ~backslash;
    std::uint64_t past_odd_runs = 0;
    bool odd_run_goes_on = __builtin_add_overflow(backslash, odd_starts, &past_odd_runs);
    past_odd_runs = (past_odd_runs | odd_run_carried_) & ~backslash;
    odd_run_carried_ = odd_run_goes_on ? 1 : 0;
    return (past_even_runs & ~even_bits) | (past_odd_runs & even_bits);
  }

  __attribute__((always_inline)) std::uint64_t index_block(const byte* block, std::size_t offset) noexcept {
    block_masks m = Blocks::classify(block);
    std::uint64_t escapes = m.backslash != 0 || odd_run_carried_ != 0 ? escaped(m.backslash) : 0;
    std::uint64_t quotes = m.quote & ~escapes;
    std::uint64_t inside = Blocks::prefix_xor(quotes) ^ inside_carried_;
    inside_carried_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    std::uint64_t other = ~(m.structural | m.white | quotes | inside);
    std::uint64_t scalar_starts = other & ~((other << 1) | other_carried_);
    other_carried_ = other >> 63;
    if constexpr (Checks) {
      if ((m.control & inside) != 0) failed_ = true;
      if ((escapes & inside) != 0) check_escapes(escapes & inside, offset);
      if constexpr (Blocks::checks_utf8_blocks) {
        utf8_.check(block, m.high);
      } else if (m.high != 0) {
        check_utf8(m.high, offset);
      }
    }
    return (m.structural & ~inside) | (quotes & inside) | scalar_starts;  // opening quotes only
  }

  // Each escaped byte inside a string (its offset in the block's bits) is
  // one of the library's escapes; a \u of a high surrogate must be followed
  // at once by one of a low one, which alone is refused.
  __attribute__((noinline)) void check_escapes(std::uint64_t bits, std::size_t block) noexcept {
    const byte* end = text_ + size_;
    for (; bits != 0; bits &= bits - 1) {
      std::size_t offset = block + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (offset >= size_) {  // a backslash at the end: the string never closes
        failed_ = true;
        return;
      }
      const byte* p = text_ + offset;
      byte kind = escape_kinds[*p];
      if (kind == 1) continue;
      if (kind == 0) {
        failed_ = true;
        return;
      }
      long unit = code_unit(p + 1, end);
      if (unit < 0) {
        failed_ = true;
        return;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (offset != low_surrogate_at_) failed_ = true;
        continue;
      }
      if (unit < 0xD800 || unit > 0xDBFF) continue;
      if (end - p < 7 || p[5] != '\\' || p[6] != 'u') {
        failed_ = true;
        return;
      }
      long low = code_unit(p + 7, end);
      if (low < 0xDC00 || low > 0xDFFF) failed_ = true;
      low_surrogate_at_ = offset + 6;
    }
  }

  // Each byte from 0x80 on begins a well-formed sequence or continues the
  // one before it.
  __attribute__((noinline)) void check_utf8(std::uint64_t bits, std::size_t block) noexcept {
    const byte* end = text_ + size_;
    for (; bits != 0; bits &= bits - 1) {
      std::size_t offset = block + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (offset < utf8_checked_to_) continue;
      const byte* after = utf8_end(text_ + offset, end);
      if (after == nullptr) {
        failed_ = true;
        return;
      }
      utf8_checked_to_ = static_cast<std::size_t>(after - text_);
    }
  }

  const byte* const text_;
  const std::size_t size_;
  std::size_t next_block_;
  std::size_t block_ = 0;                                    // the offset of the block the bits stand for
  std::uint64_t bits_ = 0;                                   // its offsets not yet given
  std::array<std::uint64_t, blocks_at_once> blocks_bits_{};  // the bits of the blocks indexed at one go
  std::size_t blocks_ = 0;                                   // how many
  std::size_t block_at_ = 0;                                 // the one the bits are of
  std::uint64_t odd_run_carried_ = 0;                        // 1: the last block ended in an odd run of backslashes
  std::uint64_t inside_carried_ = 0;                         // all ones: the last block ended inside a string
  std::uint64_t other_carried_ = 0;                          // 1: the last block ended in a scalar
  std::size_t utf8_checked_to_ = 0;                          // where check_utf8 has checked to
  typename Blocks::utf8_blocks utf8_;
  std::size_t low_surrogate_at_ = SIZE_MAX;  // where the \u of the low half of a pair stands
  bool failed_ = false;
};

// The open containers, innermost last, one bit each (set: an object). The
// first 64 levels need no allocation.
class open_containers {
 public:
  std::size_t depth() const noexcept { return depth_; }
  bool innermost_is_object() const noexcept { return bit(depth_ - 1); }
  void push(bool object) {
    std::size_t level = depth_;
    if (level >= 64 && (level - 64) / 64 == deeper_.size()) deeper_.push_back(0);
    std::uint64_t& word = level < 64 ? first_ : deeper_[(level - 64) / 64];
    std::uint64_t mask = std::uint64_t{1} << (level % 64);
    word = object ? (word | mask) : (word & ~mask);
    ++depth_;
  }
  void pop() noexcept { --depth_; }

 private:
  bool bit(std::size_t level) const noexcept {
    std::uint64_t word = level < 64 ? first_ : deeper_[(level - 64) / 64];
    return ((word >> (level % 64)) & 1U) != 0;
  }
  std::uint64_t first_ = 0;
  std::vector<std::uint64_t> deeper_;
  std::size_t depth_ = 0;
};

bool is_white(byte c) noexcept { return (byte_kinds[c] & white_kind) != 0; }

// Where the white space before `at` begins.
std::size_t before_white(const byte* text, std::size_t at) noexcept {
  while (at > 0 && is_white(text[at - 1])) --at;
  return at;
}

// Four bytes as one number, as a load of them gives it.
constexpr std::uint32_t word_of(const char (&bytes)[5]) noexcept {
  std::uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<byte>(bytes[i]);
  return word;
}
std::uint32_t load_word(const byte* p) noexcept {
  std::uint32_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The second stage: the grammar on the index. An opening quote's next offset
// is what follows its string; a scalar is read from its first byte and must
// end where its bytes do. A value's end, where it is noted, is where the
// white space before the offset after it begins.
template <class Blocks>
class grammar {
 public:
  grammar(std::string_view text, scanned_text& scanned) noexcept
      : text_(reinterpret_cast<const byte*>(text.data())),
        size_(text.size()),
        index_(text_, size_, has_byte_order_mark() ? 3 : 0),
        out_(scanned) {}

  __attribute__((always_inline)) bool run() {
    out_.members.clear();
    for (std::vector<text_span>& passable : out_.passable) passable.clear();
    std::size_t at = index_.next();
    out_.value = {at, 0};
    byte first = at_byte(at);
    if (first != '{' && first != '[') {
      if (!scalar(at)) return false;
      return ends_text(index_.next());
    }
    std::size_t next = index_.next();
    if (at_byte(next) == first + 2) {  // '}' follows '{' by two, ']' follows '['
      out_.value.end = next + 1;
      return ends_text(index_.next());
    }
    top_depth_ = first == '{' ? 1 : 0;  // in the loop the depth is never 0
    open(first == '{', at);
    if (in_object_) {
      at = member(next);
      if (at == 0) return false;
    } else {
      at = next;
    }
    for (;;) {
      // At a value, in a container.
      byte c = at_byte(at);
      if (c == '{' || c == '[') {
        next = index_.next();
        if (at_byte(next) != c + 2) {
          open(c == '{', at);
          if (in_object_) {
            at = member(next);
            if (at == 0) return false;
          } else {
            at = next;
          }
          continue;
        }
      } else if (!scalar(at)) {
        return false;
      }
      // A value is complete; close the containers that end here.
      for (;;) {
        next = index_.next();
        byte after = at_byte(next);
        if (in_object_) {
          if (containers_.depth() == top_depth_) out_.members.back().value.end = before_white(text_, next);
          if (after == ',') {
            at = member(index_.next());
            if (at == 0) return false;
            break;
          }
          if (after != '}') return false;
        } else {
          if (after == ',') {
            at = index_.next();
            break;
          }
          if (after != ']') return false;
        }
        if (close(next)) {
          out_.value.end = next + 1;
          return ends_text(index_.next());
        }
      }
    }
  }

 private:
  bool has_byte_order_mark() const noexcept {
    return size_ >= 3 && text_[0] == 0xEF && text_[1] == 0xBB && text_[2] == 0xBF;
  }
  // The byte at `at`; the end reads as a zero byte, which no grammar step
  // takes (a zero byte of the text is refused as well).
  byte at_byte(std::size_t at) const noexcept { return at < size_ ? text_[at] : 0; }

  // Whether `next`, the offset after the document's value, is the end, and
  // every check of the bytes passed.
  bool ends_text(std::size_t next) noexcept {
    if (out_.value.end == 0) out_.value.end = before_white(text_, next);
    return next == size_ && !index_.failed();
  }

  void open(bool object, std::size_t at) {
    std::size_t depth = containers_.depth();
    if (depth - 2 < out_.passable.size()) opened_at_[depth - 2] = at;
    containers_.push(object);
    in_object_ = object;
  }
  // The innermost container closes at `at`; whether it was the document's.
  bool close(std::size_t at) {
    containers_.pop();
    std::size_t depth = containers_.depth();
    if (depth == 0) return true;
    in_object_ = containers_.innermost_is_object();
    if (depth - 2 < out_.passable.size() && at + 1 - opened_at_[depth - 2] >= passable_size)
      out_.passable[depth - 2].push_back({opened_at_[depth - 2], at + 1});
    return false;
  }

  // Whether the scalar at `at` is one of the grammar that ends where its
  // bytes do. A string's end is what the offset after it answers for.
  bool scalar(std::size_t at) const noexcept {
    const byte* p = text_ + at;
    std::size_t left = size_ - at;
    std::size_t end = 0;
    byte c = at_byte(at);
    switch (c) {
      case '"':
        return true;
      case 't':
        if (left < 4 || load_word(p) != word_of("true")) return false;
        end = at + 4;
        break;
      case 'f':
        if (left < 5 || load_word(p + 1) != word_of("alse")) return false;
        end = at + 5;
        break;
      case 'n':
        if (left < 4 || load_word(p) != word_of("null")) return false;
        end = at + 4;
        break;
      default: {
        if (c != '-' && !is_digit(c)) return false;
        const byte* after = number_end(p, text_ + size_);
        if (after == nullptr) return false;
        end = static_cast<std::size_t>(after - text_);
        break;
      }
    }
    return end == size_ || ends_scalar(text_[end]);
  }

  // A member's name at `at` and the colon after it; its value's offset, or 0
  // when the grammar fails.
  std::size_t member(std::size_t at) {
    if (at_byte(at) != '"') return 0;
    std::size_t colon = index_.next();
    if (at_byte(colon) != ':') return 0;
    std::size_t value = index_.next();
    if (containers_.depth() == top_depth_) out_.members.push_back({{at, before_white(text_, colon)}, {value, 0}});
    return value;
  }

  const byte* const text_;
  const std::size_t size_;
  structural_index<Blocks> index_;
  scanned_text& out_;
  open_containers containers_;
  bool in_object_ = false;                  // whether the innermost container is an object
  std::size_t top_depth_ = 0;               // the depth inside the document's object, when it is one
  std::array<std::size_t, 2> opened_at_{};  // where the containers open at the depths noted
};

// The walks of a text already scanned: only the depth is kept; a string's end
// is found from its quote, a scalar's from the offset after it, and a
// container the scan noted is passed over.
template <class Blocks>
class member_walk {
 public:
  member_walk(std::string_view text, std::size_t object, const std::vector<text_span>& passable) noexcept
      : text_(reinterpret_cast<const byte*>(text.data())),
        size_(text.size()),
        index_(text_, size_, object),
        passable_(passable),
        next_passable_(static_cast<std::size_t>(
            std::lower_bound(passable.begin(), passable.end(), object,
                             [](const text_span& span, std::size_t at) { return span.begin < at; }) -
            passable.begin())) {
    (void)index_.next();  // the object's opening brace
  }

  std::optional<text_span> first_member_value(std::string_view name) {
    std::size_t depth = 1;
    bool at_name = true;
    for (;;) {
      std::size_t at = index_.next();
      byte c = text_[at];
      if (depth == 1 && at_name && c == '"') {
        std::size_t colon = index_.next();
        std::string_view token(reinterpret_cast<const char*>(text_ + at), before_white(text_, colon) - at);
        std::size_t value = index_.next();
        c = text_[value];
        bool container = c == '{' || c == '[';
        if (is_named(token, name)) {
          if (container) return text_span{value, value + 1};
          return text_span{value, before_white(text_, index_.next())};
        }
        at_name = false;
        if (!container || passed_over(value)) continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return std::nullopt;
      } else if (c == ',' && depth == 1) {
        at_name = true;
      }
    }
  }

  void members(std::vector<scanned_member>& members) {
    std::size_t depth = 1;
    for (;;) {
      std::size_t at = index_.next();
      byte c = text_[at];
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) {
          if (!members.empty()) members.back().value.end = before_white(text_, at);
          return;
        }
      } else if (depth == 1) {
        if (c == ',') {
          members.back().value.end = before_white(text_, at);
        } else if (c == '"') {
          std::size_t colon = index_.next();
          std::size_t value = index_.next();
          members.push_back({{at, before_white(text_, colon)}, {value, 0}});
          if ((text_[value] == '{' || text_[value] == '[') && !passed_over(value)) ++depth;
        }
      }
    }
  }

 private:
  // Whether the container at `at` is one the scan noted; when it is, the
  // walk goes on after it.
  bool passed_over(std::size_t at) noexcept {
    while (next_passable_ < passable_.size() && passable_[next_passable_].begin < at) ++next_passable_;
    if (next_passable_ == passable_.size() || passable_[next_passable_].begin != at) return false;
    index_.restart(passable_[next_passable_].end);
    return true;
  }

  const byte* const text_;
  const std::size_t size_;
  structural_index<Blocks, false> index_;
  const std::vector<text_span>& passable_;
  std::size_t next_passable_;  // the first noted container not before the walk
};

template <class Blocks>
std::optional<text_span> walk_to_member(std::string_view text, std::size_t object, std::string_view name,
                                        const std::vector<text_span>& passable) {
  return member_walk<Blocks>(text, object, passable).first_member_value(name);
}

template <class Blocks>
void walk_members(std::string_view text, std::size_t object, std::vector<scanned_member>& members,
                  const std::vector<text_span>& passable) {
  member_walk<Blocks>(text, object, passable).members(members);
}

#if defined(MODELINFO_SCAN_X86)
MODELINFO_AVX2 __attribute__((flatten)) std::optional<text_span> walk_to_member_avx2(
    std::string_view text, std::size_t object, std::string_view name, const std::vector<text_span>& passable) {
  return walk_to_member<avx2_blocks>(text, object, name, passable);
}
MODELINFO_AVX2 __attribute__((flatten)) void walk_members_avx2(std::string_view text, std::size_t object,
                                                               std::vector<scanned_member>& members,
                                                               const std::vector<text_span>& passable) {
  walk_members<avx2_blocks>(text, object, members, passable);
}
MODELINFO_SSSE3 __attribute__((flatten)) std::optional<text_span> walk_to_member_ssse3(
    std::string_view text, std::size_t object, std::string_view name, const std::vector<text_span>& passable) {
  return walk_to_member<ssse3_blocks>(text, object, name, passable);
}
MODELINFO_SSSE3 __attribute__((flatten)) void walk_members_ssse3(std::string_view text, std::size_t object,
                                                                 std::vector<scanned_member>& members,
                                                                 const std::vector<text_span>& passable) {
  walk_members<ssse3_blocks>(text, object, members, passable);
}
#endif

__attribute__((flatten)) bool scan_portable(std::string_view text, scanned_text& scanned) {
  return grammar<portable_blocks>(text, scanned).run();
}
#if defined(MODELINFO_SCAN_X86)
MODELINFO_SSSE3 __attribute__((flatten)) bool scan_ssse3(std::string_view text, scanned_text& scanned) {
  return grammar<ssse3_blocks>(text, scanned).run();
}
MODELINFO_AVX2 __attribute__((flatten)) bool scan_avx2(std::string_view text, scanned_text& scanned) {
  return grammar<avx2_blocks>(text, scanned).run();
}
#endif

// The value of the four hex digits at `digits` (checked by the scan).
std::uint32_t hex_unit(const char* digits) noexcept {
  std::uint32_t unit = 0;
  for (int i = 0; i < 4; ++i) {
    char c = digits[i];
    int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

// The byte a one-letter escape stands for (a quote, a backslash and a slash
// stand for themselves).
char escaped_byte(char kind) noexcept {
  switch (kind) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return kind;
  }
}

// The UTF-8 bytes of the code point `code`, into `bytes`; how many.
std::size_t utf8_of(std::uint32_t code, char (&bytes)[4]) noexcept {
  if (code < 0x80) {
    bytes[0] = static_cast<char>(code);
    return 1;
  }
  std::size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  static constexpr unsigned lead_marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (std::size_t at = length - 1; at > 0; --at, code >>= 6) bytes[at] = static_cast<char>(0x80 | (code & 0x3F));
  bytes[0] = static_cast<char>(lead_marks[length] | code);
  return length;
}

}  // namespace

scan_instructions widest_scan_instructions() noexcept {
#if defined(MODELINFO_SCAN_X86)
  // The run-time's record of the processor (and of the system's saving of
  // the wide registers), filled when it first runs.
  __builtin_cpu_init();
  bool carry_less = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
  if (carry_less && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return scan_instructions::avx2;
  if (carry_less && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.2"))
    return scan_instructions::ssse3;
#endif
  return scan_instructions::portable;
}

bool scan_json_text(std::string_view text, scanned_text& scanned, scan_instructions with) {
#if defined(MODELINFO_SCAN_X86)
  if (with == scan_instructions::avx2) return scan_avx2(text, scanned);
  if (with == scan_instructions::ssse3) return scan_ssse3(text, scanned);
#endif
  return scan_portable(text, scanned);
}

// The scan has checked the token whole, so each escape is one the library
// knows and each high surrogate has its low one; the escapes are decoded in
// place, one at a time, against the name's bytes.
bool decodes_to(std::string_view raw_text, std::string_view name) noexcept {
  const char* raw = raw_text.data();
  const char* const raw_end = raw + raw_text.size();
  const char* wanted = name.data();
  const char* const wanted_end = wanted + name.size();
  while (raw != raw_end) {
    if (*raw != '\\') {
      if (wanted == wanted_end || *wanted != *raw) return false;
      ++wanted, ++raw;
      continue;
    }
    char kind = raw[1];
    raw += 2;
    if (kind != 'u') {
      if (wanted == wanted_end || *wanted != escaped_byte(kind)) return false;
      ++wanted;
      continue;
    }
    std::uint32_t code = hex_unit(raw);
    raw += 4;
    if (code >= 0xD800 && code <= 0xDBFF) {  // its low half follows, escaped
      code = 0x10000 + ((code - 0xD800) << 10) + (hex_unit(raw + 2) - 0xDC00);
      raw += 6;
    }
    char bytes[4];
    std::size_t length = utf8_of(code, bytes);
    if (static_cast<std::size_t>(wanted_end - wanted) < length) return false;
    for (std::size_t i = 0; i < length; ++i)
      if (wanted[i] != bytes[i]) return false;
    wanted += length;
  }
  return wanted == wanted_end;
}

std::optional<text_span> first_member_value(std::string_view text, std::size_t object, std::string_view name,
                                            const std::vector<text_span>& passable) {
#if defined(MODELINFO_SCAN_X86)
  scan_instructions widest = widest_scan_instructions();
  if (widest == scan_instructions::avx2) return walk_to_member_avx2(text, object, name, passable);
  if (widest == scan_instructions::ssse3) return walk_to_member_ssse3(text, object, name, passable);
#endif
  return walk_to_member<portable_blocks>(text, object, name, passable);
}

void members_of(std::string_view text, std::size_t object, std::vector<scanned_member>& members,
                const std::vector<text_span>& passable) {
#if defined(MODELINFO_SCAN_X86)
  scan_instructions widest = widest_scan_instructions();
  if (widest == scan_instructions::avx2) return walk_members_avx2(text, object, members, passable);
  if (widest == scan_instructions::ssse3) return walk_members_ssse3(text, object, members, passable);
#endif
  walk_members<portable_blocks>(text, object, members, passable);
}

}  // namespace modelinfo
