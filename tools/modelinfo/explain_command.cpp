// modelinfo explain: why this computer gets its identity. The decision comes
// from the same code GetModelInfo decides with; without --dry-run the
// identification then runs for real and the store is read back.
#include <algorithm>
#include <cstdint>
#include <cstring>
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

using json = nlohmann::json;

// A missing value becomes null, while one that is there but empty stays an empty string.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::string shown(const std::optional<std::string>& text) { return text ? quoted_bytes(*text) : "(missing)"; }

// The stored values among the identification's inputs, in the order it takes
// them; their names and JSON keys are the library's table's.
struct stored_input {
  // Each row ties a value's id to the member of identity_inputs that holds its text, so the text
  // output and the JSON output run over one table and cannot differ in which values they show or
  // in what order.
  std::int32_t id;
  std::optional<std::string> identity_inputs::*text;
};
constexpr stored_input stored_inputs[] = {
    {MODELINFO_SYSTEM_CONFIGURATION, &identity_inputs::stored_configuration},
    {MODELINFO_SERIAL_NUMBER, &identity_inputs::stored_serial},
    {MODELINFO_MODEL_NAME, &identity_inputs::stored_model_name},
};

const char* name_of(std::int32_t id) { return identity_value_of(id).name; }
const char* json_key_of(std::int32_t id) { return identity_value_of(id).json_key; }

// What the identification writes for the decision, as the values will read.
json written_values(const identity_decision& decision) {
  // Null tells a script that nothing is written, as opposed to empty values being written. The
  // keys are those used for the stored values, so the two objects can be compared member by
  // member.
  if (!decision.stores) return nullptr;
  return {{json_key_of(MODELINFO_SYSTEM_CONFIGURATION), decision.name},
          {json_key_of(MODELINFO_SERIAL_NUMBER), decision.serial}};
}

// Reads the store at the time of the call, which is why the callback calls it after the
// identification has run. Each value is read with the capacity the identification has for it, and
// a capacity of 0 marks a value the identification does not read.
json stored_now() {
  json values = json::object();
  for (const identity_value_kind& value : identity_values)
    if (value.identification_capacity != 0)  // read by the identification
      values[value.json_key] = optional_text(read_identity_value(value, value.identification_capacity));
  return values;
}

// Why the identification ignores each stored value it ignores, by JSON key.
json ignored_values() {
  // Stays an empty object when nothing is ignored. Only a value that is too long gets a reason;
  // one that is simply absent is not listed and shows as missing.
  json ignored = json::object();
  for (const identity_value_kind& value : identity_values) {
    if (value.identification_capacity == 0) continue;  // not read by the identification
    stored_value read = read_stored_value(value, value.identification_capacity);
    if (read.status == stored_value::state::too_long)
      ignored[value.json_key] = too_long_reason(read, value.identification_capacity);
  }
  return ignored;
}

// A text that was read wins. Otherwise the reason is shown if there is one, and "(missing)" if
// not. The contains test must come before the subscript, because reading an absent key of a const
// JSON object is not allowed.
std::string shown_stored(const std::optional<std::string>& text, const json& ignored, const char* json_key) {
  if (text || !ignored.contains(json_key)) return shown(text);
  return "(" + ignored[json_key].get<std::string>() + ")";
}

void print_text(const identity_inputs& inputs, const identity_decision& decision, bool dry_run,
                const std::optional<std::pair<std::string, std::string>>& result, const json& ignored) {
  std::cout << "identity store (HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA), as the identification reads it:\n";
  // One column of names, two spaces wider than the longest.
  std::size_t width = 0;
  for (const stored_input& each : stored_inputs) width = std::max(width, std::strlen(name_of(each.id)) + 2);
  for (const stored_input& each : stored_inputs) {
    std::string name = name_of(each.id);
    std::cout << "  " << name << std::string(width - name.size(), ' ')
              << shown_stored(inputs.*each.text, ignored, json_key_of(each.id)) << "\n";
  }
  bool options_consulted = decision.source != identity_source::stored_identity;
  bool model_consulted = decision.source == identity_source::computer_model ||
                         (decision.placeholder && !inputs.stored_model_name);
  std::cout << "board configuration options (Win32_BaseBoard.ConfigOptions)"
            << (options_consulted ? "" : ", not consulted") << ":";
  if (inputs.options.empty()) std::cout << " none";
  std::cout << "\n";
  for (std::size_t entry = 0; entry < inputs.options.size(); ++entry) {
    std::optional<placeholder_found> marker = find_placeholder({inputs.options[entry]});
    std::cout << "  entry " << entry << "  " << quoted_bytes(inputs.options[entry]) << "  "
              << (marker ? std::string("placeholder marker ") + quoted_bytes(marker->marker) : "no marker");
    if (decision.identity_entry && *decision.identity_entry == entry) std::cout << "  <- identity entry";
    std::cout << "\n";
  }
  std::cout << "computer model (Win32_ComputerSystem.Model)" << (model_consulted ? "" : ", not consulted") << ": "
            << (inputs.computer_model.empty() ? "none" : quoted_bytes(inputs.computer_model[0])) << "\n";
  for (const std::string& warning : board_text_warnings(inputs)) std::cout << "warning: " << warning << "\n";

  std::cout << "source: " << source_name(decision.source);
  if (decision.identity_entry) std::cout << ", entry " << *decision.identity_entry;
  if (decision.placeholder)
    std::cout << " (placeholder marker " << quoted_bytes(decision.placeholder->marker) << " in entry "
              << decision.placeholder->entry << ")";
  std::cout << "\nsystem configuration: " << shown_text(decision.name)
            << "\nserial number: " << shown_text(decision.serial) << "\n";
  std::string writes = decision.stores
                           ? std::string(name_of(MODELINFO_SYSTEM_CONFIGURATION)) + " " + quoted_bytes(decision.name) +
                                 ", " + name_of(MODELINFO_SERIAL_NUMBER) + " " + quoted_bytes(decision.serial)
                           : "nothing";
  std::cout << (dry_run ? "would store: " : "stores: ") << writes << "\n";
  if (result) {
    std::cout << "identity store now:";
    for (const identity_value_kind& value : identity_values)
      if (value.identification_capacity != 0)  // read by the identification
        std::cout << " " << value.name << " " << shown(read_identity_value(value, value.identification_capacity));
    std::cout << "\n";
  }
  if (result && (result->first != decision.name || result->second != decision.serial))
    std::cout << "the identification gave " << quoted_bytes(result->first) << " / " << quoted_bytes(result->second)
              << " instead: the store or WMI changed meanwhile\n";
}

}  // namespace

void add_explain_command(CLI::App& app, int& status) {
  static bool dry_run = false;
  static bool json_output = false;
  CLI::App* command = app.add_subcommand("explain", "which source gives this computer its identity, and why");
  add_board_option(*command);
  command->add_flag("--dry-run", dry_run, "decide as the identification would, writing nothing");
  command->add_flag("--json", json_output,
                    "one JSON object: stored, configOptions, computerModel, source, identityEntry,\n"
                    "placeholder, systemConfiguration, serialNumber, stores, ignored, warnings, dryRun,\n"
                    "storedAfter (null under --dry-run)");
  command->footer("Shows the inputs of the identification: the stored values as it reads them, every board\n"
                  "configuration option with the placeholder marker found in it, the computer model; then\n"
                  "which of the four sources (stored identity, board identity, stored model name, computer\n"
                  "model) gives the identity, which entry was decoded, and what was or would be stored.\n"
                  "Without --dry-run the identification then runs, as identify does. A stored value the\n"
                  "identification ignores (longer than it reads) is shown with why; board text beyond ASCII\n"
                  "is warned of, since builds decode it differently. Stored values show as the bytes a\n"
                  "lookup uses.\n" +
                  help_footer(reads_registry | reads_wmi,
                              "0 an identity; 1 none (nothing to identify from: the source and why\n"
                              "on standard error), the store cannot be read (its path and the\n"
                              "reason), or an exception."));
  command->callback(store_command_callback("explain", status, [&status] {
    status = report_exceptions(json_output, "", [&] {
      if (std::optional<failure> unreadable = unreadable_identity_store())
        return report_failure(*unreadable, json_output, "explain");
      identity_inputs inputs = read_this_computer();
      json ignored = ignored_values();
      identity_decision decision = decide_identity(inputs);
      std::optional<std::pair<std::string, std::string>> result;
      if (!dry_run) {
        char name[MODELINFO_NAME_SIZE] = {};
        char serial[MODELINFO_SERIAL_SIZE] = {};
        with_library_output_on_stderr([&] { GetModelInfo(name, serial); });
        result.emplace(name, serial);
      }
      bool identified = !decision.name.empty() || (result && !result->first.empty());
      // Under --json a failure is one error object; the text still shows the inputs.
      if (!identified && json_output)
        return report_failure({"nothing-to-identify", std::nullopt, std::nullopt, describe_board_source().file,
                               nothing_to_identify_from(inputs)},
                              json_output, "explain");
      if (json_output) {
        json options = json::array();
        for (const std::string& entry : inputs.options) {
          std::optional<placeholder_found> marker = find_placeholder({entry});
          options.push_back({{"text", entry}, {"marker", marker ? json(marker->marker) : json(nullptr)}});
        }
        json stored = json::object();
        for (const stored_input& each : stored_inputs) stored[json_key_of(each.id)] = optional_text(inputs.*each.text);
        json out = {
            {"dryRun", dry_run},
            {"stored", stored},
            {"configOptions", options},
            {"computerModel", inputs.computer_model.empty() ? json(nullptr) : json(inputs.computer_model[0])},
            {"source", source_name(decision.source)},
            {"identityEntry", decision.identity_entry ? json(*decision.identity_entry) : json(nullptr)},
            {"placeholder", decision.placeholder
                                ? json{{"entry", decision.placeholder->entry}, {"marker", decision.placeholder->marker}}
                                : json(nullptr)},
            {"systemConfiguration", result ? result->first : decision.name},
            {"serialNumber", result ? result->second : decision.serial},
            {"stores", written_values(decision)},
            {"ignored", ignored},
            {"warnings", board_text_warnings(inputs)},
        };
        out["storedAfter"] = dry_run ? json(nullptr) : stored_now();
        std::cout << json_line(out) << "\n";
      } else {
        print_text(inputs, decision, dry_run, result, ignored);
      }
      if (!identified) std::cerr << "modelinfo explain: " << shown_text(nothing_to_identify_from(inputs)) << "\n";
      return identified ? int{exit_done} : int{exit_failed};
    });
  }));
}

}  // namespace modelinfo::tool
