#include "reg_list_command.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_hkey.h"
#include "errors.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "library_output.h"
#include "common/platform.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

// The name is already UTF-8, while the bytes stay as the registry gave them; data_of interprets
// them by type only when they are printed.
struct listed_value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<unsigned char> bytes;
};

// Complete and sorted only when list_key returned ERROR_SUCCESS; after an error it may hold part
// of the key.
struct key_contents {
  std::vector<std::string> subkeys;
  std::vector<listed_value> values;
};

// Each subkey and value by index until the registry has no more, every
// buffer as large as the largest name and data may be.
LONG list_key(HKEY key, key_contents& out) {
  // One buffer serves all names in both loops. Only the first length units are valid after a call;
  // the rest may be left from a longer name.
  std::vector<modelinfo_wchar> name(16384);
  for (DWORD index = 0;; ++index) {
    // Goes in as the room in the buffer and comes back as the length of the name, so it must be
    // reset on each turn. Otherwise a short name would leave too little room for the next one.
    DWORD length = static_cast<DWORD>(name.size());
    LONG status = RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    out.subkeys.push_back(to_utf8(name.data(), length));
  }
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    listed_value value;
    DWORD size = 0;
    // The first of two calls for the same index: with no data buffer it gives only the size
    // needed, or reports that there are no more values.
    LONG status = RegEnumValueW(key, index, name.data(), &length, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    value.bytes.assign(size, 0);
    // The first call replaced the length with that of the name, so the full room has to be offered
    // again.
    length = static_cast<DWORD>(name.size());
    status = RegEnumValueW(key, index, name.data(), &length, nullptr, &value.type, value.bytes.data(), &size);
    // A value that grew between the two calls no longer fits, and one failure ends the whole
    // listing.
    if (status != ERROR_SUCCESS) return status;  // changed meanwhile: listed again by whoever asks again
    // The second call reports the size it actually wrote, which is smaller if the value shrank in
    // between.
    value.bytes.resize(size);
    value.name = to_utf8(name.data(), length);
    out.values.push_back(std::move(value));
  }
  // In the order of their names without case on every platform (Windows
  // gives values in the order they were made).
  auto folded = [](std::string name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which bytes beyond ASCII can be where char is signed.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The name was taken by value, so only this copy is folded and the listed names keep their
    // case.
    return name;
  };
  std::sort(out.subkeys.begin(), out.subkeys.end(),
            [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
  std::sort(out.values.begin(), out.values.end(),
            [&](const listed_value& a, const listed_value& b) { return folded(a.name) < folded(b.name); });
  return ERROR_SUCCESS;
}

// Text for REG_SZ (without its terminator), a number for REG_DWORD, bytes
// in hexadecimal for anything else.
nlohmann::json data_of(const listed_value& value) {
  if (value.type == REG_SZ) {
    // Whole units only; an odd last byte is dropped.
    std::vector<modelinfo_wchar> units(value.bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<modelinfo_wchar>(value.bytes[2 * i] | (value.bytes[2 * i + 1] << 8));
    while (!units.empty() && units.back() == 0) units.pop_back();
    // Only trailing zeros were removed above, but to_utf8 stops at the first zero left: 41 00 00
    // 00 42 00 is shown as "A".
    return to_utf8(units.data(), units.size());
  }
  // A REG_DWORD that is not four bytes long skips this and is shown as hexadecimal, so no byte is
  // read past the end.
  if (value.type == REG_DWORD && value.bytes.size() == 4)
    return value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
           (static_cast<std::uint32_t>(value.bytes[3]) << 24);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : value.bytes) {
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string type_text(DWORD type) {
  // The position in the array is the type number, so the order matters and no entry may be left
  // out. REG_QWORD, 11, lies beyond the eight entries and is tested separately; 9 gives "type 9".
  const char* const names[] = {"REG_NONE",   "REG_SZ",      "REG_EXPAND_SZ",
                               "REG_BINARY", "REG_DWORD",   "REG_DWORD_BIG_ENDIAN",
                               "REG_LINK",   "REG_MULTI_SZ"};
  if (type < sizeof names / sizeof names[0]) return names[type];
  return type == REG_QWORD ? "REG_QWORD" : "type " + std::to_string(type);
}

void reg_list(const std::string& key_path, bool json_output, int& status) {
  std::optional<wide_string> wide = to_wide(key_path);
  if (!wide) {
    status = usage_error("reg list", "KEYPATH is not valid text in the current locale");
    return;
  }
  LONG opened = ERROR_SUCCESS;
  modelinfo::unique_hkey key =
      modelinfo::open_key(HKEY_LOCAL_MACHINE, wide->c_str(), KEY_READ | KEY_WOW64_64KEY, &opened);
  key_contents contents;
  LONG listed = opened == ERROR_SUCCESS ? list_key(key.get(), contents) : opened;
  if (listed != ERROR_SUCCESS) {
    status = report_failure(
        {listed == ERROR_FILE_NOT_FOUND ? "key-not-found" : "cannot-read-store", listed, std::nullopt, store_location(),
         "cannot list HKEY_LOCAL_MACHINE\\" + key_path + ": " +
             (listed == ERROR_FILE_NOT_FOUND ? std::string("the key is not there") : store_error_reason(listed)) +
             " (error " + std::to_string(listed) + ")"},
        json_output, "reg list");
    return;
  }
  if (json_output) {
    nlohmann::json values = nlohmann::json::array();
    for (const listed_value& value : contents.values)
      values.push_back({{"name", value.name},
                        {"type", type_text(value.type)},
                        {"typeNumber", value.type},
                        {"size", value.bytes.size()},
                        {"data", data_of(value)}});
    std::cout << json_line({{"key", key_path}, {"subkeys", contents.subkeys}, {"values", values}}) << "\n";
  } else {
    for (const std::string& subkey : contents.subkeys) std::cout << shown_text(subkey) << "\\\n";
    for (const listed_value& value : contents.values) {
      nlohmann::json data = data_of(value);
      std::cout << (value.name.empty() ? "(default)" : shown_text(value.name)) << " " << type_text(value.type) << " "
                << shown_text(data.is_string() ? data.get<std::string>() : data.dump()) << "\n";
    }
  }
  status = exit_done;
}

}  // namespace

// The option targets are static because parsing writes to them after this function has returned;
// status must live as long, as the callback holds a reference to it.
void add_reg_list_command(CLI::App& reg, int& status) {
  static std::string key_path;
  static bool json_output = false;
  CLI::App* list = reg.add_subcommand("list", "print a key's subkeys and values");
  list->add_option("KEYPATH", key_path, "the key, relative to HKEY_LOCAL_MACHINE")->required();
  list->add_flag("--json", json_output, "one JSON object: key, subkeys, values (name, type, typeNumber, size, data)");
  list->footer("Subkeys print first, one a line ending in '\\'; then each value as NAME TYPE DATA, REG_SZ as text,\n"
               "REG_DWORD as a number, any other type as hexadecimal bytes.\n" +
               help_footer(reads_registry, "0 listed; 1 the key cannot be read; 2 bad usage."));
  list->callback([&status] {
    // Command-line text is in the user's locale (the "C" locale stays if it has none),
    // set before the tool starts any thread.
    (void)std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
    reg_list(key_path, json_output, status);
  });
}

}  // namespace modelinfo::tool
