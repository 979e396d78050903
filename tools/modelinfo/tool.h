// The tool's commands. Each adds its subcommand to the command line and, when
// it runs, sets the process's exit code.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace modelinfo::tool {

enum exit_code : int {
  exit_done = 0,
  exit_failed = 1,      // the operation failed, or found what it looks for (check)
  exit_usage = 2,       // bad usage
  exit_no_setting = 3,  // get-int: the configuration holds no integer setting for this computer
};

// What a command's --help says about the environment it reads, and the exit codes.
enum environment_use : unsigned {
  reads_registry = 1,
  reads_wmi = 2,
};
std::string help_footer(unsigned environment, const std::string& exit_codes);

// The callback of a command that reads the identity store: `body` runs only
// when the store is named usably (on the host, MODELINFO_REGISTRY set but
// empty is refused with why, exit 2), so no command runs on a store it
// did not mean.
std::function<void()> store_command_callback(const std::string& command, int& status, std::function<void()> body);

void add_identify_command(CLI::App& app, int& status);
void add_get_int_command(CLI::App& app, int& status);
void add_read_json_command(CLI::App& app, int& status);
void add_setting_keys_command(CLI::App& app, int& status);
void add_json_pointers_command(CLI::App& app, int& status);
void add_wmi_command(CLI::App& app, int& status);
void add_reg_command(CLI::App& app, int& status);
void add_identity_command(CLI::App& app, int& status);
void add_check_command(CLI::App& app, int& status);
void add_explain_command(CLI::App& app, int& status);
void add_capture_command(CLI::App& app, int& status);

}  // namespace modelinfo::tool
