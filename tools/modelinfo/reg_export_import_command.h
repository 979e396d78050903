// modelinfo reg export / reg import: keys of HKEY_LOCAL_MACHINE to and from a
// file in the text format of Windows' own reg export, the way to back the
// store up and to restore it.
#pragma once

#include <CLI/CLI.hpp>

namespace modelinfo::tool {

// Adds "export" and "import" to the "reg" command.
void add_reg_export_import_commands(CLI::App& reg, int& status);

}  // namespace modelinfo::tool
