// modelinfo: the library's exports from the command line, for field
// technicians and for tests that run the library as a user would.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board_override.h"
#include "errors.h"
#include "help_formatter.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "modelinfo_version.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

std::string help_footer(unsigned environment, const std::string& exit_codes) {
  std::string text = "Exit codes: " + exit_codes + "\n\nEnvironment: ";
  if (environment == 0) return text + "none read.\n";
#if defined(_WIN32)
  return text + "none read; the registry and WMI are this system's.\n";
#else
  if (environment & reads_registry)
    text += "\n  MODELINFO_REGISTRY           the identity store's file (default /var/lib/modelinfo/registry; set "
            "but empty is refused)"
            "\n  MODELINFO_REGISTRY_READONLY  1: the store refuses writes";
  if (environment & reads_wmi)
    text += "\n  MODELINFO_WMI_REPOSITORY     a WMI repository file to answer from (default: this machine's SMBIOS)"
            "\n  MODELINFO_SMBIOS             a saved DMI table (dmidecode --dump-bin) read as this machine's SMBIOS";
  return text + "\n";
#endif
}

std::function<void()> store_command_callback(const std::string& command, int& status, std::function<void()> body) {
  return [command, &status, body = std::move(body)] {
    if (!registry_setting_usable(command)) {
      status = exit_usage;
      return;
    }
    body();
  };
}

}  // namespace modelinfo::tool

namespace {

// Edits (insertions, removals, changes) from one word to the other.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A first word that names no command: what to say, naming it and the nearest command.
std::optional<std::string> unknown_command(const CLI::App& app, const std::vector<std::string>& words) {
  if (words.empty() || words[0].empty() || words[0][0] == '-') return std::nullopt;
  std::string nearest;
  std::size_t best = SIZE_MAX;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == words[0]) return std::nullopt;
    std::size_t distance = edit_distance(words[0], command->get_name());
    if (distance < best) {
      best = distance;
      nearest = command->get_name();
    }
  }
  std::string message = "unknown command '" + words[0] + "'";
  if (!nearest.empty()) message += "; the nearest command is '" + nearest + "'";
  return message;
}

int run(int argc, char** argv) {
  using namespace modelinfo::tool;
  CLI::App app("The library's exports from the command line: identify this computer, read its settings,\n"
               "check a configuration, explain or capture an identity.",
               "modelinfo");
  app.formatter(make_help_formatter());  // inherited by every command
  app.require_subcommand(1);
  // A path like /tmp/x is a file, not an option, on every build (inherited by the commands).
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("modelinfo ") + MODELINFO_VERSION_STRING);
  app.footer("Results go to standard output; errors, and the lines the library itself prints during a\n"
             "call, go to standard error.\n" +
             help_footer(reads_registry | reads_wmi,
                         "0 done; 1 the operation failed (or check found something); 2 bad usage;\n"
                         "3 get-int found no integer setting for this computer.") +
             "'modelinfo help COMMAND' or 'modelinfo COMMAND --help' tells more of each command.");

  int status = exit_done;
  add_identify_command(app, status);
  add_get_int_command(app, status);
  add_read_json_command(app, status);
  add_check_command(app, status);
  add_explain_command(app, status);
  add_capture_command(app, status);
  add_wmi_command(app, status);
  add_reg_command(app, status);
  add_identity_command(app, status);
  add_setting_keys_command(app, status);
  add_json_pointers_command(app, status);

  std::vector<std::string> words(argv + 1, argv + argc);
  if (!words.empty() && words[0] == "help") {  // help [COMMAND]
    words.erase(words.begin());
    words.push_back("--help");
  }
  // A script that asked for JSON learns of a usage error in JSON too (known
  // before the parse, which consumes the words).
  bool wants_json = std::find(words.begin(), words.end(), "--json") != words.end();
  if (std::optional<std::string> unknown = unknown_command(app, words)) {
    std::cerr << "modelinfo: " << modelinfo::tool::shown_text(*unknown)
              << "\nRun 'modelinfo --help' for the commands.\n";
    if (wants_json) std::cout << failure_json({"usage", std::nullopt, std::nullopt, "", *unknown}) << "\n";
    return exit_usage;
  }
  // --board is taken before any library call, the library reading its settings then.
  std::optional<board_override> board;
  std::optional<tool_error> board_problem;
  try {
    board.emplace(words);
  } catch (const tool_error& error) {
    board_problem = error;
  }
  if (board_problem) {
    const tool_error& error = *board_problem;
    std::cerr << "modelinfo " << words[0] << ": --board: " << shown_text(error.what()) << "\n";
    if (wants_json)
      std::cout << failure_json({error.kind(), std::nullopt, std::nullopt, error.file(),
                                 std::string("--board: ") + error.what()})
                << "\n";
    return error.kind() == "usage" ? int{exit_usage} : int{exit_failed};
  }
  std::reverse(words.begin(), words.end());  // CLI11 takes the words last first
  try {
    app.parse(words);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    if (wants_json) std::cout << failure_json({"usage", std::nullopt, std::nullopt, "", error.what()}) << "\n";
    return exit_usage;
  }
  // A command's own usage errors are said on standard error; a JSON reader
  // still gets one object.
  if (status == exit_usage && wants_json)
    std::cout << failure_json({"usage", std::nullopt, std::nullopt, "",
                               last_usage_error().value_or("bad usage: standard error says why")})
              << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // What no command reports itself (a fault setting up the command line, or
  // in the tool's own code) is reported as an export's exception is, rather
  // than left to std::terminate.
  try {
    return run(argc, argv);
  } catch (...) {
    std::cerr << "modelinfo: " << modelinfo::tool::current_exception_text() << "\n";
    return modelinfo::tool::exit_failed;
  }
}
