// modelinfo reg read|write and modelinfo identity: registry values under
// HKEY_LOCAL_MACHINE through the library's exports only. Command-line text is
// converted with CharToWChar in the user's locale; wide text is printed as
// UTF-8.
#include <clocale>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "modelinfo.h"

namespace modelinfo::tool {
namespace {

// Registry value types, as the registry numbers them.
constexpr modelinfo_dword reg_sz = 1;
constexpr modelinfo_dword reg_expand_sz = 2;
constexpr modelinfo_dword reg_binary = 3;
constexpr modelinfo_dword reg_dword = 4;
constexpr modelinfo_dword reg_multi_sz = 7;
constexpr modelinfo_dword reg_qword = 11;

using wide_string = std::basic_string<modelinfo_wchar>;

std::string type_name(modelinfo_dword type) {
  switch (type) {
    case 0: return "REG_NONE";
    case reg_sz: return "REG_SZ";
    case reg_expand_sz: return "REG_EXPAND_SZ";
    case reg_binary: return "REG_BINARY";
    case reg_dword: return "REG_DWORD";
    case 5: return "REG_DWORD_BIG_ENDIAN";
    case 6: return "REG_LINK";
    case reg_multi_sz: return "REG_MULTI_SZ";
    case reg_qword: return "REG_QWORD";
    default: return "type " + std::to_string(type);
  }
}

// Command-line text as the library's wide text, in the user's locale.
std::optional<wide_string> to_wide(const std::string& text) {
  modelinfo_wchar* array = nullptr;
  std::size_t count = CharToWChar(text.c_str(), &array);
  std::unique_ptr<modelinfo_wchar[]> owned(array);
  if (count == static_cast<std::size_t>(-1)) return std::nullopt;
  return wide_string(owned.get(), count);
}

// UTF-16 units up to the first NUL, as UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(const modelinfo_wchar* units, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(units[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count) {
      std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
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

std::string bytes_text(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string text_of(const std::vector<unsigned char>& bytes) {
  std::vector<modelinfo_wchar> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<modelinfo_wchar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return to_utf8(units.data(), units.size());
}

std::string where(const std::string& key, const std::string& value) {
  return "value '" + value + "' of HKEY_LOCAL_MACHINE\\" + key;
}

struct read_result {
  bool found = false;
  modelinfo_dword type = 0;
  std::vector<unsigned char> bytes;
};

// Size first, then the bytes; a value that grows in between is asked again.
read_result read_value(const wide_string& key, const wide_string& value) {
  read_result result;
  modelinfo_dword size = 0;
  if (!ReadAnyValueFromRegistry(key.c_str(), value.c_str(), nullptr, &result.type, &size)) return result;
  for (int attempt = 0; attempt < 4; ++attempt) {
    result.bytes.assign(size + 2, 0);  // room for a terminator the registry may add
    modelinfo_dword capacity = size + 2;
    if (ReadAnyValueFromRegistry(key.c_str(), value.c_str(), result.bytes.data(), &result.type, &capacity)) {
      result.bytes.resize(capacity);
      result.found = true;
      return result;
    }
    if (capacity <= size + 2) return result;  // gone meanwhile, or another failure
    size = capacity;
  }
  return result;
}

int reg_read(const command& which, const arguments& args) {
  bool json_output = false;
  std::vector<std::string> words;
  for (const std::string& word : args) {
    if (word == "--json")
      json_output = true;
    else
      words.push_back(word);
  }
  if (words.size() != 2) return usage_error(which, "read expects KEYPATH VALUE");
  std::optional<wide_string> key = to_wide(words[0]), value = to_wide(words[1]);
  if (!key || !value) {
    std::cerr << "modelinfo reg: KEYPATH or VALUE is not valid text in the current locale\n";
    return 2;
  }
  read_result result = read_value(*key, *value);
  if (!result.found) {
    std::cerr << "modelinfo reg: cannot read " << where(words[0], words[1])
              << ": the key or value is missing, or the registry refused the read\n";
    return 1;
  }
  nlohmann::json data;
  std::string shown;
  if (result.type == reg_sz) {
    shown = text_of(result.bytes);
    data = shown;
  } else if (result.type == reg_dword && result.bytes.size() == 4) {
    std::uint32_t number = result.bytes[0] | (result.bytes[1] << 8) | (result.bytes[2] << 16) |
                           (static_cast<std::uint32_t>(result.bytes[3]) << 24);
    shown = std::to_string(number);
    data = number;
  } else {
    shown = bytes_text(result.bytes);
    data = shown;
  }
  if (json_output) {
    std::cout << nlohmann::json{{"key", words[0]},       {"value", words[1]},
                                {"type", type_name(result.type)}, {"typeNumber", result.type},
                                {"size", result.bytes.size()},    {"data", data}}
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
  } else {
    std::cout << type_name(result.type) << " " << shown << "\n";
  }
  return 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "01 02 ff", "0102ff" or "01:02:ff".
std::optional<std::vector<unsigned char>> parse_hex(const std::string& text) {
  std::vector<unsigned char> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == ',') {
      if (high >= 0) return std::nullopt;  // half a byte
      continue;
    }
    int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<unsigned char>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

// Decimal or 0x-prefixed hexadecimal, 0 to 4294967295.
std::optional<std::uint32_t> parse_dword(const std::string& text) {
  std::size_t start = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    start = 2;
    base = 16;
  }
  if (start == text.size()) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    int digit = hex_digit(text[i]);
    if (digit < 0 || digit >= base) return std::nullopt;
    number = number * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (number > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

int reg_write(const command& which, const arguments& args) {
  if (args.size() != 4) return usage_error(which, "write expects KEYPATH VALUE and one of --sz TEXT, --dword N, --hex BYTES");
  const std::string& kind = args[2];
  const std::string& given = args[3];
  std::optional<wide_string> key = to_wide(args[0]), value = to_wide(args[1]);
  if (!key || !value) {
    std::cerr << "modelinfo reg: KEYPATH or VALUE is not valid text in the current locale\n";
    return 2;
  }
  modelinfo_dword type = 0;
  std::vector<unsigned char> bytes;
  if (kind == "--sz") {
    std::optional<wide_string> text = to_wide(given);
    if (!text) {
      std::cerr << "modelinfo reg: TEXT is not valid text in the current locale\n";
      return 2;
    }
    type = reg_sz;
    for (std::size_t i = 0; i <= text->size(); ++i) {  // with its terminator
      auto unit = static_cast<std::uint16_t>(i < text->size() ? (*text)[i] : 0);
      bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
      bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
  } else if (kind == "--dword") {
    std::optional<std::uint32_t> number = parse_dword(given);
    if (!number) return usage_error(which, "--dword takes a number from 0 to 4294967295 (decimal or 0x...)");
    type = reg_dword;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(*number >> shift));
  } else if (kind == "--hex") {
    std::optional<std::vector<unsigned char>> parsed = parse_hex(given);
    if (!parsed) return usage_error(which, "--hex takes pairs of hexadecimal digits, for example \"01 02 ff\"");
    type = reg_binary;
    bytes = *parsed;
  } else {
    return usage_error(which, "unknown value kind '" + kind + "' (--sz, --dword or --hex)");
  }
  // SetRegistryValue reads only `size` bytes; the extra units keep a
  // terminator out of reach of a registry that looks one unit further.
  std::vector<unsigned char> data = bytes;
  data.push_back(0xFF);
  data.push_back(0xFF);
  if (!SetRegistryValue(key->c_str(), value->c_str(), data.data(), type, static_cast<modelinfo_dword>(bytes.size()))) {
    std::cerr << "modelinfo reg: cannot write " << where(args[0], args[1])
              << ": the registry refused it (no right to write, or the store cannot be written)\n";
    return 1;
  }
  return 0;
}

}  // namespace

int reg_command(const arguments& args) {
  std::setlocale(LC_CTYPE, "");  // command-line text is in the user's locale
  const command& which = find_command("reg");
  if (args.empty()) return usage_error(which, "expects read or write");
  arguments rest(args.begin() + 1, args.end());
  if (args[0] == "read") return reg_read(which, rest);
  if (args[0] == "write") return reg_write(which, rest);
  return usage_error(which, "unknown subcommand '" + args[0] + "' (read or write)");
}

int identity_command(const arguments& args) {
  bool json_output = false;
  for (const std::string& word : args) {
    if (word == "--json")
      json_output = true;
    else
      return usage_error(find_command("identity"), "unknown option '" + word + "'");
  }
  constexpr int capacity = 256;  // wide characters read of each value
  struct identity_value {
    const char* name;
    int (*read)(modelinfo_wchar*, int);
  } const values[] = {
      {"SystemConfiguration", ReadSystemConfigurationNameFromRegistry},
      {"ModelName", ReadModelNameFromRegistry},
      {"SerialNumber", ReadSerialFromRegistry},
  };
  nlohmann::json document = nlohmann::json::object();
  for (const identity_value& each : values) {
    // One unit more than the reader may fill: the readers add no terminator.
    std::vector<modelinfo_wchar> buffer(capacity + 1, 0);
    std::optional<std::string> text;
    std::string state = "missing";
    if (each.read(buffer.data(), capacity) == 1) {
      text = to_utf8(buffer.data(), buffer.size());
    } else {
      modelinfo_dword size = 0;
      wide_string name(each.name, each.name + std::char_traits<char>::length(each.name));
      if (ReadAnyValueFromRegistry(MODELINFO_WIDE("SOFTWARE\\ORVA"), name.c_str(), nullptr, nullptr, &size))
        state = "longer than " + std::to_string(capacity) + " characters";
    }
    if (json_output)
      document[each.name] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    else
      std::cout << each.name << ": " << (text ? *text : "(" + state + ")") << "\n";
  }
  if (json_output) std::cout << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace modelinfo::tool
