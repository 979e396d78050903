// A configuration text as the JSON library's parser reads it, and the parse
// itself, strict, with the library's own errors.
//
// The library's lexer takes a zero byte for the end of the input (it is there
// for C strings), so "{}" followed by a zero byte and anything would be
// accepted. The text here has a length: a zero byte outside a string reaches
// the lexer as a character it knows nothing of, so it raises the syntax error
// that any other stray byte raises there, at the byte's position, showing the
// byte as <U+0000>; inside a string the zero byte is passed as it is, and the
// lexer raises its error for an unescaped control character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace modelinfo {

class json_input {
 public:
  using char_type = char;
  using int_type = std::char_traits<char>::int_type;

  // `home`, when given, always points at the input wherever the parser moves
  // it, so that a handler can ask for the position while it parses.
  explicit json_input(std::string_view text, const json_input** home = nullptr) noexcept
      : begin_(text.data()), current_(text.data()), end_(text.data() + text.size()), home_(home) {
    if (home_ != nullptr) *home_ = this;
  }
  json_input(json_input&& other) noexcept
      : begin_(other.begin_), current_(other.current_), end_(other.end_), home_(other.home_) {
    if (home_ != nullptr) *home_ = this;
  }
  json_input(const json_input&) = delete;
  json_input& operator=(const json_input&) = delete;
  json_input& operator=(json_input&&) = delete;

  int_type get_character() noexcept {
    if (current_ == end_) return std::char_traits<char>::eof();
    char c = *current_++;
    if (c != '\0') return std::char_traits<char>::to_int_type(c);
    return inside_string() ? 0 : stray_zero;
  }

  // Bytes handed to the lexer so far. The lexer reads one byte past a number
  // (and gives it back to itself); after any other token it has read exactly
  // to the token's end.
  std::size_t position() const noexcept { return static_cast<std::size_t>(current_ - begin_); }

 private:
  // Not a byte (nor end of input), and a zero byte when the lexer stores it
  // in the token text it quotes.
  static constexpr int_type stray_zero = 0x100;

  // Whether the zero byte just read stands inside a string. Everything before
  // it lexed without error (the lexer is asking for more), so quotes and
  // backslashes alone tell; this runs once, as the parse ends at that byte.
  bool inside_string() const noexcept {
    bool in_string = false;
    for (const char* p = begin_; p + 1 < current_; ++p) {
      if (!in_string) {
        in_string = *p == '"';
      } else if (*p == '\\') {
        ++p;
      } else if (*p == '"') {
        in_string = false;
      }
    }
    return in_string;
  }

  const char* begin_;
  const char* current_;
  const char* end_;
  const json_input** home_;
};

// Parses `text` strictly (only white space may follow the value) into the
// events of `handler`, which raises the library's errors it is given.
template <class Handler>
void parse_json_text(std::string_view text, Handler& handler, const json_input** home = nullptr) {
  nlohmann::detail::parser<nlohmann::json, json_input> parser(json_input(text, home));
  parser.sax_parse(&handler, true);
}

}  // namespace modelinfo
