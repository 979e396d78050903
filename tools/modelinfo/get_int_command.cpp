// modelinfo get-int: the integer setting a configuration holds for this
// computer, as GetIntJson returns it, and why there is none when it fails.
#include <iostream>
#include <optional>
#include <string>

#include "board_override.h"
#include "config_lookup.h"
#include "errors.h"
#include "identity_inputs.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "library_output.h"
#include "modelinfo.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

void add_get_int_command(CLI::App& app, int& status) {
  static std::string key;
  static std::string file;
  CLI::App* command = app.add_subcommand("get-int", "the integer setting for this computer");
  add_board_option(*command);
  command->add_option("KEY", key, "the setting key")->required();
  command->add_option("CONFIG.json", file, "the configuration file")->required();
  command->footer("Prints the integer that CONFIG.json holds for this computer's system configuration name,\n"
                  "serial number and KEY, as GetIntJson returns it. When there is none, standard error names\n"
                  "the file, the identity and the first member that is missing or of the wrong kind, then\n"
                  "the library's exception.\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 found; 1 the file cannot be opened or parsed (FILE:LINE:COLUMN of a parse\n"
                              "error before the library's text), or another exception;\n"
                              "3 no integer setting for this computer (a missing member or one of the wrong kind)."));
  command->callback(store_command_callback("get-int", status, [&status] {
    status = report_exceptions(false, file, [&] {
      // GetIntJson takes a store it cannot read for an empty one and
      // identifies anew: its answer stands, with a word of why it may differ.
      if (std::optional<failure> unreadable = unreadable_identity_store())
        std::cerr << "modelinfo get-int: warning: " << unreadable->message
                  << ": the identity is worked out anew from WMI\n";
      try {
        int value = with_library_output_on_stderr([&] { return GetIntJson(key.c_str(), file); });
        std::cout << value << "\n";
        // The library looks an empty identity up as it is: its answer stands,
        // said to be the entry for computers it cannot identify.
        char name[MODELINFO_NAME_SIZE] = {};
        char serial[MODELINFO_SERIAL_SIZE] = {};
        with_library_output_on_stderr([&] { GetModelInfo(name, serial); });
        if (name[0] == '\0')
          std::cerr << "modelinfo get-int: warning: this computer is not identified ("
                    << nothing_to_identify_from(read_this_computer()) << "): the value is that of the entry "
                    << json_pointer({name, serial}) << ", for computers the library cannot identify\n";
        return exit_done;
      } catch (const nlohmann::detail::type_error&) {
        std::string library_text = current_exception_text();
        lookup_failure failure = explain_lookup_failure(file, key);
        std::cerr << "modelinfo get-int: " << shown_text(failure.message) << "\n";
        // The library's exception says no more when the file cannot be opened (it looked into -1).
        if (!failure.file_unreadable) std::cerr << "modelinfo: " << library_text << "\n";
        return failure.file_unreadable ? exit_failed : exit_no_setting;
      }
    });
  }));
}

}  // namespace modelinfo::tool
