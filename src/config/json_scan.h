// One pass over a configuration text that decides, exactly as the JSON
// library's parser through json_input would, whether the text is one valid
// JSON value, and notes the members of its top-level object as byte spans.
// It builds nothing and converts nothing: the lookup converts the one token
// it needs with the library's own lexer.
#pragma once

#include <array>
#include <cstddef>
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

// Containers this large or larger are noted where a lookup's walk meets
// them, so that it passes over them without indexing their bytes again. At
// most one container in this many bytes is noted at each depth.
inline constexpr std::size_t passable_size = 4096;

struct scanned_text {
  text_span value;                      // the document's value, without the white space around it
  std::vector<scanned_member> members;  // when that value is an object, its members in order
  // The containers of at least passable_size bytes, in order, that open in
  // the value of a member of the top-level object ([0]) and one level deeper
  // ([1]): what a walk of a member's object and of its members' objects meets.
  std::array<std::vector<text_span>, 2> passable;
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

// Whether the inside `raw` of a string token longer than `name`, escapes
// and all, decodes to `name`.
bool decodes_to(std::string_view raw, std::string_view name) noexcept;

// Whether the string token `token` (quotes included) of a text that
// scan_json_text has passed is `name`, as the library decodes it. No escape
// decodes to more bytes than it is written with, nor to none: a token no
// longer than the name is the name only when it is the name's own bytes.
// A longer one's first and last bytes, where no escape can hold them, must
// be the name's.
inline bool is_named(std::string_view token, std::string_view name) noexcept {
  std::string_view raw(token.data() + 1, token.size() - 2);
  std::size_t size = raw.size();
  if (size < name.size()) return false;
  if (size == name.size())
    return size == 0 || (raw.back() == name.back() && raw == name && raw.find('\\') == std::string_view::npos);
  if (name.empty()) return false;
  if (raw.front() != '\\' && raw.front() != name.front()) return false;
  // An escape that holds the last byte starts two bytes before it (\n) or six (\u0041).
  bool last_may_be_escaped = raw[size - 2] == '\\' || (size >= 6 && raw[size - 6] == '\\');
  if (!last_may_be_escaped && raw.back() != name.back()) return false;
  return decodes_to(raw, name);
}

// Walks in a text that scan_json_text has passed, through the same index
// but without checking anything again; `passable` is the list the scan noted
// for the depth of the object's members, whose containers the walk passes
// over.

// The value of the first member named `name` of the object whose opening
// brace is at `object`: a scalar's whole token, a container's opening byte
// alone; nothing when no member has that name.
std::optional<text_span> first_member_value(std::string_view text, std::size_t object, std::string_view name,
                                            const std::vector<text_span>& passable);

// The members in order of the object whose opening brace is at `object`.
void members_of(std::string_view text, std::size_t object, std::vector<scanned_member>& members,
                const std::vector<text_span>& passable);

}  // namespace modelinfo
