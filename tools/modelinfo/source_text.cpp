#include "source_text.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "errors.h"

namespace modelinfo::tool {

// Tests run from the most specific reason to the least, ending with a trial open. The stream is
// closed again on return, so a later open can still fail.
std::optional<std::string> file_problem(const std::string& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  // Comes before the error test so that a missing file gets this wording even when the error code
  // is set as well.
  if (status.type() == std::filesystem::file_type::not_found) return "it does not exist";
  if (error) return error.message();
  if (status.type() == std::filesystem::file_type::directory) return "it is a folder";
  if (status.type() != std::filesystem::file_type::regular) return "it is not a regular file";
  // Cleared so that a value left by an earlier call is not reported as the reason this open
  // failed.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno != 0 ? std::generic_category().message(errno) : std::string("it cannot be read");
  return std::nullopt;
}

namespace {

constexpr char end_of_text = '\x1A';

// The end mark counts as blank, so several of them at the end of a file are not reported as
// ignored text.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == end_of_text; }

}  // namespace

std::string read_file_bytes(const std::string& path) {
  if (std::optional<std::string> problem = file_problem(path))
    throw tool_error("cannot-open", path + " cannot be opened: " + *problem, path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw tool_error("cannot-open", path + " cannot be read", path);
  return bytes;
}

library_text read_library_text(const std::string& path) {
  std::string bytes = read_file_bytes(path);
  library_text text;
  text.content.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == end_of_text) {
      for (std::size_t rest = i + 1; rest < bytes.size(); ++rest)
        if (!blank(bytes[rest])) {
          // An offset in the converted content: for "a\r\nb", 0x1A, "c" the content is "a\nb" and
          // this is 3, although the mark is byte 4 of the file.
          text.ignored_from = text.content.size();
          break;
        }
      break;
    }
    // Only a CR directly before an LF is dropped; a lone CR stays in the content.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.content += c;
  }
  return text;
}

// Keeps a reference and no copy, so the text must outlive the finder and stay unchanged.
position_finder::position_finder(const std::string& text) : text_(text) {
  if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) bom_ = 3;
}

text_position position_finder::at(std::size_t offset) {
  if (offset < offset_) {  // asked out of order: count again from the start
    offset_ = 0;
    position_ = {1, 1};
  }
  // An offset past the end gives the position just after the last byte.
  if (offset > text_.size()) offset = text_.size();
  for (; offset_ < offset; ++offset_) {
    auto byte = static_cast<unsigned char>(text_[offset_]);
    if (byte == '\n') {
      ++position_.line;
      position_.column = 1;
    } else if ((byte & 0xC0) != 0x80 && offset_ >= bom_) {  // a character starts here
      // UTF-8 continuation bytes have the form 10xxxxxx and add nothing, so a two-byte character
      // moves one column. Bytes of the order mark add nothing either.
      ++position_.column;
    }
  }
  return position_;
}

namespace {

// Takes the parse as it comes, keeping where it failed on a number too large.
class overflow_finder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::size_t> found;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) override {
    if (error.id == 406 && !token.empty()) {
      // The parser has read the token (and perhaps the byte after it).
      std::size_t start = text_->rfind(token, position);
      // Searching backwards from the failure finds the nearest copy of the token, not an equal
      // number earlier in the text.
      if (start != std::string::npos) found = start;
    }
    return false;
  }

  explicit overflow_finder(const std::string& text) : text_(&text) {}

 private:
  const std::string* text_;
};

}  // namespace

std::optional<std::size_t> overflow_offset(const std::string& text) {
  overflow_finder finder(text);
  // The result is not needed: any other parse error leaves found empty, just as success does. The
  // false lets parsing end after the first value without checking what follows.
  nlohmann::json::sax_parse(text, &finder, nlohmann::json::input_format_t::json, false);
  return finder.found;
}

std::string file_place(const std::string& path, std::size_t offset) {
  library_text text = read_library_text(path);
  text_position at = position_finder(text.content).at(offset);
  return path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

}  // namespace modelinfo::tool
