// The WQL text of the query: "SELECT * FROM " and a class name, in a wide
// buffer of fixed size.
#pragma once

#include <cstddef>

#include "common/platform.h"

namespace modelinfo {

// Places of the query text, terminator included.
inline constexpr std::size_t query_text_places = 128;
// The longest class name that fits beside "SELECT * FROM " (14 places).
inline constexpr std::size_t max_class_name_length = 113;

using query_text_buffer = WCHAR[query_text_places];

// Whether `name` may go into a query text: letters, digits and underscores,
// not starting with a digit, 1 to 113 characters. This keeps the query to
// exactly one class and the text within its buffer.
bool is_valid_class_name(const char* name) noexcept;

// "SELECT * FROM %ls" of `class_name` into `query`, cut to fit and always
// terminated.
void format_select_all(query_text_buffer& query, const WCHAR* class_name) noexcept;

}  // namespace modelinfo
