// The persistent side of the host registry: keys and values of
// HKEY_LOCAL_MACHINE in one SQLite database, opened once per process.
//
// Keys are rows holding their own name twice, as created (the case the
// caller gave) and folded for comparison, under their parent's id. The root
// is key 0. Values belong to a key by its id and are found by their folded
// name. Every write is one SQLite transaction in WAL mode, so
// concurrent processes see a value either old or new, and a process killed
// halfway leaves the last committed state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <hostwin/registry.h>

namespace hostwin::registry {

using key_id = std::int64_t;
constexpr key_id root_id = 0;

// Folded for comparison: each unit as its upper case (locale-independent).
std::u16string fold(std::u16string_view name);

// A key path below some key: its components, none empty.
using key_parts = std::vector<std::u16string>;

// Windows's limit of a key's depth below its root.
constexpr std::size_t max_depth = 512;

struct stored_value {
  DWORD type = REG_NONE;
  std::string bytes;
};

// Every function returns ERROR_SUCCESS or the Win32 error of the failure: the
// store cannot be opened (ERROR_CANTOPEN), is no database or damaged
// (ERROR_BADDB), refuses writes (ERROR_ACCESS_DENIED), or an I/O error
// (ERROR_REGISTRY_IO_FAILED). Paths are normalised (no empty components).
// Each call takes the store's lock for its own length.

// The key `parts` names below `base`, or ERROR_FILE_NOT_FOUND
// (ERROR_KEY_DELETED when `base` is gone). One lookup per part.
LONG find_key(key_id base, const key_parts& parts, key_id& out);
// Creates the key and every missing key on its way; `created` tells whether
// the last one was new. ERROR_INVALID_PARAMETER when it would lie deeper
// than max_depth.
LONG create_key(key_id base, const key_parts& parts, key_id& out, bool& created);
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
std::optional<std::u16string> stored_key_path(const key_parts& parts);
std::optional<std::u16string> stored_value_name(const key_parts& parts, const std::u16string& name);

// Closes the store; the next call opens the one MODELINFO_REGISTRY names then.
void reopen();
void set_refuse_writes(bool refuse);

}  // namespace hostwin::registry
