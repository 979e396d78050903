// modelinfo reg list: a key's subkeys and values, so that no other program
// is needed to look inside the store.
#pragma once

#include <CLI/CLI.hpp>

namespace modelinfo::tool {

// Adds "list" to the "reg" command.
void add_reg_list_command(CLI::App& reg, int& status);

}  // namespace modelinfo::tool
