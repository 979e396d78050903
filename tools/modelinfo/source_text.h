// A configuration file as the library reads it, and places in it as an
// editor shows them: line and column, counted in characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace modelinfo::tool {

// Why `path` cannot be read as ReadJson reads it ("does not exist", "is a
// folder", the system's reason), or nothing when it can.
std::optional<std::string> file_problem(const std::string& path);

// The file's bytes. Throws tool_error ("cannot-open") naming the file and
// the reason when it cannot be read.
std::string read_file_bytes(const std::string& path);

// The file's text as the library's reader sees it: opened in text mode, so
// CR LF reads as LF and a 0x1A byte ends the content.
struct library_text {
  std::string content;
  // Where the 0x1A byte that ended the content was, when text other than
  // blanks followed it (which the library never reads).
  std::optional<std::size_t> ignored_from;
};

// The file's bytes made into what the library reads. Throws
// std::runtime_error naming the file and the reason when it cannot be read.
library_text read_library_text(const std::string& path);

struct text_position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// Line and column of byte offsets in a text, as editors and compilers count
// them: from 1, columns in UTF-8 characters, a byte order mark not counted.
// Offsets asked in rising order cost one pass over the text in all.
class position_finder {
 public:
  explicit position_finder(const std::string& text);
  text_position at(std::size_t offset);

 private:
  const std::string& text_;
  std::size_t offset_ = 0;
  text_position position_{1, 1};
  std::size_t bom_ = 0;  // bytes of a leading byte order mark
};

// Where the number too large for a double (out_of_range 406) starts, when
// parsing the text meets one.
std::optional<std::size_t> overflow_offset(const std::string& text);

// "FILE:LINE:COLUMN" of a byte offset of the library's text of the file.
std::string file_place(const std::string& path, std::size_t offset);

}  // namespace modelinfo::tool
