// GetModelInfo: which hardware configuration this computer is. The identity
// comes from exactly one source, in this order: the identity store, the board's
// configuration options, the stored model name, the computer's model. What the
// last three yield is written back so later calls take the stored identity.
#include "modelinfo.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "common/output_line.h"
#include "common/wide_text.h"
#include "identity/identity_values.h"
#include "identity/stored_identity.h"
#include "model/identity_decision.h"

namespace modelinfo {
namespace {

using wide_array = std::unique_ptr<modelinfo_wchar[]>;

// Wide characters read of SystemConfiguration and ModelName, and of SerialNumber.
constexpr auto stored_name_capacity = static_cast<std::size_t>(identity_name_capacity);
constexpr auto stored_serial_capacity = static_cast<std::size_t>(identity_serial_capacity);

// The text, then a NUL. An empty view may have no data to copy from.
void copy_text(char* target, std::string_view source) {
  if (!source.empty()) std::memcpy(target, source.data(), source.size());
  target[source.size()] = '\0';
}

void clear_text(char* target) { target[0] = '\0'; }

// "0", the serial number of a configuration named after the model.
void set_model_serial(char* serial) {
  serial[0] = '0';
  serial[1] = '\0';
}

// The wide copy CharToWChar makes of a narrow text, owned here; empty when the
// text does not convert in the current locale.
struct wide_copy {
  wide_array text;
  std::size_t length = 0;
  bool valid = false;
};

wide_copy make_wide_copy(const char* narrow) {
  wide_copy copy;
  modelinfo_wchar* raw = nullptr;
  std::size_t converted = CharToWChar(narrow, &raw);
  copy.text.reset(raw);
  copy.valid = converted != static_cast<std::size_t>(-1);
  copy.length = copy.valid ? converted : 0;
  return copy;
}

// The length of a text read into a zero-filled buffer: up to its first NUL, at
// most the buffer's capacity (a value that fills it has no terminator).
std::size_t stored_length(const modelinfo_wchar* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return length;
}

void write_serial(const char* serial) {
  wide_copy wide = make_wide_copy(serial);
  if (!wide.valid) return;  // never store what the locale could not convert
  SetSerialNumberToRegistry(wide.text.get(), 1);
}

void release(std::vector<std::string>& options) { std::vector<std::string>().swap(options); }

void print_model_name_failure() {
  write_output_line(
      "Can not get the model name. Please conntact to Orva and check the model support list in user manual. ");
}

}  // namespace
}  // namespace modelinfo

void GetModelInfo(char* name, char* serial) {
  using namespace modelinfo;

  // 1. The stored identity, when both values can be read. No allocation here:
  //    this is the path of every call once the store is filled.
  modelinfo_wchar stored_name[stored_name_capacity] = {};
  modelinfo_wchar stored_serial[stored_serial_capacity] = {};
  if (read_stored_identity(stored_name, stored_serial)) {
    narrow_stored_text(name, stored_name_capacity + 1, stored_name, stored_name_capacity);
    narrow_stored_text(serial, stored_serial_capacity + 1, stored_serial, stored_serial_capacity);
    return;
  }

  // 2. The board's configuration options; a placeholder in any entry outweighs
  //    an identity in another, so every entry is scanned before decoding.
  std::vector<std::string> options;
  GetWmiValue("ROOT\\CIMV2", "Win32_BaseBoard", "ConfigOptions", true, &options);
  if (options.empty()) {
    // Nothing to decode: an empty identity is never stored, and one stored
    // earlier stays as it is.
    clear_text(name);
    clear_text(serial);
    return;
  }

  if (!find_placeholder(options)) {
    // 3. Board identity: ten bytes of name and the serial character after them.
    const std::string& entry = options[identity_entry_index(options)];
    copy_text(name, board_name(entry));
    copy_text(serial, board_serial(entry));
    release(options);
    if (name[0] == '\0') return;  // an empty name is no identity to store

    // Both copies are made before anything is written, so a text the locale
    // cannot convert leaves the store as it was rather than half rewritten.
    wide_copy wide_name = make_wide_copy(name);
    wide_copy wide_serial = make_wide_copy(serial);
    if (!wide_name.valid || !wide_serial.valid) return;
    std::size_t count = wide_name.length < board_name_length ? wide_name.length + 1 : board_name_length;
    SetSystemConfigurationNameToRegistry(wide_name.text.get(), static_cast<int>(count));
    SetSerialNumberToRegistry(wide_serial.text.get(), 1);
    return;
  }
  release(options);

  // 4. A placeholder: the stored model name, with serial number "0".
  modelinfo_wchar stored_model[stored_name_capacity] = {};
  if (ReadModelNameFromRegistry(stored_model, static_cast<int>(stored_name_capacity))) {
    narrow_stored_text(name, stored_name_capacity + 1, stored_model, stored_name_capacity);
    set_model_serial(serial);
    std::size_t length = stored_length(stored_model, stored_name_capacity);
    if (length == 0) return;  // an empty name is no identity to store
    SetSystemConfigurationNameToRegistry(stored_model, static_cast<int>(length));
    write_serial(serial);
    return;
  }

  // 5. Otherwise the computer's model, with serial number "0".
  GetWmiValue("ROOT\\CIMV2", "Win32_ComputerSystem", "Model", false, &options);
  if (options.empty()) {
    clear_text(name);
    clear_text(serial);
    return;
  }
  copy_text(name, computer_model_name(options[0]));
  release(options);
  if (name[0] == '\0') {
    set_model_serial(serial);
    return;  // an empty name is no identity to store
  }
  try {
    wide_copy wide_name = make_wide_copy(name);
    if (wide_name.valid)
      SetSystemConfigurationNameToRegistry(wide_name.text.get(), static_cast<int>(wide_name.length + 1));
    set_model_serial(serial);
    if (!wide_name.valid) return;  // nothing stored: the next call identifies again
  } catch (const std::exception&) {
    print_model_name_failure();
    return;
  }
  write_serial(serial);
}
