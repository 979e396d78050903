// The scan is one loop over the bytes with a stack of bits for the open
// containers (any depth, no recursion). What it accepts is the library's
// grammar as its lexer and parser apply it: white space is space, tab, LF and
// CR; strings are UTF-8 by Unicode's table of well-formed sequences, with no
// control character and with the library's escapes and surrogate pairs;
// numbers follow the JSON grammar and must fit a double; a zero byte is
// refused anywhere (json_input makes the library refuse it too).
#include "config/json_scan.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "config/json_input.h"

#if defined(__x86_64__) || defined(_M_X64)
#  include <immintrin.h>
#  define MODELINFO_SCAN_X86 1
#endif

namespace modelinfo {
namespace {

using byte = unsigned char;

bool is_space(byte c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(byte c) noexcept { return c >= '0' && c <= '9'; }
// A byte that may stand in a string as it is, needing no further look.
bool is_plain_string_byte(byte c) noexcept { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

struct portable_runs {
  static const byte* skip_space(const byte* p, const byte* end) noexcept {
    while (p != end && is_space(*p)) ++p;
    return p;
  }
  static const byte* string_stop(const byte* p, const byte* end) noexcept {
    while (p != end && is_plain_string_byte(*p)) ++p;
    return p;
  }
};

#if defined(MODELINFO_SCAN_X86)
// Sixteen bytes at a time; whatever is left, one at a time.
struct sse2_runs {
  static const byte* skip_space(const byte* p, const byte* end) noexcept {
    const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  tab = _mm_set1_epi8('\t');
    while (end - p >= 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, lf)),
                                   _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, tab)));
      auto other = static_cast<unsigned>(~_mm_movemask_epi8(white)) & 0xFFFFu;
      if (other != 0) return p + __builtin_ctz(other);
      p += 16;
    }
    return portable_runs::skip_space(p, end);
  }
  static const byte* string_stop(const byte* p, const byte* end) noexcept {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // As signed bytes, both the control characters and every byte from
      // 0x80 on are less than a space.
      __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                  _mm_cmplt_epi8(bytes, space));
      auto found = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (found != 0) return p + __builtin_ctz(found);
      p += 16;
    }
    return portable_runs::string_stop(p, end);
  }
};

#  define MODELINFO_AVX2 __attribute__((target("avx2")))
// Most runs are short: sixteen bytes first, as SSE2 does; a longer run
// thirty-two bytes at a time.
struct avx2_runs {
  MODELINFO_AVX2 static const byte* skip_space(const byte* p, const byte* end) noexcept {
    if (end - p >= 16) {
      const byte* stop = sse2_runs::skip_space(p, p + 16);
      if (stop != p + 16) return stop;
      p += 16;
    }
    const __m256i space = _mm256_set1_epi8(' '), lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                  tab = _mm256_set1_epi8('\t');
    while (end - p >= 32) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      __m256i white = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, space), _mm256_cmpeq_epi8(bytes, lf)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, tab)));
      auto other = ~static_cast<unsigned>(_mm256_movemask_epi8(white));
      if (other != 0) return p + __builtin_ctz(other);
      p += 32;
    }
    return sse2_runs::skip_space(p, end);
  }
  MODELINFO_AVX2 static const byte* string_stop(const byte* p, const byte* end) noexcept {
    if (end - p >= 16) {
      const byte* stop = sse2_runs::string_stop(p, p + 16);
      if (stop != p + 16) return stop;
      p += 16;
    }
    const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'), space = _mm256_set1_epi8(' ');
    while (end - p >= 32) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      __m256i stop =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, quote), _mm256_cmpeq_epi8(bytes, backslash)),
                          _mm256_cmpgt_epi8(space, bytes));
      auto found = static_cast<unsigned>(_mm256_movemask_epi8(stop));
      if (found != 0) return p + __builtin_ctz(found);
      p += 32;
    }
    return sse2_runs::string_stop(p, end);
  }
};
#endif

// The open containers, innermost last, one bit each (set: an object). The
// first 64 levels need no allocation.
class open_containers {
 public:
  bool empty() const noexcept { return depth_ == 0; }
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

int hex_value(byte c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `p` as a code unit, or -1.
long code_unit(const byte* p, const byte* end) noexcept {
  if (end - p < 4) return -1;
  long unit = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_value(p[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The escape at `p` (its backslash); where it ends, or null. A high
// surrogate must be followed at once by an escaped low one; a low one alone
// is refused.
const byte* escape_end(const byte* p, const byte* end) noexcept {
  if (end - p < 2) return nullptr;
  switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return p + 2;
    case 'u':
      break;
    default:
      return nullptr;
  }
  long unit = code_unit(p + 2, end);
  if (unit < 0) return nullptr;
  p += 6;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return nullptr;
  if (unit < 0xD800 || unit > 0xDBFF) return p;
  if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
  long low = code_unit(p + 2, end);
  if (low < 0xDC00 || low > 0xDFFF) return nullptr;
  return p + 6;
}

bool in(byte c, byte low, byte high) noexcept { return c >= low && c <= high; }

// The UTF-8 sequence at `p` (its lead byte is 0x80 or more); where it ends,
// or null when it is not well formed: no overlong form, no surrogate, nothing
// above U+10FFFF, nothing cut short.
const byte* utf8_end(const byte* p, const byte* end) noexcept {
  byte lead = p[0];
  std::ptrdiff_t left = end - p;
  if (in(lead, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? p + 2 : nullptr;
  byte second_low = 0x80, second_high = 0xBF;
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

// Whether the library's lexer reads the number token `token` as a finite
// value, as its parser requires (out-of-range error 406 otherwise). Asked only
// where the decimal exponent leaves it open: the run-time's strtod decides.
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

// The number at `p` (a minus or a digit); where it ends, or null when it is
// not a number of the grammar or does not fit a double. A value below 1e308
// (decimal exponent of its leading digit at most 307) always fits, one of
// 1e309 or more never does; in between the library's lexer is asked.
const byte* number_end(const byte* p, const byte* end) {
  const byte* start = p;
  if (*p == '-') ++p;
  if (p == end || !is_digit(*p)) return nullptr;
  bool zero = *p == '0';
  std::int64_t lead = 0;  // decimal exponent of the leading non-zero digit
  if (zero) {
    ++p;
  } else {
    const byte* digits = p;
    while (p != end && is_digit(*p)) ++p;
    lead = (p - digits) - 1;
  }
  if (p != end && *p == '.') {
    const byte* fraction = ++p;
    while (p != end && is_digit(*p)) ++p;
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
  std::string_view token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  return lexes_as_finite(token) ? p : nullptr;
}

template <class Runs>
class scanner {
 public:
  scanner(std::string_view text, scanned_text& scanned) noexcept
      : begin_(reinterpret_cast<const byte*>(text.data())), end_(begin_ + text.size()), p_(begin_), out_(scanned) {}

  // A flattened copy of the whole loop per instruction set, so that the
  // wide runs inline into it.
  __attribute__((always_inline)) bool run() {
    out_.members.clear();
    if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
    skip_space();
    out_.value.begin = offset();
    for (;;) {
      // At a value.
      skip_space();
      if (p_ == end_) return false;
      if (at_top_member()) out_.members.back().value.begin = offset();
      switch (*p_) {
        case '{':
          ++p_;
          skip_space();
          if (p_ != end_ && *p_ == '}') {
            ++p_;
            break;
          }
          containers_.push(true);
          if (!member_name()) return false;
          continue;
        case '[':
          ++p_;
          skip_space();
          if (p_ != end_ && *p_ == ']') {
            ++p_;
            break;
          }
          containers_.push(false);
          continue;
        case '"':
          if (!string()) return false;
          break;
        case 't':
          if (!literal("true")) return false;
          break;
        case 'f':
          if (!literal("false")) return false;
          break;
        case 'n':
          if (!literal("null")) return false;
          break;
        default:
          if (*p_ != '-' && !is_digit(*p_)) return false;
          p_ = number_end(p_, end_);
          if (p_ == nullptr) return false;
          break;
      }
      // A value is complete; close the containers that end here.
      for (;;) {
        if (at_top_member()) out_.members.back().value.end = offset();
        if (containers_.empty()) out_.value.end = offset();
        skip_space();
        if (containers_.empty()) return p_ == end_;
        if (p_ == end_) return false;
        bool object = containers_.innermost_is_object();
        if (*p_ == ',') {
          ++p_;
          if (object) {
            skip_space();
            if (!member_name()) return false;
          }
          break;  // to the next value
        }
        if (*p_ != static_cast<byte>(object ? '}' : ']')) return false;
        ++p_;
        containers_.pop();
      }
    }
  }

 private:
  std::size_t offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
  bool at_top_member() const noexcept { return containers_.depth() == 1 && *begin_value() == '{'; }
  const byte* begin_value() const noexcept { return begin_ + out_.value.begin; }

  void skip_space() noexcept {
    if (p_ != end_ && is_space(*p_)) p_ = Runs::skip_space(p_ + 1, end_);
  }

  bool literal(std::string_view word) noexcept {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    for (char c : word)
      if (*p_++ != static_cast<byte>(c)) return false;
    return true;
  }

  // Wide runs of plain bytes; escapes, UTF-8 sequences and lone plain bytes
  // between them one at a time, since text rich in either has few long runs.
  bool string() noexcept {
    ++p_;
    for (;;) {
      p_ = Runs::string_stop(p_, end_);
      for (;;) {
        if (p_ == end_) return false;
        byte c = *p_;
        if (c == '"') {
          ++p_;
          return true;
        }
        if (c == '\\') {
          p_ = escape_end(p_, end_);
        } else if (c >= 0x80) {
          p_ = utf8_end(p_, end_);
        } else if (c < 0x20) {
          return false;
        } else if (++p_ != end_ && is_plain_string_byte(*p_)) {
          break;  // a run again
        }
        if (p_ == nullptr) return false;
      }
    }
  }

  // A member's name, the white space and the colon after it.
  bool member_name() {
    if (p_ == end_ || *p_ != '"') return false;
    std::size_t name = offset();
    if (!string()) return false;
    if (at_top_member()) out_.members.push_back({{name, offset()}, {}});
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  const byte* const begin_;
  const byte* const end_;
  const byte* p_;
  scanned_text& out_;
  open_containers containers_;
};

__attribute__((flatten)) bool scan_portable(std::string_view text, scanned_text& scanned) {
  return scanner<portable_runs>(text, scanned).run();
}
#if defined(MODELINFO_SCAN_X86)
__attribute__((flatten)) bool scan_sse2(std::string_view text, scanned_text& scanned) {
  return scanner<sse2_runs>(text, scanned).run();
}
MODELINFO_AVX2 __attribute__((flatten)) bool scan_avx2(std::string_view text, scanned_text& scanned) {
  return scanner<avx2_runs>(text, scanned).run();
}
#endif

}  // namespace

scan_instructions widest_scan_instructions() noexcept {
#if defined(MODELINFO_SCAN_X86)
  // The run-time's record of the processor (and of the system's saving of
  // the wide registers), filled when it first runs.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? scan_instructions::avx2 : scan_instructions::sse2;
#else
  return scan_instructions::portable;
#endif
}

bool scan_json_text(std::string_view text, scanned_text& scanned, scan_instructions with) {
#if defined(MODELINFO_SCAN_X86)
  if (with == scan_instructions::avx2) return scan_avx2(text, scanned);
  if (with == scan_instructions::sse2) return scan_sse2(text, scanned);
#endif
  return scan_portable(text, scanned);
}

}  // namespace modelinfo
