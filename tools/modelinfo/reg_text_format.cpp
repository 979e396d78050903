#include "reg_text_format.h"

#include <map>
#include <optional>

namespace modelinfo::tool {
namespace {

constexpr std::u16string_view header = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view root_name = u"HKEY_LOCAL_MACHINE";
constexpr std::uint32_t reg_sz = 1;
constexpr std::uint32_t reg_binary = 3;
constexpr std::uint32_t reg_dword = 4;
// Windows' limits: a key name component, the depth of a key below its root,
// a value name.
constexpr std::size_t max_key_name = 255;
constexpr std::size_t max_depth = 512;
constexpr std::size_t max_value_name = 16383;
// A hexadecimal line breaks after the comma that takes it to this many
// characters; the backslash that continues it is the next one, and each
// continuation line starts with two spaces.
constexpr std::size_t hex_line_break = 77;

// Writing

void append_hex(std::u16string& text, std::uint32_t number, int digits) {
  static const char16_t hex_digits[] = u"0123456789abcdef";
  std::u16string reversed;
  do {
    reversed += hex_digits[number & 0xF];
    number >>= 4;
  } while (number != 0 || static_cast<int>(reversed.size()) < digits);
  text.append(reversed.rbegin(), reversed.rend());
}

// A name or text between quotes: backslash, quote, CR and LF escaped, as
// Windows' and Wine's importers read them back.
void append_quoted(std::u16string& text, std::u16string_view units) {
  text += u'"';
  for (char16_t unit : units) {
    switch (unit) {
      case u'\\':
        text += u"\\\\";
        break;
      case u'"':
        text += u"\\\"";
        break;
      case u'\r':
        text += u"\\r";
        break;
      case u'\n':
        text += u"\\n";
        break;
      default:
        text += unit;
    }
  }
  text += u'"';
}

std::u16string units_of(const std::string& data) {
  std::u16string units(data.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                     (static_cast<unsigned char>(data[2 * i + 1]) << 8));
  return units;
}

// Text and exactly one terminator: what a quoted string reads back as.
std::optional<std::u16string> plain_text(const reg_text_value& value) {
  if (value.type != reg_sz || value.data.size() < 2 || value.data.size() % 2 != 0) return std::nullopt;
  std::u16string units = units_of(value.data);
  if (units.back() != u'\0') return std::nullopt;
  units.pop_back();
  if (units.find(u'\0') != std::u16string::npos) return std::nullopt;
  return units;
}

void append_value(std::u16string& text, const reg_text_value& value) {
  std::size_t line_start = text.size();
  if (value.name.empty()) {
    text += u"@=";
  } else {
    append_quoted(text, value.name);
    text += u'=';
  }
  if (std::optional<std::u16string> units = plain_text(value)) {
    append_quoted(text, *units);
  } else if (value.type == reg_dword && value.data.size() == 4) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(value.data[i]);
    text += u"dword:";
    append_hex(text, number, 8);
  } else {
    if (value.type == reg_binary) {
      text += u"hex:";
    } else {
      text += u"hex(";
      append_hex(text, value.type, 1);
      text += u"):";
    }
    std::size_t line_length = text.size() - line_start;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
      append_hex(text, static_cast<unsigned char>(value.data[i]), 2);
      if (i + 1 == value.data.size()) break;
      text += u',';
      line_length += 3;
      if (line_length >= hex_line_break) {
        text += u"\\\r\n  ";
        line_length = 2;
      }
    }
  }
  text += u"\r\n";
}

// Reading

bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

std::u16string_view trim_left(std::u16string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

std::u16string_view trim_right(std::u16string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Nothing but blanks, or a comment, after a value's data.
bool ends_cleanly(std::u16string_view rest) {
  rest = trim_left(rest);
  return rest.empty() || rest.front() == u';';
}

char16_t folded(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit; }

std::u16string fold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& unit : out) unit = folded(unit);
  return out;
}

int hex_value(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// One to eight hexadecimal digits, all of `text`.
std::optional<std::uint32_t> hex_number(std::u16string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t number = 0;
  for (char16_t unit : text) {
    int digit = hex_value(unit);
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

class parse_failed {
 public:
  parse_failed(std::size_t line, std::string what) : line_(line), what_(std::move(what)) {}
  reg_text_error error() const { return {line_, what_}; }

 private:
  std::size_t line_;
  std::string what_;
};

class reader {
 public:
  explicit reader(std::vector<std::u16string_view> lines) : lines_(std::move(lines)) {}

  std::vector<reg_text_key> read() {
    if (trim_right(trim_left(lines_[0])) != header)
      fail(1, "the first line is not \"Windows Registry Editor Version 5.00\"");
    for (index_ = 1; index_ < lines_.size(); ++index_) {
      std::u16string_view line = trim_left(lines_[index_]);
      if (line.empty() || line.front() == u';') continue;
      if (line.front() == u'[') {
        read_key(line);
      } else if (line.front() == u'@' || line.front() == u'"') {
        read_value(line);
      } else {
        fail(line_number(), "neither a key in brackets, a value (\"NAME\"= or @=), a comment nor an empty line");
      }
    }
    return std::move(keys_);
  }

 private:
  [[noreturn]] static void fail(std::size_t line, std::string what) { throw parse_failed(line, std::move(what)); }
  std::size_t line_number() const { return index_ + 1; }

  void read_key(std::u16string_view line) {
    std::size_t close = line.rfind(u']');
    if (close == std::u16string_view::npos) fail(line_number(), "a key without its closing bracket");
    if (!trim_left(line.substr(close + 1)).empty()) fail(line_number(), "text after the key's closing bracket");
    std::u16string_view name = line.substr(1, close - 1);
    if (name.find(u'\0') != std::u16string_view::npos) fail(line_number(), "a key name with a NUL in it");
    if (!name.empty() && name.front() == u'-')
      fail(line_number(), "a key deletion ([-KEY]): a restore file holds keys and values only");
    std::u16string_view below;
    if (fold(name) == root_name) {
      below = {};
    } else if (name.size() > root_name.size() && fold(name.substr(0, root_name.size())) == root_name &&
               name[root_name.size()] == u'\\') {
      below = name.substr(root_name.size() + 1);
    } else {
      fail(line_number(), "a key outside HKEY_LOCAL_MACHINE (the key must begin with HKEY_LOCAL_MACHINE)");
    }
    std::size_t depth = 0;
    for (std::size_t start = 0; !below.empty() && start <= below.size();) {
      std::size_t end = below.find(u'\\', start);
      if (end == std::u16string_view::npos) end = below.size();
      if (end == start) fail(line_number(), "a key path with an empty name in it (two backslashes, or one at an end)");
      if (end - start > max_key_name) fail(line_number(), "a key name longer than 255 characters");
      if (++depth > max_depth) fail(line_number(), "a key more than 512 levels deep");
      start = end + 1;
    }
    std::u16string key_fold = fold(below);
    auto known = key_index_.find(key_fold);
    if (known != key_index_.end()) {
      current_ = known->second;
    } else {
      current_ = keys_.size();
      key_index_.emplace(key_fold, current_);
      keys_.push_back({std::u16string(below), {}, line_number()});
      value_index_.emplace_back();
    }
  }

  // A quoted text from just past its opening quote; `rest` is left past the
  // closing one.
  std::u16string read_quoted(std::u16string_view& rest) {
    std::u16string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      char16_t unit = rest[i];
      if (unit == u'"') {
        rest.remove_prefix(i + 1);
        return out;
      }
      if (unit != u'\\') {
        out += unit;
        continue;
      }
      if (++i == rest.size()) break;
      switch (rest[i]) {
        case u'\\':
        case u'"':
          out += rest[i];
          break;
        case u'n':
          out += u'\n';
          break;
        case u'r':
          out += u'\r';
          break;
        default:
          fail(line_number(), "an escape other than \\\\, \\\", \\n or \\r in a quoted text");
      }
    }
    fail(line_number(), "a quoted text without its closing quote");
  }

  // The bytes of hex: data from the rest of this line and of each line that
  // a final backslash continues it onto.
  std::string read_bytes(std::u16string_view rest) {
    std::u16string text;
    std::size_t first_line = line_number();
    for (;;) {
      std::size_t comment = rest.find(u';');
      if (comment != std::u16string_view::npos) rest = rest.substr(0, comment);
      rest = trim_right(rest);
      if (rest.empty() || rest.back() != u'\\') {
        text += rest;
        break;
      }
      rest.remove_suffix(1);
      text += rest;
      if (++index_ == lines_.size())
        fail(first_line, "the value's bytes continue past the end of the file (a final backslash)");
      rest = trim_left(lines_[index_]);
    }
    std::string bytes;
    std::u16string_view all = text;
    if (trim_left(all).empty()) return bytes;
    for (std::size_t start = 0; start <= all.size();) {
      std::size_t end = all.find(u',', start);
      if (end == std::u16string_view::npos) end = all.size();
      std::u16string_view byte = trim_right(trim_left(all.substr(start, end - start)));
      std::optional<std::uint32_t> number = byte.size() <= 2 ? hex_number(byte) : std::nullopt;
      if (!number) fail(line_number(), "bytes must be pairs of hexadecimal digits separated by commas (\"hex:01,ff\")");
      bytes += static_cast<char>(*number);
      start = end + 1;
    }
    return bytes;
  }

  void read_value(std::u16string_view line) {
    if (keys_.empty()) fail(line_number(), "a value before the first key");
    reg_text_value value;
    std::u16string_view rest = line;
    if (rest.front() == u'@') {
      rest.remove_prefix(1);
    } else {
      rest.remove_prefix(1);
      value.name = read_quoted(rest);
      if (value.name.size() > max_value_name) fail(line_number(), "a value name longer than 16,383 characters");
      if (value.name.find(u'\0') != std::u16string::npos) fail(line_number(), "a value name with a NUL in it");
    }
    rest = trim_left(rest);
    if (rest.empty() || rest.front() != u'=') fail(line_number(), "a value name without '=' after it");
    rest = trim_left(rest.substr(1));
    if (!rest.empty() && rest.front() == u'"') {
      rest.remove_prefix(1);
      std::u16string text = read_quoted(rest);
      if (!ends_cleanly(rest)) fail(line_number(), "text after the closing quote of the value's text");
      value.type = reg_sz;
      for (std::size_t i = 0; i <= text.size(); ++i) {  // with its terminator
        char16_t unit = i < text.size() ? text[i] : u'\0';
        value.data += static_cast<char>(unit & 0xFF);
        value.data += static_cast<char>(unit >> 8);
      }
    } else if (rest.substr(0, 6) == u"dword:") {
      rest.remove_prefix(6);
      std::size_t digits = 0;
      while (digits < rest.size() && hex_value(rest[digits]) >= 0) ++digits;
      std::optional<std::uint32_t> number = hex_number(rest.substr(0, digits));
      if (!number || !ends_cleanly(rest.substr(digits)))
        fail(line_number(), "dword: takes one to eight hexadecimal digits (\"dword:0000002a\")");
      value.type = reg_dword;
      for (int shift = 0; shift < 32; shift += 8) value.data += static_cast<char>(*number >> shift);
    } else if (rest.substr(0, 4) == u"hex:") {
      value.type = reg_binary;
      value.data = read_bytes(rest.substr(4));
    } else if (rest.substr(0, 4) == u"hex(") {
      std::size_t close = rest.find(u"):");
      std::optional<std::uint32_t> type = close == std::u16string_view::npos ? std::nullopt
                                                                             : hex_number(rest.substr(4, close - 4));
      if (!type) fail(line_number(), "hex( takes the type's number in hexadecimal and \"):\" (\"hex(7):\")");
      value.type = *type;
      value.data = read_bytes(rest.substr(close + 2));
    } else if (!rest.empty() && rest.front() == u'-') {
      fail(line_number(), "a value deletion (=-): a restore file holds keys and values only");
    } else {
      fail(line_number(), "data that is neither \"text\", dword:, hex: nor hex(N):");
    }
    std::map<std::u16string, std::size_t>& known = value_index_[current_];
    std::vector<reg_text_value>& values = keys_[current_].values;
    auto [place, added] = known.emplace(fold(value.name), values.size());
    if (added) {
      values.push_back(std::move(value));
    } else {
      values[place->second] = std::move(value);
    }
  }

  std::vector<std::u16string_view> lines_;
  std::size_t index_ = 0;
  std::vector<reg_text_key> keys_;
  std::map<std::u16string, std::size_t> key_index_;
  std::vector<std::map<std::u16string, std::size_t>> value_index_;
  std::size_t current_ = 0;
};

}  // namespace

std::u16string reg_text_key_name(const std::u16string& path) {
  std::u16string name(root_name);
  if (!path.empty()) name += u'\\' + path;
  return name;
}

std::string write_reg_text(const std::vector<reg_text_key>& keys) {
  std::u16string text = u"\uFEFF";
  text += header;
  text += u"\r\n";
  for (const reg_text_key& key : keys) {
    text += u"\r\n[" + reg_text_key_name(key.path) + u"]\r\n";
    for (const reg_text_value& value : key.values) append_value(text, value);
  }
  text += u"\r\n";
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

bool parse_reg_text(std::string_view bytes, std::vector<reg_text_key>& out, reg_text_error& error) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    error = {1, bytes.substr(0, 8) == "REGEDIT4"
                    ? "a REGEDIT4 file (ANSI text); only Version 5.00 files (UTF-16LE) are read: export it again"
                    : "not UTF-16LE text with a byte order mark (FF FE), as reg export writes"};
    return false;
  }
  std::u16string units = units_of(std::string(bytes.substr(2)));
  std::vector<std::u16string_view> lines;
  std::u16string_view all = units;
  for (std::size_t start = 0;;) {
    std::size_t end = all.find(u'\n', start);
    std::u16string_view line = all.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
    if (start == all.size()) break;  // the line end of the last line
  }
  if (bytes.size() % 2 != 0) {
    std::size_t last_line = 1;
    for (char16_t unit : units) last_line += unit == u'\n' ? 1 : 0;
    error = {last_line, "the file ends in half a UTF-16 character (cut short?)"};
    return false;
  }
  try {
    out = reader(std::move(lines)).read();
  } catch (const parse_failed& failed) {
    error = failed.error();
    return false;
  }
  return true;
}

}  // namespace modelinfo::tool
