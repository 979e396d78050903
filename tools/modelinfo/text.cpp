#include "text.h"

#include <cstdint>
#include <memory>

namespace modelinfo::tool {

std::optional<wide_string> to_wide(const std::string& text) {
  modelinfo_wchar* array = nullptr;
  std::size_t count = CharToWChar(text.c_str(), &array);
  // Takes ownership before the count is tested, so the array is released on the failure path too.
  std::unique_ptr<modelinfo_wchar[]> owned(array);
  if (count == static_cast<std::size_t>(-1)) return std::nullopt;
  return wide_string(owned.get(), count);
}

// Widens each char by itself without decoding, so it suits ASCII only.
wide_string ascii_wide(const char* text) { return wide_string(text, text + std::char_traits<char>::length(text)); }

std::string to_utf8(const modelinfo_wchar* units, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    // Cast to 16 bits first, so that a signed or wider unit type cannot disturb the range tests.
    std::uint32_t code = static_cast<std::uint16_t>(units[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count) {
      std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is then skipped.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A joined pair is above this range by now, so only lone halves are replaced.
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // Three bytes: 0x20AC becomes E2 82 AC.
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

std::string json_line(const nlohmann::json& value) {
  // Without the replace handler, dump throws on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_quoted(const std::string& text) { return json_line(text); }

bool valid_utf8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    unsigned char lead = bytes[i];
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > size) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

namespace {

bool control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void append_hex_escape(std::string& shown, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  shown += "\\x";
  shown += digits[byte >> 4];
  shown += digits[byte & 0xF];
}

}  // namespace

std::string shown_text(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (control_byte(byte))
      append_hex_escape(shown, byte);
    else
      shown += c;
  }
  return shown;
}

std::string quoted_bytes(const std::string& text) {
  std::string shown = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (control_byte(byte)) {
      append_hex_escape(shown, byte);
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}

std::string escaped_bytes(const std::string& text) {
  std::string shown = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\')
      shown += c;
    else
      append_hex_escape(shown, byte);
  }
  return shown + "\"";
}

}  // namespace modelinfo::tool
