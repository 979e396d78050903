// modelinfo identify: the system configuration name and serial number the
// library works out for this computer (and stores, when it had to work them
// out).
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "board_override.h"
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
namespace {

std::string name_of(std::int32_t id) { return identity_value_of(id).name; }

// Why the store refuses writes, when the environment says.
std::string readonly_note() {
#if defined(_WIN32)
  return "";
#else
  const char* readonly = std::getenv("MODELINFO_REGISTRY_READONLY");  // NOLINT(concurrency-mt-unsafe): read only
  return readonly != nullptr && std::string(readonly) == "1" ? " (MODELINFO_REGISTRY_READONLY=1)" : "";
#endif
}

}  // namespace

void add_identify_command(CLI::App& app, int& status) {
  static bool json_output = false;
  static bool refresh = false;
  CLI::App* command = app.add_subcommand("identify", "system configuration name and serial number of this computer");
  add_board_option(*command);
  command->add_flag("--json", json_output, "one JSON object: systemConfiguration, serialNumber");
  const std::string configuration = name_of(MODELINFO_SYSTEM_CONFIGURATION);
  const std::string serial = name_of(MODELINFO_SERIAL_NUMBER);
  command->add_flag("--refresh", refresh,
                    "remove the stored " + configuration + " and " + serial +
                        " first, so that the\nidentification works the identity out anew (" +
                        name_of(MODELINFO_MODEL_NAME) +
                        " is kept); when WMI gives\nnothing to identify from, the stored identity is kept and the "
                        "exit code is 1");
  command->footer("Identifies this computer as the library does: from the identity store when it holds both\n"
                  "values, else through WMI, storing what it found (the library's line of its " +
                  serial + "\nwrite goes to standard error).\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 identified; 1 nothing to identify from (both texts empty; the source and why\n"
                              "on standard error), the store cannot be read (its path and the reason), the\n"
                              "stored identity could not be removed, or an exception (kind and id)."));
  command->callback(store_command_callback("identify", status, [&status] {
    status = report_exceptions(json_output, "", [&] {
      // A store that cannot be read is not taken for an empty one: the
      // identification would identify anew and store over it.
      if (std::optional<failure> unreadable = unreadable_identity_store())
        return report_failure(*unreadable, json_output, "identify");
      if (refresh) {
        // Decided first: the stored identity goes only when a new one will be found.
        identity_inputs inputs = read_this_computer();
        inputs.stored_configuration.reset();
        inputs.stored_serial.reset();
        // An empty name is no identity either: the library would store nothing.
        if (decide_identity(inputs).name.empty()) {
          bool stored = read_identity_value(MODELINFO_SYSTEM_CONFIGURATION) ||
                        read_identity_value(MODELINFO_SERIAL_NUMBER);
          return report_failure({"nothing-to-identify", std::nullopt, std::nullopt, describe_board_source().file,
                                 nothing_to_identify_from(inputs) +
                                     (stored ? "; the stored identity is kept" : "; nothing is stored")},
                                json_output, "identify");
        }
        for (std::int32_t id : {MODELINFO_SYSTEM_CONFIGURATION, MODELINFO_SERIAL_NUMBER}) {
          std::string error;
          if (!delete_identity_value(identity_value_of(id), error))
            return report_failure({"cannot-write-store", std::nullopt, std::nullopt, store_location(), error},
                                  json_output, "identify");
        }
      }
      char name[MODELINFO_NAME_SIZE] = {};  // the most GetModelInfo writes into each
      char serial[MODELINFO_SERIAL_SIZE] = {};
      with_library_output_on_stderr([&] { GetModelInfo(name, serial); });
      // No identity: said as a failure, without empty identity lines.
      if (name[0] == '\0')
        return report_failure({"nothing-to-identify", std::nullopt, std::nullopt, describe_board_source().file,
                               nothing_to_identify_from(read_this_computer())},
                              json_output, "identify");
      if (json_output)
        std::cout << json_line({{"systemConfiguration", name}, {"serialNumber", serial}}) << "\n";
      else
        std::cout << "system configuration: " << shown_text(name) << "\nserial number: " << shown_text(serial) << "\n";
      // Read back: a store that refused the writes leaves the next call to identify anew.
      std::optional<std::string> stored_name = read_identity_value(MODELINFO_SYSTEM_CONFIGURATION);
      std::optional<std::string> stored_serial = read_identity_value(MODELINFO_SERIAL_NUMBER);
      if (stored_name != std::string(name) || stored_serial != std::string(serial))
        std::cerr << "modelinfo identify: warning: the identity was not stored in " << store_location()
                  << readonly_note() << ": every call identifies anew\n";
      return int{exit_done};
    });
  }));
}

}  // namespace modelinfo::tool
