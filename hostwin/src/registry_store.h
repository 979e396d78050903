// The persistent side of the host registry: keys and values of
// HKEY_LOCAL_MACHINE in one SQLite database, opened once per process.
//
// Keys are rows holding their whole path twice: as created (the case a
// caller gave each component) and folded for comparison. The root is key 0
// with the empty path. Values belong to a key by its id and are found by
// their folded name. Every write is one SQLite transaction in WAL mode, so
// concurrent processes see a value either old or new, and a process killed
// halfway leaves the last committed state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <hostwin/registry.h>

namespace hostwin::registry {

using key_id = std::int64_t;
constexpr key_id root_id = 0;

// Folded for comparison: each unit as its upper case (locale-independent).
std::u16string fold(std::u16string_view name);

struct found_key {
  key_id id;
  std::u16string path;  // as created
};

struct stored_value {
  DWORD type = REG_NONE;
  std::string bytes;
};

// Every function returns ERROR_SUCCESS or the Win32 error of the failure: the
// store cannot be opened (ERROR_CANTOPEN), is no database or damaged
// (ERROR_BADDB), refuses writes (ERROR_ACCESS_DENIED), or an I/O error
// (ERROR_REGISTRY_IO_FAILED). Paths are normalised (no empty components).
// Each call takes the store's lock for its own length.

// The key with this path, or ERROR_FILE_NOT_FOUND.
LONG find_key(const std::u16string& path, found_key& out);
// The key's path when it still exists, or ERROR_KEY_DELETED.
LONG key_path(key_id id, std::u16string& path);
// Creates the key and every missing key on its path; `created` tells whether
// the last one was new.
LONG create_key(const std::u16string& path, found_key& out, bool& created);
// The value, or ERROR_FILE_NOT_FOUND (ERROR_KEY_DELETED when the key is gone).
LONG read_value(key_id key, const std::u16string& name, stored_value& out);
LONG write_value(key_id key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size);
// Removes the value, or ERROR_FILE_NOT_FOUND (ERROR_KEY_DELETED when the key is gone).
LONG delete_value(key_id key, const std::u16string& name);
// Removes every value and subkey of the key, and the key itself unless
// `keep_key` (the root is always kept).
LONG delete_tree(key_id key, bool keep_key);

// Whether this process may write the store (opening it first if need be).
LONG check_writable();

// The case a key path or value name was created with (tests).
std::optional<std::u16string> stored_key_path(const std::u16string& path);
std::optional<std::u16string> stored_value_name(const std::u16string& path, const std::u16string& name);

// Closes the store; the next call opens the one MODELINFO_REGISTRY names then.
void reopen();
void set_refuse_writes(bool refuse);

}  // namespace hostwin::registry
