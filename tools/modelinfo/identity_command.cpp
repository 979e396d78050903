// modelinfo identity: the identity store's values as the library's readers
// give them, and identity clear, which removes them (no export does; through
// the library's internal removal).
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

void add_identity_command(CLI::App& app, int& status) {
  static bool json_output = false;
  static std::string cleared;
  CLI::App* command =
      app.add_subcommand("identity", "the " + identity_value_count() + " values of the identity store, as stored");
  command->add_flag("--json", json_output,
                    "one JSON object: " + identity_value_list(&identity_value_kind::json_key, ", ") +
                        " (null when missing)");
  command->footer("Prints " + identity_value_list(&identity_value_kind::name, " and ") +
                  " of HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA as\n" +
                  "the library's identity readers give them, or that each is missing.\n" +
                  help_footer(reads_registry, "0 read; 1 the store cannot be read (its path and the reason on\n"
                                              "standard error); 2 bad usage."));
  CLI::App* clear = command->add_subcommand("clear", "remove the stored identity: all " + identity_value_count() +
                                                         " values, or VALUE");
  clear->add_option("VALUE", cleared, identity_value_list(&identity_value_kind::name, " or "));
  clear->footer("Removes the values from HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA, so that the next identification\n"
                "works the identity out anew (after a board was replaced, for example). A value that is not\n"
                "there counts as removed.\n" +
                help_footer(reads_registry, "0 removed; 1 the registry refused; 2 bad usage (an unknown VALUE)."));
  clear->callback(store_command_callback("identity", status, [&status] {
    std::vector<const identity_value_kind*> chosen;
    if (cleared.empty()) {
      for (const identity_value_kind& value : identity_values) chosen.push_back(&value);
    } else if (const identity_value_kind* value = find_identity_value(cleared)) {
      chosen.push_back(value);
    } else {
      status = usage_error("identity clear", "unknown value '" + cleared + "' (" +
                                                 identity_value_list(&identity_value_kind::name, " or ") + ")");
      return;
    }
    for (const identity_value_kind* value : chosen) {
      std::string error;
      if (!delete_identity_value(*value, error)) {
        std::cerr << "modelinfo identity clear: " << error << "\n";
        status = exit_failed;
        return;
      }
    }
    status = exit_done;
  }));
  // After identity clear, whose own callback has run, there is nothing more to do.
  std::function<void()> show = store_command_callback("identity", status, [&status] {
    constexpr int capacity = 256;  // wide characters read of each value
    nlohmann::json document = nlohmann::json::object();
    std::string lines;
    for (const identity_value_kind& each : identity_values) {
      stored_value read = read_stored_value(each, capacity);
      if (read.status == stored_value::state::unreadable) {
        // Nothing is shown as missing that may be stored.
        status = report_failure({"cannot-read-store", read.code, std::nullopt, store_location(),
                                 unreadable_store_message(read)},
                                json_output, "identity");
        return;
      }
      bool present = read.status == stored_value::state::present;
      document[each.json_key] = present ? nlohmann::json(*read.text) : nlohmann::json(nullptr);
      std::string state = read.status == stored_value::state::too_long
                              ? "longer than " + std::to_string(capacity) + " characters"
                              : "missing";
      lines += std::string(each.name) + ": " + (present ? shown_text(*read.text) : "(" + state + ")") + "\n";
    }
    if (std::optional<std::string> note = old_store_note())
      std::cerr << "modelinfo identity: " << shown_text(*note) << "\n";
    std::cout << (json_output ? json_line(document) + "\n" : lines);
    status = exit_done;
  });
  command->callback([clear, show] {
    if (!clear->parsed()) show();
  });
}

}  // namespace modelinfo::tool
