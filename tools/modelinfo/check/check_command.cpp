// modelinfo check: what in a configuration file no lookup can use, or uses
// otherwise than its writer meant, before the file ships; with --boards, the
// fleet check. The command line only: check/lint.h and check/fleet_check.h
// do the work.
#include <optional>
#include <string>
#include <vector>

#include "board_identity.h"
#include "check/fleet_check.h"
#include "check/lint.h"
#include "errors.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

// Declares the options and leaves the work to the callback, which CLI11 runs once the command line
// is parsed. The callback writes the exit code through status, so the caller's variable must
// outlive parsing.
void add_check_command(CLI::App& app, int& status) {
  // Static because CLI11 keeps references to these fields and fills them after this function has
  // returned; locals would be gone by then. The same holds for required_lists and code_page below.
  static lint_request request;
  static fleet_request fleet;
  CLI::App* command =
      app.add_subcommand("check",
                         "what in a configuration file no lookup can use as meant; with --boards, a fleet against it");
  command->add_option("CONFIG.json", request.file, "the configuration file")->required()->type_name("FILE");
  CLI::Option* board_option = command
                                  ->add_option("--board", request.board,
                                               "also check that the identity of this board (a WMI repository file,\n"
                                               "with nothing stored) has an entry")
                                  ->type_name("FILE");
  // The three ways to name a board exclude one another: --board, --this-computer and --boards.
  // CLI11 applies an exclusion in both directions, so stating it on the later option is enough,
  // and the callback need not handle a mixture.
  CLI::Option* this_option =
      command
          ->add_flag("--this-computer", request.this_computer, "also check that this computer's identity has an entry")
          ->excludes(board_option);
  CLI::Option* boards_option =
      command
          ->add_option("--boards", fleet.boards,
                       "the fleet check: identify every board of these folders and files (WMI repositories,\n"
                       "capture files, dmidecode --dump-bin files), with nothing stored, and show one row\n"
                       "per board: its identity and the entry it selects or that none does")
          ->type_name("DIR|FILE ...")
          ->excludes(board_option)
          ->excludes(this_option);
  // Split here rather than by CLI11, which would drop an empty KEY unsaid.
  static std::vector<std::string> required_lists;
  // Collected as raw text and split in the callback. The option may bring several lists, and their
  // keys are joined in the order given into fleet.required.
  command->add_option("--require", required_lists, "with --boards: settings each board's entry must give as an integer")
      ->type_name("KEY[,KEY...]")
      ->needs(boards_option);
  static unsigned code_page = 0;
  // Not tied to --boards, unlike the options around it: the callback hands the code page to both
  // requests, so the single-file check receives it too.
  command
      ->add_option("--codepage", code_page,
                   "the ANSI code page of the boards' computers (" + decidable_code_page_list() +
                       "): a board whose\n"
                       "text goes beyond ASCII is decided as such a Windows computer decides it; without it,\n"
                       "such a board depends on the code page, which fails the run")
      ->type_name("N");
  // needs() makes CLI11 refuse the flag when --boards is absent, so a fleet setting cannot be
  // given and then silently ignored by the single-file check. --require, --strict and --unused are
  // bound the same way.
  command->add_flag("--failures-only", fleet.failures_only, "with --boards: show only the boards that do not pass")
      ->needs(boards_option);
  command->add_flag("--strict", fleet.strict, "with --boards: a warning fails the run as a failing board does")
      ->needs(boards_option);
  command
      ->add_flag("--unused", fleet.unused,
                 "with --boards: also list the entries (system configuration and serial number) no\n"
                 "board reaches (a board that depends on the code page reaches each of its candidates)")
      ->needs(boards_option);
  // Stored in the lint request alone, like the file name; the callback copies both into the fleet
  // request before a fleet run.
  command->add_flag("--json", request.json_output,
                    "one JSON object: file, findings (kind, pointer, line, column, message, value, "
                    "deliberate), identity (source, systemConfiguration, serialNumber, hasEntry; null without "
                    "--board or --this-computer), clean. With --boards: file, required, codePage, boards (board, "
                    "kind, status, reason, message, error, source, systemConfiguration, serialNumber, "
                    "systemConfigurationHex, serialNumberHex, entry, settings, missing (key, reason), candidates "
                    "(codePage, unknown and the five identity members; null when decided), warnings, duplicateOf, "
                    "passes), counts (boards, pass, fail, depends, warnings), reasons, passed, failed, passes, "
                    "failsOnWarnings, namedAgain, duplicates (board, sameAs), unused (null without --unused). "
                    "A member with nothing to hold is null. A file that cannot be read or does not parse as JSON is "
                    "one {\"error\": ...} object instead, with or without --boards");
  command->footer("Reads CONFIG.json as ReadJson does and reports, by JSON pointer with line and column:\n"
                  "members named twice (the first holds); system configuration names over 20 bytes and serial\n"
                  "numbers over 2, which no identity matches; configuration and serial members that are no\n"
                  "objects; settings that are null, strings, arrays or objects (get-int raises 302); numbers\n"
                  "outside 32 bits or with a fraction, with the value get-int gives; text after a 0x1A byte,\n"
                  "which the library never reads. Lines and columns count from 1, columns in characters\n"
                  "(as editors show them; a byte order mark is not counted). Top-level members whose name\n"
                  "starts with '_' are notes. A finding the file means to keep is listed in its\n"
                  "\"_deliberate\" member, {\"POINTER\": \"why\"}: it is shown but does not count.\n"
                  "With --boards, CONFIG.json is read and indexed once and every board identified against\n"
                  "it, as the library identifies the board's computer with nothing stored: a board fails\n"
                  "when it is not identified, when no entry matches its identity, or when its entry lacks\n"
                  "a --require setting or cannot give it as an integer; a board whose text goes beyond\n"
                  "ASCII depends on the computer's code page (--codepage). Every entry of a folder is a\n"
                  "row (a subfolder, a FIFO or a dangling link fails); an empty folder fails.\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 clean (every board passes); 1 a finding, a failing board, a board that\n"
                              "depends on the code page, nothing to check (or the file cannot be read or\n"
                              "parsed);\n"
                              "2 bad usage. The environment counts only with --this-computer."));
  // Usage problems are settled first, each returning before the configuration file is read. The
  // statics need no capture; command is captured as a pointer, to ask later whether an option was
  // given.
  command->callback([&status, command] {
    // The registry setting matters just for --this-computer, so a bad one does not stop a check
    // that never consults this computer's identity.
    if (request.this_computer && !registry_setting_usable("check")) {
      status = exit_usage;
      return;
    }
    for (const std::string& list : required_lists) {
      std::size_t start = 0;
      // Takes one key per turn. "A,B" gives "A" from position 0, then "B" from position 2, where
      // no further comma ends the loop. "A,,B" gives an empty second key and is refused. "A," is
      // refused too: start then equals the length, where substr returns an empty string rather
      // than throwing.
      while (true) {
        std::size_t comma = list.find(',', start);
        std::string key = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (key.empty()) {
          status = usage_error("check", "--require " + quoted_bytes(list) +
                                            " names an empty setting key (KEY[,KEY...], no KEY empty)");
          return;
        }
        fleet.required.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    // Asks whether the option was given instead of testing the number, since code_page starts at 0
    // and a typed 0 would look the same. A typed 0 thus goes through code_page_problem like any
    // other number, and without the option both requests keep their code page unset.
    if (command->count("--codepage") > 0) {
      if (std::optional<std::string> problem = code_page_problem(code_page)) {
        status = usage_error("check", "--codepage " + std::to_string(code_page) + ": " + *problem);
        return;
      }
      request.code_page = code_page;
      fleet.code_page = code_page;
    }
    // Whatever either check returns becomes the exit code. The JSON flag and file name go along so
    // that an exception can be reported in the form the user asked for.
    status = report_exceptions(request.json_output, request.file, [&] {
      // A non-empty board list is what selects the fleet check; otherwise the single-file check
      // runs, with or without a board.
      if (!fleet.boards.empty()) {
        fleet.file = request.file;
        fleet.json_output = request.json_output;
        return run_fleet_check(fleet);
      }
      return run_lint(request);
    });
  });
}

}  // namespace modelinfo::tool
