// The tool's commands: each takes the words after its name and returns the
// process's exit code (0 done, 1 the library reported a failure, 2 an error or
// bad usage).
#pragma once

#include <string>
#include <vector>

namespace modelinfo::tool {

using arguments = std::vector<std::string>;

struct command {
  const char* name;
  const char* usage;    // the words after the name
  const char* summary;  // one line for the command list
  const char* help;     // what --help prints after the usage line
  int (*run)(const arguments& args);
};

int identify_command(const arguments& args);
int get_int_command(const arguments& args);
int read_json_command(const arguments& args);
int wmi_command(const arguments& args);
int reg_command(const arguments& args);
int identity_command(const arguments& args);

// Shared by the commands: whether `args` asks for help, and the usage error.
bool wants_help(const arguments& args);
int usage_error(const command& which, const std::string& problem);
const command& find_command(const char* name);

}  // namespace modelinfo::tool
