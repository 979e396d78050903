// Stores of release 0.1.0: a SQLite database marked with the store's
// application id, in either of its two layouts (keys as rows of their whole
// path, or as rows of their own name under their parent). They are read
// whole into a key tree, never written.
#pragma once

#include <string>
#include <string_view>

#include "registry_format.h"

namespace hostwin::registry {

// The name beside the store under which an imported 0.1.0 store is kept.
constexpr const char* kept_sqlite_suffix = ".0.1.0.sqlite";

// Whether the bytes begin as any SQLite database does.
bool has_sqlite_magic(std::string_view bytes);

// Reads the 0.1.0 store open as `main_file` (opened at `path`), with its log
// and journal as they stand, from a private copy, so that a process that may
// only read the file reads it all and the file is never changed. ERROR_BADDB
// for a database that is not a store of ours, ERROR_ACCESS_DENIED when a file
// of it may not be read, store_replaced when `path` names another file by the
// time it was copied (an importer replaced it: read the path again).
LONG read_sqlite_store(const std::string& path, int main_file, key_tree& out);

// Keeps the 0.1.0 store at `path` (and its log and journal) under a name of
// its own beside it: `path` + kept_sqlite_suffix, or with a number after it
// when that name is taken. Then the files at `path` may be replaced.
LONG keep_sqlite_store(const std::string& path, std::string& kept);

// Removes the side files (log, index, journal) of the 0.1.0 store that was
// at `path`, once another file has replaced it.
void remove_sqlite_side_files(const std::string& path);

}  // namespace hostwin::registry
