// modelinfo reg read|write: registry values under HKEY_LOCAL_MACHINE
// through the library's exports. Command-line text is converted with
// CharToWChar in the user's locale; wide text is printed as UTF-8.
#include <clocale>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "common/platform.h"
#include "library_output.h"
#include "modelinfo.h"
#include "reg_export_import_command.h"
#include "reg_list_command.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

// Registry value types, as the registry numbers them.
constexpr modelinfo_dword reg_sz = 1;
constexpr modelinfo_dword reg_expand_sz = 2;
constexpr modelinfo_dword reg_binary = 3;
constexpr modelinfo_dword reg_dword = 4;
constexpr modelinfo_dword reg_multi_sz = 7;
constexpr modelinfo_dword reg_qword = 11;

// The name goes into both the plain and the JSON output of reg read. A number without a case here
// still prints: 8 gives "type 8".
std::string type_name(modelinfo_dword type) {
  switch (type) {
    case 0:
      return "REG_NONE";
    case reg_sz:
      return "REG_SZ";
    case reg_expand_sz:
      return "REG_EXPAND_SZ";
    case reg_binary:
      return "REG_BINARY";
    case reg_dword:
      return "REG_DWORD";
    case 5:
      return "REG_DWORD_BIG_ENDIAN";
    case 6:
      return "REG_LINK";
    case reg_multi_sz:
      return "REG_MULTI_SZ";
    case reg_qword:
      return "REG_QWORD";
    default:
      return "type " + std::to_string(type);
  }
}

// Two lowercase digits a byte with one blank between: the bytes 1, 2 and 255 give "01 02 ff", a
// form parse_hex takes back. No bytes give an empty string.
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

// Joins byte pairs into 16-bit units, low byte first: 0x41 0x00 becomes 0x0041, the letter A.
// Building the units by shifts avoids any alignment or byte order assumption about the buffer. An
// odd last byte belongs to no unit and is dropped by the division.
std::string text_of(const std::vector<unsigned char>& bytes) {
  std::vector<modelinfo_wchar> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<modelinfo_wchar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return to_utf8(units.data(), units.size());
}

// Shared by the failure messages of reg read and reg write, so both name a value in the same
// words.
std::string where(const std::string& key, const std::string& value) {
  return "value '" + value + "' of HKEY_LOCAL_MACHINE\\" + key;
}

// type and bytes mean something only when found is true; after a failed read, bytes may still hold
// a zeroed or partly filled buffer.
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
  // Each failed try is judged by the size it reports back. With size 10 the buffer has 12 bytes;
  // if capacity comes back as 20, the value has grown and the next buffer has 22. If it is 12 or
  // less, a larger buffer would not help. Four tries bound the loop against a value that keeps
  // growing.
  for (int attempt = 0; attempt < 4; ++attempt) {
    result.bytes.assign(size + 2, 0);  // room for a terminator the registry may add
    modelinfo_dword capacity = size + 2;
    if (ReadAnyValueFromRegistry(key.c_str(), value.c_str(), result.bytes.data(), &result.type, &capacity)) {
      // On success capacity is the number of bytes delivered. Cutting the buffer to it removes the
      // unused spare room, which would otherwise show up in the printed data and in the JSON size.
      result.bytes.resize(capacity);
      result.found = true;
      return result;
    }
    if (capacity <= size + 2) return result;  // gone meanwhile, or another failure
    size = capacity;
  }
  return result;
}

// Writes the exit code to status on every path instead of returning it. The command words must be
// converted under the user's locale, so the caller sets that first.
void reg_read(const std::string& key_path, const std::string& value_name, bool json_output, int& status) {
  std::optional<wide_string> key = to_wide(key_path), value = to_wide(value_name);
  if (!key || !value) {
    status = usage_error("reg", "KEYPATH or VALUE is not valid text in the current locale");
    return;
  }
  read_result result = read_value(*key, *value);
  if (!result.found) {
    // read_value tells only that it got nothing, so the store is asked a second time for the
    // reason. The probe's code separates a missing key or value from a store that could not be
    // read.
    registry_probe probe = probe_registry_value(*key, *value);
    // Starts out as the not-found case with an empty message. The branches below fill in the
    // message, and the second one replaces the kind as well.
    failure what{"not-found", probe.code, std::nullopt, store_location(), ""};
    if (probe.code == ERROR_FILE_NOT_FOUND) {
      what.message = "cannot read " + where(key_path, value_name) + ": " +
                     (probe.key_missing ? "the key does not exist" : "the value does not exist");
    } else {
      what.kind = "cannot-read-store";
      what.message = "cannot read " + where(key_path, value_name) + ": cannot read the registry store " +
                     store_location() + ": " + store_error_reason(probe.code) + " (error " +
                     std::to_string(probe.code) + ")";
    }
    status = report_failure(what, json_output, "reg");
    return;
  }
  // data keeps the JSON type (a number for a REG_DWORD, otherwise a string), while shown is the
  // text of the plain output.
  nlohmann::json data;
  std::string shown;
  if (result.type == reg_sz) {
    shown = text_of(result.bytes);
    data = shown;
  } else if (result.type == reg_dword && result.bytes.size() == 4) {
    // The low byte comes first: 10 27 00 00 is 0x2710, printed as 10000. The top byte is widened
    // to unsigned before its shift, since as an int a byte of 0x80 or more would be shifted into
    // the sign bit.
    std::uint32_t number = result.bytes[0] | (result.bytes[1] << 8) | (result.bytes[2] << 16) |
                           (static_cast<std::uint32_t>(result.bytes[3]) << 24);
    shown = std::to_string(number);
    data = number;
  } else {
    // Also takes a REG_DWORD that is not exactly four bytes long, so the number branch never reads
    // past the buffer.
    shown = bytes_text(result.bytes);
    data = shown;
  }
  if (json_output) {
    std::cout << json_line({{"key", key_path},
                            {"value", value_name},
                            {"type", type_name(result.type)},
                            {"typeNumber", result.type},
                            {"size", result.bytes.size()},
                            {"data", data}})
              << "\n";
  } else {
    std::cout << type_name(result.type) << " " << shown_text(shown) << "\n";
  }
  status = exit_done;
}

// Gives 0 to 15, or -1 for any other character. parse_dword uses it for decimal text too and
// refuses digits at or above its base.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "01 02 ff", "0102ff" or "01:02:ff".
std::optional<std::vector<unsigned char>> parse_hex(const std::string& text) {
  std::vector<unsigned char> bytes;
  // The first digit of a pair waits here, and -1 means that none is waiting. In "01 02", 0 waits,
  // 1 completes the byte, and the blank is accepted because nothing waits; "1 2" is refused at its
  // blank. Separators may repeat, and empty text gives zero bytes, not a failure.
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
  // More than two characters are required, so a bare "0x" is read as decimal and refused at its x.
  // A leading zero alone does not change the base: "010" is ten.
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
    // Checked after each digit, so number is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits, however long the text is. "4294967296" is refused at its last
    // digit.
    if (number > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(number);
}

// Exactly one of text, number and hex must be set before reg_write gets the request. The option
// exclusions rule out two, and the write callback rules out none.
struct write_request {
  std::string key_path, value_name;
  std::optional<std::string> text, number, hex;
};

// Returns the exit code. Every conversion of key, value and data is finished before the one call
// that changes the registry, so a usage error leaves the store as it was.
int reg_write(const write_request& request) {
  std::optional<wide_string> key = to_wide(request.key_path), value = to_wide(request.value_name);
  if (!key || !value) {
    return usage_error("reg", "KEYPATH or VALUE is not valid text in the current locale");
  }
  modelinfo_dword type = 0;
  std::vector<unsigned char> bytes;
  if (request.text) {
    std::optional<wide_string> text = to_wide(*request.text);
    if (!text) {
      return usage_error("reg", "TEXT is not valid text in the current locale");
    }
    type = reg_sz;
    // The loop runs one step past the text to store a zero unit, each unit low byte first. "Hi"
    // becomes 48 00 69 00 00 00, and the size handed on is 6, terminator included.
    for (std::size_t i = 0; i <= text->size(); ++i) {  // with its terminator
      auto unit = static_cast<std::uint16_t>(i < text->size() ? (*text)[i] : 0);
      bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
      bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
  } else if (request.number) {
    std::optional<std::uint32_t> number = parse_dword(*request.number);
    if (!number) {
      return usage_error("reg write", "--dword takes a number from 0 to 4294967295 (decimal or 0x...)");
    }
    type = reg_dword;
    // Low byte first, the order reg_read puts together again: 258 is stored as 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(*number >> shift));
  } else {
    // Dereferenced without a check, which relies on the caller having made sure that one of the
    // three is set.
    std::optional<std::vector<unsigned char>> parsed = parse_hex(*request.hex);
    if (!parsed) {
      return usage_error("reg write", "--hex takes pairs of hexadecimal digits, for example \"01 02 ff\"");
    }
    type = reg_binary;
    bytes = *parsed;
  }
  // SetRegistryValue reads only `size` bytes; the extra units keep a
  // terminator out of reach of a registry that looks one unit further.
  std::vector<unsigned char> data = bytes;
  // These two bytes also keep the buffer non-empty when --hex is given empty text; the size passed
  // below still counts only bytes, here 0.
  data.push_back(0xFF);
  data.push_back(0xFF);
  bool written = with_library_output_on_stderr([&] {
    return SetRegistryValue(key->c_str(), value->c_str(), data.data(), type,
                            static_cast<modelinfo_dword>(bytes.size()));
  });
  if (!written) {
    // Asked only after a failed write. When it has no reason to give, the general wording below is
    // used.
    std::optional<std::string> why = store_write_failure();
    std::cerr << "modelinfo reg: cannot write " << where(request.key_path, request.value_name) << ": "
              << why.value_or("the registry refused it (no right to write, or the store cannot be written)") << "\n";
    return exit_failed;
  }
  return exit_done;
}

}  // namespace

// CLI11 fills the bound variables during the parse, after this function has returned, so they are
// static. The subcommands registered here share the one status that main returns.
void add_reg_command(CLI::App& app, int& status) {
  static std::string read_key, read_value_name;
  static bool json_output = false;
  static write_request request;
  CLI::App* command = app.add_subcommand("reg", "a registry value under HKEY_LOCAL_MACHINE");
  command->require_subcommand(1);
  command->footer("KEYPATH is relative to HKEY_LOCAL_MACHINE, for example 'SOFTWARE\\ORVA'.\n" +
                  help_footer(reads_registry, "0 done; 1 the value cannot be read or written; 2 bad usage."));

  CLI::App* read = command->add_subcommand("read", "print a value's type and data");
  read->add_option("KEYPATH", read_key, "the key, relative to HKEY_LOCAL_MACHINE")->required();
  read->add_option("VALUE", read_value_name, "the value name")->required();
  read->add_flag("--json", json_output, "one JSON object: key, value, type, typeNumber, size, data");
  read->footer("REG_SZ prints as text, REG_DWORD as a number, any other type as hexadecimal bytes.\n" +
               help_footer(reads_registry, "0 read; 1 the value cannot be read; 2 bad usage."));
  // The wrapper checks the registry setting first. When that is unusable it sets the usage exit
  // code and the body does not run, so the body may assume a usable setting.
  read->callback(store_command_callback("reg", status, [&status] {
    // Command-line text is in the user's locale (the "C" locale stays if it has none),
    // set before the tool starts any thread.
    (void)std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
    // Has to follow setlocale: the conversions inside depend on the locale in force, and a C++
    // program starts in the "C" locale.
    reg_read(read_key, read_value_name, json_output, status);
  }));

  add_reg_list_command(*command, status);
  add_reg_export_import_commands(*command, status);

  CLI::App* write = command->add_subcommand("write", "store a value, creating the key");
  write->add_option("KEYPATH", request.key_path, "the key, relative to HKEY_LOCAL_MACHINE")->required();
  write->add_option("VALUE", request.value_name, "the value name")->required();
  CLI::Option* text = write->add_option("--sz", request.text, "TEXT as REG_SZ, with its terminator");
  CLI::Option* number = write->add_option("--dword", request.number, "N (decimal or 0x...) as REG_DWORD");
  CLI::Option* hex = write->add_option("--hex", request.hex, "BYTES (\"01 02 ff\") as REG_BINARY");
  // An exclusion in CLI11 works in both directions, so these two lines cover all three pairs. They
  // refuse two data options together but accept none at all.
  text->excludes(number)->excludes(hex);
  number->excludes(hex);
  write->footer(help_footer(reads_registry, "0 written; 1 the registry refused the write; 2 bad usage."));
  write->callback(store_command_callback("reg", status, [&status] {
    // The case the exclusions let through. Without this check reg_write would fall to its last
    // branch and dereference an empty hex.
    if (!request.text && !request.number && !request.hex) {
      status = usage_error("reg write", "give one of --sz TEXT, --dword N, --hex BYTES");
      return;
    }
    // Command-line text is in the user's locale (the "C" locale stays if it has none),
    // set before the tool starts any thread.
    (void)std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
    status = reg_write(request);
  }));
}

}  // namespace modelinfo::tool
