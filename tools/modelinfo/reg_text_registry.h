// Keys of HKEY_LOCAL_MACHINE between the registry and the text format of
// reg_text_format.h, through the registry's own functions, so that the same
// code reads the host's store and Windows' registry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/platform.h"
#include "reg_text_format.h"

namespace modelinfo::tool {

// A key path as a command line gives it, without empty components (a
// backslash at either end, or two together, name nothing).
std::u16string without_empty_names(const std::u16string& path);

// The key `path` (without empty components) names below HKEY_LOCAL_MACHINE
// (empty: all of it) and every key below it, each key before its subkeys,
// subkeys and values in the order the registry lists them, as reg export
// writes them; the key's path as given. ERROR_SUCCESS or the first
// failure (ERROR_FILE_NOT_FOUND for a missing key), with the path of the key
// that failed in `failed_at`.
LONG read_registry_keys(const std::u16string& path, std::vector<reg_text_key>& out, std::u16string& failed_at);

// Creates each key and sets each of its values, over what is there (as
// Windows' reg import does); `written` counts the keys done before a failure.
LONG write_registry_keys(const std::vector<reg_text_key>& keys, std::size_t& written);

}  // namespace modelinfo::tool
