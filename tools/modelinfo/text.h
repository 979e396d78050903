// Text as the tool shows it: the library's wide text as UTF-8, command-line
// text as the library's wide text, and JSON results on one line.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "modelinfo.h"

namespace modelinfo::tool {

using wide_string = std::basic_string<modelinfo_wchar>;

// Command-line text as the library's wide text, in the user's locale (CharToWChar).
std::optional<wide_string> to_wide(const std::string& text);
wide_string ascii_wide(const char* text);

// UTF-16 units up to the first NUL, as UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(const modelinfo_wchar* units, std::size_t count);

// One JSON value on one line. Board and registry texts are bytes of a code
// page, not always UTF-8: what JSON cannot carry is replaced.
std::string json_line(const nlohmann::json& value);

// Whether the bytes are well-formed UTF-8 (no JSON member name can be other).
bool valid_utf8(const std::string& text);

// A text in double quotes, escaped as JSON escapes it.
std::string json_quoted(const std::string& text);

// Text from a board, a configuration or the store as every command shows it
// (on a terminal and into a pipe alike): each control byte (0x00 to 0x1F and
// 0x7F) as \xHH, so that no such text moves the cursor, changes colours or
// sets a window's title; every other byte as it is. --json output stays
// exact instead.
std::string shown_text(const std::string& text);

// A text in double quotes, quotes and backslashes escaped with a backslash,
// control bytes as shown_text shows them, and every other byte as it is: how
// the tool shows identity text, whose bytes (those a lookup uses) need not
// be UTF-8.
std::string quoted_bytes(const std::string& text);

// A text in double quotes, each byte beyond ASCII (and each control, quote
// and backslash) as \xHH: identity bytes need not be UTF-8, and a terminal
// would show them otherwise than they are.
std::string escaped_bytes(const std::string& text);

}  // namespace modelinfo::tool
