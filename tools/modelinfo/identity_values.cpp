#include "identity_values.h"

#include "common/platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

#include "common/unique_hkey.h"
#include "common/wide_text.h"
#include "identity/identity_key.h"
#include "errors.h"
#include "text.h"

namespace modelinfo::tool {

// The pointer given back points into the library's table, so the caller doesn't own it; a name
// that matches nothing gives null.
const identity_value_kind* find_identity_value(const std::string& name) {
  for (const identity_value_kind& value : identity_values) {
    std::string known = value.name;
    // Equal lengths are settled first, since the loop below indexes both strings with one counter
    // and a mere prefix must not match.
    if (known.size() != name.size()) continue;
    bool same = true;
    // The casts below matter: tolower takes only values that fit an unsigned char (or EOF), and a
    // plain char beyond ASCII may be negative.
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(known[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return &value;
  }
  return nullptr;
}

std::string identity_value_list(const char* identity_value_kind::*field, const char* last_joint) {
  std::string list;
  const std::size_t count = std::size(identity_values);
  for (std::size_t at = 0; at < count; ++at) {
    // The joint goes before an entry, so a single value gets none. With three values, at = 1 gives
    // ", " and at = 2 (2 + 1 == 3) gives last_joint: "A, B and C".
    if (at > 0) list += at + 1 == count ? last_joint : ", ";
    list += identity_values[at].*field;
  }
  return list;
}

std::string identity_value_count() {
  static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  const std::size_t count = std::size(identity_values);
  // The words run from 0 to 9; a count of 10 equals the size of the array and is written in
  // digits.
  return count < std::size(words) ? words[count] : std::to_string(count);
}

std::optional<std::string> read_identity_value(const identity_value_kind& value, int capacity) {
  // Zero-filled, as the identification reads: the readers add no terminator.
  auto units = static_cast<std::size_t>(capacity);
  // One unit more than the reader is told of, so text that fills the whole capacity still ends in
  // a zero.
  std::vector<modelinfo_wchar> buffer(units + 1, 0);
  // Any result but 1 becomes nullopt, without telling missing from too long or unreadable;
  // read_stored_value finds out which.
  if (value.read(buffer.data(), capacity) != 1) return std::nullopt;
  // Narrowed as the identification narrows it, into room for every character's longest form.
  std::vector<char> narrow(units * 8 + 1, '\0');
  narrow_stored_text(narrow.data(), narrow.size(), buffer.data(), units);
  // Built from a char pointer, the string ends at the first zero, leaving out the unused rest of
  // the buffer.
  return std::string(narrow.data());
}

std::optional<std::string> read_identity_value(std::int32_t id) {
  const identity_value_kind& value = identity_value_of(id);
  return read_identity_value(value, value.identification_capacity);
}

namespace {

#if defined(_WIN32)
// The library's key path, which is ASCII, for messages.
std::string narrow_key_path() {
  std::string narrow;
  for (const modelinfo_wchar* unit = modelinfo::identity_key_path; *unit != 0; ++unit)
    narrow += static_cast<char>(*unit);
  return narrow;
}
#endif

#if !defined(_WIN32)
// NOLINTNEXTLINE(concurrency-mt-unsafe): the tool reads the environment only
const char* registry_setting() { return std::getenv("MODELINFO_REGISTRY"); }

constexpr const char* default_store = "/var/lib/modelinfo/registry";
#endif

}  // namespace

std::string store_location() {
#if defined(_WIN32)
  return "HKEY_LOCAL_MACHINE\\" + narrow_key_path();
#else
  // An empty setting gives the default here; refusing it is left to registry_setting_usable, which
  // has to be asked before the store is used.
  const char* named = registry_setting();
  return named != nullptr && *named != '\0' ? named : default_store;
#endif
}

bool registry_setting_usable(const std::string& command) {
#if defined(_WIN32)
  (void)command;
  return true;
#else
  const char* named = registry_setting();
  // Unset is fine, as the default then applies; only a setting that is present and empty goes on
  // to the refusal.
  if (named == nullptr || *named != '\0') return true;
  std::cerr << "modelinfo " << command
            << ": MODELINFO_REGISTRY is set but empty: name the store's file, or unset it for the default ("
            << default_store << ")\n";
  return false;
#endif
}

std::string store_error_reason(long code) {
  switch (code) {
    case ERROR_PATH_NOT_FOUND:
      return "its folder does not exist";
    case ERROR_ACCESS_DENIED:
      return "no permission to read it";
    case ERROR_BADDB:
      return "it is not a store (another kind of file, or damaged)";
    case ERROR_CANTOPEN:
      return "its path names no regular file (a folder, a device, a FIFO or a socket)";
    case ERROR_CANTREAD:
      return "it cannot be read";
    case ERROR_REGISTRY_CORRUPT:
      return "it is damaged";
    case ERROR_REGISTRY_IO_FAILED:
      return "an input/output error";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "out of memory";
#if !defined(_WIN32)
    case ERROR_BUSY:
      return "another writer kept its turn past the wait (the store is busy)";
#endif
    default:
      return "error " + std::to_string(code);
  }
}

std::optional<std::string> store_write_failure() {
#if defined(_WIN32)
  return std::nullopt;
#else
  hostwin::store_failure failed = hostwin::last_store_failure();
  if (failed.code == ERROR_BADDB && !failed.file.empty())
    return failed.file + " cannot be read as a store (" + failed.reason +
           "), and no write replaces it: restore it from an export with modelinfo reg import FILE, or move it "
           "aside to start an empty store";
  if (failed.code == ERROR_ACCESS_DENIED && !failed.reason.empty()) return failed.file + " " + failed.reason;
  if (failed.code == ERROR_BUSY)
    return "the store is busy: another writer holds its lock file " + failed.file +
           (failed.holder > 0 ? " (process " + std::to_string(failed.holder) + ")" : std::string()) +
           " for longer than a write waits";
  if (failed.code == ERROR_ACCESS_DENIED && !failed.file.empty())
    return failed.file + " is not a file of the store's writers (a link, a FIFO, a folder or another user's file): " +
           "it is never followed or removed; remove it, and keep the store in a folder only its writers may write";
  return std::nullopt;
#endif
}

#if !defined(_WIN32)
namespace {

std::string store_folder() {
  std::string store = store_location();
  std::size_t slash = store.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : store.substr(0, slash);
}

}  // namespace
#endif

std::optional<std::string> old_store_note() {
#if defined(_WIN32)
  return std::nullopt;
#else
  std::string old = store_folder() + "/registry.db";
  struct stat info {};
  if (::lstat(store_location().c_str(), &info) == 0 || ::stat(old.c_str(), &info) != 0) return std::nullopt;
  return old + " is an identity store of release 0.1.0, which this release no longer reads, and there is no " +
         "current store (" + store_location() + "): install a 0.2.x release once, which carries it over, " +
         "or write the values anew (modelinfo identify, or modelinfo reg write)";
#endif
}

std::optional<std::string> shared_store_folder_warning() {
#if defined(_WIN32)
  return std::nullopt;
#else
  std::string folder = store_folder();
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
  char mode[8];
  (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "the identity store's folder " + folder + " (mode " + mode +
         ") may be written by users other than its owner: any of them can decide what this computer's " +
         "identification reads; keep the store in a folder that only its administrators may write";
#endif
}

// Tries the reader first and probes the registry only after it fails. The status starts as
// missing, so the early return for ERROR_FILE_NOT_FOUND needs to set nothing.
stored_value read_stored_value(const identity_value_kind& value, int capacity) {
  stored_value result;
  result.text = read_identity_value(value, capacity);
  if (result.text) {
    result.status = stored_value::state::present;
    return result;
  }
  // The reader says only that it gave nothing: the registry says why.
  wide_string key_path = modelinfo::identity_key_path;
  wide_string name = value.wide_name;
  registry_probe probe = probe_registry_value(key_path, name);
  if (probe.code == ERROR_FILE_NOT_FOUND) return result;  // nothing stored
  if (probe.code == ERROR_SUCCESS) {
    // There, but longer than the reader's room.
    result.status = stored_value::state::too_long;
    // A first count, which includes a stored terminator; it stands if the read below fails, and
    // text then stays empty.
    result.characters = probe.size / 2;
    result.bytes = probe.size;
    std::vector<modelinfo_wchar> units(result.characters + 1, 0);
    // In bytes, and always enough for the probed size: 42 bytes make 21 characters, a buffer of 22
    // units and a room of 44. The spare unit stays zero.
    modelinfo_dword room = static_cast<modelinfo_dword>(units.size() * 2);
    if (ReadAnyValueFromRegistry(key_path.c_str(), name.c_str(), reinterpret_cast<unsigned char*>(units.data()),
                                 nullptr, &room)) {
      // Counts up to the first zero: of 42 bytes holding 20 characters and a terminator, 21 units
      // become 20 characters. too_long_reason relies on this count.
      std::size_t length = 0;
      while (length < result.characters && units[length] != 0) ++length;
      result.characters = length;
      std::vector<char> narrow(length * 8 + 1, '\0');
      narrow_stored_text(narrow.data(), narrow.size(), units.data(), length);
      result.text = std::string(narrow.data());
    }
    return result;
  }
  result.status = stored_value::state::unreadable;
  result.code = probe.code;
  return result;
}

registry_probe probe_registry_value(const wide_string& key_path, const wide_string& value) {
  registry_probe probe;
  LONG opened = ERROR_SUCCESS;
  // KEY_WOW64_64KEY picks the 64-bit view of the registry, so that a 32-bit build on 64-bit
  // Windows sees the same key. delete_identity_value opens the key with the same flag.
  modelinfo::unique_hkey key =
      modelinfo::open_key(HKEY_LOCAL_MACHINE, key_path.c_str(), KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
  if (!key) {
    probe.code = opened;
    // An absent key and an absent value both leave ERROR_FILE_NOT_FOUND in code; this flag tells
    // them apart.
    probe.key_missing = opened == ERROR_FILE_NOT_FOUND;
    return probe;
  }
  DWORD size = 0;
  // With no data buffer the call reports only the value's size in bytes, so the length of the
  // value cannot make it fail.
  probe.code = RegQueryValueExW(key.get(), value.c_str(), nullptr, nullptr, nullptr, &size);
  probe.size = size;
  return probe;
}

std::string too_long_reason(const stored_value& value, int capacity) {
  // 42 bytes for 20 characters is more than 20 * 2, so the terminator is mentioned; 40 bytes would
  // not mention it. The capacity is in characters and is doubled for bytes.
  return "ignored: the stored value is " + std::to_string(value.bytes) + " bytes (" + std::to_string(value.characters) +
         " characters" + (value.bytes > value.characters * 2 ? " and a terminator" : "") + "), longer than the " +
         std::to_string(capacity * 2) + " bytes (" + std::to_string(capacity) + " characters) a lookup can use";
}

std::string unreadable_store_message(const stored_value& value) {
  return "cannot read the identity store " + store_location() + ": " + store_error_reason(value.code) + " (error " +
         std::to_string(value.code) + ")";
}

bool delete_identity_value(const identity_value_kind& value, std::string& error) {
  LONG opened = ERROR_SUCCESS;
  modelinfo::unique_hkey key =
      modelinfo::open_key(HKEY_LOCAL_MACHINE, modelinfo::identity_key_path, KEY_SET_VALUE | KEY_WOW64_64KEY, &opened);
  // Tested before the general failure below, because a missing key already is the state the caller
  // wants.
  if (opened == ERROR_FILE_NOT_FOUND) return true;  // no identity stored at all
  if (opened != ERROR_SUCCESS) {
    error = "cannot open the identity store " + store_location() + " to change it: " + store_error_reason(opened) +
            " (error " + std::to_string(opened) + ")";
    return false;
  }
  LONG status = RegDeleteValueW(key.get(), value.wide_name);
  // A value already gone counts as success, so removing it twice gives true both times.
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
  error = std::string("cannot remove ") + value.name + " (error " + std::to_string(status) + ")";
  return false;
}

// Stops at the first value whose read fails and reports that one. Missing and too long values are
// passed over, since the store itself could be read.
std::optional<failure> unreadable_identity_store() {
  for (const identity_value_kind& value : identity_values) {
    if (value.identification_capacity == 0) continue;  // not read by the identification
    stored_value read = read_stored_value(value, value.identification_capacity);
    if (read.status == stored_value::state::unreadable)
      return failure{"cannot-read-store", read.code, std::nullopt, store_location(), unreadable_store_message(read)};
  }
  return std::nullopt;
}

}  // namespace modelinfo::tool
