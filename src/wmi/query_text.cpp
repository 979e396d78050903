/*
 * Checks a class name and joins it to the query prefix without allocating; the check must come
 * first, because the join silently cuts a long name.
 */
#include "wmi/query_text.h"

namespace modelinfo {
namespace {

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool is_valid_class_name(const char* name) noexcept {
  if (name == nullptr || *name == '\0' || is_ascii_digit(*name)) return false;
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    char c = name[length];
    // Index 113 means a 114th character; 14 + 113 + 1 fills the 128 places exactly.
    if (length == max_class_name_length || !(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) return false;
  }
  return true;
}

void format_select_all(query_text_buffer& query, const WCHAR* class_name) noexcept {
  static constexpr WCHAR prefix[] = WIDE("SELECT * FROM ");
  std::size_t used = 0;
  auto append = [&](const WCHAR* text) {
    // Stops at 127 used places, which leaves room for the terminator.
    for (; text != nullptr && *text != 0 && used + 1 < query_text_places; ++text) query[used++] = *text;
  };
  append(prefix);
  append(class_name);
  query[used] = 0;
}

}  // namespace modelinfo
