// The persistent side of the host registry: keys and values of
// HKEY_LOCAL_MACHINE in one file (registry_format.h), never changed in place.
//
// A committed change writes a whole new file beside the store, syncs it,
// renames it over the store and syncs the folder, so that a reader sees the
// old file or the new one and needs nothing but read access to it. Writers
// take turns (registry_lock.h) and read, change and write in their turn, so
// that no process's write is lost; a read never waits for them. A process
// keeps the parsed store, and reads the file again when the path names
// another file or the file changed (registry_commit.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <hostwin/registry.h>

#include "registry_format.h"

namespace hostwin::registry {

// A key path below some key: its components, none empty.
using key_parts = std::vector<std::u16string>;

// A key as a handle names it. A handle opened from the tree this process
// read last, without a look at the file (the quick open of a read), also
// keeps the key's path and that tree's generation: when the store changed
// since, the handle names the key now at that path, as an open would have.
struct key_ref {
  key_id id = root_id;
  std::uint64_t generation = 0;
  std::shared_ptr<const key_parts> path;  // only for a quick open
};

// A value as the store holds it, and the tree that keeps it alive.
struct value_view {
  std::shared_ptr<const key_tree> tree;
  const stored_value* value = nullptr;
};

// Every function returns ERROR_SUCCESS or the error of the failure, as
// hostwin/registry.h lists them. Paths are normalised (no empty components).

// The key `parts` names below `base`, or ERROR_FILE_NOT_FOUND
// (ERROR_KEY_DELETED when `base` is gone).
LONG find_key(key_id base, const key_parts& parts, key_id& out);
// The key `parts` names below the root, for a read: found in the tree this
// process read last when it is there, else in the store as it is now.
LONG open_key(key_parts parts, key_ref& out);
// The key a reference names in the store as it is now.
LONG settle(const key_ref& ref, key_id& out);
// Creates the key and every missing key on its way; `created` tells whether
// the last one was new. ERROR_INVALID_PARAMETER when it would lie deeper
// than max_depth.
LONG create_key(key_id base, const key_parts& parts, key_id& out, bool& created);
// The value, or ERROR_FILE_NOT_FOUND (ERROR_KEY_DELETED when the key is gone).
LONG read_value(const key_ref& key, const std::u16string& name, value_view& out);
// The values of one key named `names`, from one look at the store: each
// found one in `out` (sized as `names`), null where the key has none.
// ERROR_KEY_DELETED when the key is gone.
LONG read_values(const key_ref& key, const std::vector<std::u16string>& names, std::shared_ptr<const key_tree>& tree,
                 std::vector<const stored_value*>& out);
// ERROR_INVALID_PARAMETER for more bytes than a value may hold.
LONG write_value(key_id key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size);
// Removes the value, or ERROR_FILE_NOT_FOUND (ERROR_KEY_DELETED when the key is gone).
LONG delete_value(key_id key, const std::u16string& name);
// Removes every value and subkey of the key, and the key itself unless
// `keep_key` (the root is always kept).
LONG delete_tree(key_id key, bool keep_key);

// Replaces the whole store by `tree` in one commit, as every write is made
// (the writers' turn, the same checks, owner and mode). The keys get ids no
// key of the store had, so that a handle open on an old key names no new
// one; the root stays the root. ERROR_INVALID_PARAMETER for a tree no store
// can hold (a name a path cannot spell, one name twice, a key deeper than
// max_depth, a value larger than max_value_size, a child that is missing or
// met twice); the store is then left as it was.
LONG replace_tree(key_tree tree);

// A key's subkeys (names as created) and values, each in the order of their
// folded names; made once per key and tree, for an enumeration that asks for
// one entry at a time.
struct key_listing {
  std::vector<std::u16string> subkeys;
  std::vector<named_value> values;
};
LONG list_key(const key_ref& key, std::shared_ptr<const key_listing>& out);
// How many listings this process has made (tests).
std::size_t listings_made();

// Whether this process may write the store.
LONG check_writable();

// The case a key path or value name was created with (tests).
std::optional<std::u16string> stored_key_path(const key_parts& parts);
std::optional<std::u16string> stored_value_name(const key_parts& parts, const std::u16string& name);

// Forgets the store; the next call reads the one MODELINFO_REGISTRY names then.
void reopen();
void set_refuse_writes(bool refuse);

}  // namespace hostwin::registry
