// One pass over a configuration text that decides, exactly as the JSON
// library's parser through json_input would, whether the text is one valid
// JSON value, and notes the members of its top-level object as byte spans.
// It builds nothing and converts nothing: the lookup converts the one token
// it needs with the library's own lexer.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace modelinfo {

// Bytes [begin, end) of a text.
struct text_span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A member of the top-level object: its name's string token (quotes
// included) and its value's bytes.
struct scanned_member {
  text_span name;
  text_span value;
};

struct scanned_text {
  text_span value;                      // the document's value, without the white space around it
  std::vector<scanned_member> members;  // when that value is an object, its members in order
};

// The instructions the scan classifies its 64-byte blocks with. Each gives
// the same answers; the portable one runs anywhere, SSSE3 (with SSE4.2,
// POPCNT and PCLMUL) and AVX2 (with BMI1, POPCNT and PCLMUL) where the
// processor has them.
enum class scan_instructions { portable, ssse3, avx2 };

// The widest the processor running this call offers (asked at every call:
// the library keeps no state of its own).
scan_instructions widest_scan_instructions() noexcept;

// Whether the library's parser accepts `text` whole (a byte order mark at the
// start, one value, white space after it); when it does, `scanned` describes
// the value. Nothing the parser accepts is refused, nothing it refuses is
// accepted; where the text is refused, the library's parse of it says why.
bool scan_json_text(std::string_view text, scanned_text& scanned, scan_instructions with = widest_scan_instructions());

// Walks in a text that scan_json_text has passed, through the same index
// but without checking anything again.

// The offset of the value of the first member of the object whose opening
// brace is at `object` whose name token (quotes included) `is_wanted`
// accepts; nothing when no member's name is.
std::optional<std::size_t> first_member_value(std::string_view text, std::size_t object,
                                              const std::function<bool(std::string_view)>& is_wanted);

// The span of the value that starts at `at`; when it is an object, its
// members in order go to `members`.
text_span value_and_members(std::string_view text, std::size_t at, std::vector<scanned_member>& members);

}  // namespace modelinfo
