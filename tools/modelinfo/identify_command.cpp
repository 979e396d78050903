// modelinfo identify: the system configuration name and serial number the
// library works out for this computer (and stores, when it had to work them
// out). modelinfo get-int: the integer setting a configuration holds for it.
#include <iostream>
#include <string>

#include "config_lookup.h"
#include "errors.h"
#include "identity_values.h"
#include "library_output.h"
#include "modelinfo.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

void add_identify_command(CLI::App& app, int& status) {
  static bool json_output = false;
  static bool refresh = false;
  CLI::App* command = app.add_subcommand("identify", "system configuration name and serial number of this computer");
  command->add_flag("--json", json_output, "one JSON object: systemConfiguration, serialNumber");
  command->add_flag("--refresh", refresh,
                    "remove the stored SystemConfiguration and SerialNumber first, so that the\n"
                    "identification works the identity out anew (ModelName is kept)");
  command->footer("Identifies this computer as the library does: from the identity store when it holds both\n"
                  "values, else through WMI, storing what it found (the library's line of its SerialNumber\n"
                  "write goes to standard error).\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 identified; 1 nothing to identify from (both texts empty), the stored\n"
                              "identity could not be removed, or an exception (kind and id on standard error)."));
  command->callback([&status] {
    if (refresh) {
      for (const char* name : {"SystemConfiguration", "SerialNumber"}) {
        std::string error;
        if (!delete_identity_value(*find_identity_value(name), error)) {
          std::cerr << "modelinfo identify: " << error << "\n";
          status = exit_failed;
          return;
        }
      }
    }
    status = report_exceptions([&] {
      char name[21] = {};  // the most GetModelInfo writes into each
      char serial[3] = {};
      with_library_output_on_stderr([&] { GetModelInfo(name, serial); });
      if (json_output)
        std::cout << json_line({{"systemConfiguration", name}, {"serialNumber", serial}}) << "\n";
      else
        std::cout << "system configuration: " << name << "\nserial number: " << serial << "\n";
      return name[0] == '\0' ? exit_failed : exit_done;
    });
  });
}

void add_get_int_command(CLI::App& app, int& status) {
  static std::string key;
  static std::string file;
  CLI::App* command = app.add_subcommand("get-int", "the integer setting for this computer");
  command->add_option("KEY", key, "the setting key")->required();
  command->add_option("CONFIG.json", file, "the configuration file")->required();
  command->footer("Prints the integer that CONFIG.json holds for this computer's system configuration name,\n"
                  "serial number and KEY, as GetIntJson returns it. When there is none, standard error names\n"
                  "the file, the identity and the first member that is missing or of the wrong kind, then\n"
                  "the library's exception.\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 found; 1 the file cannot be opened or parsed, or another exception;\n"
                              "3 no integer setting for this computer (a missing member or one of the wrong kind)."));
  command->callback([&status] {
    status = report_exceptions([&] {
      try {
        int value = with_library_output_on_stderr([&] { return GetIntJson(key.c_str(), file); });
        std::cout << value << "\n";
        return exit_done;
      } catch (const nlohmann::detail::type_error&) {
        std::string library_text = current_exception_text();
        lookup_failure failure = explain_lookup_failure(file, key);
        std::cerr << "modelinfo get-int: " << failure.message << "\nmodelinfo: " << library_text << "\n";
        return failure.file_unreadable ? exit_failed : exit_no_setting;
      }
    });
  });
}

}  // namespace modelinfo::tool
