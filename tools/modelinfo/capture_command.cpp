// modelinfo capture: this computer's board and model as WMI gives them to the
// library, written as a WMI repository file (the format
// MODELINFO_WMI_REPOSITORY reads) for replay on another machine.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "document_printer.h"
#include "board_override.h"
#include "errors.h"
#include "identity_inputs.h"
#include "library_output.h"
#include "model/identity_decision.h"
#include "modelinfo.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::ordered_json;  // members as the repository format lists them

struct captured_property {
  const char* name;
  bool array;
};

struct captured_class {
  const char* name;
  std::vector<captured_property> properties;
};

// The classes and properties the library reads, and the board's other SMBIOS fields.
// Built when the tool starts, before any command: a machine that cannot
// allocate this much cannot run the tool.
// NOLINTNEXTLINE(cert-err58-cpp)
const captured_class captured_classes[] = {
    {"Win32_BaseBoard",
     {{"ConfigOptions", true},
      {"Manufacturer", false},
      {"Product", false},
      {"SerialNumber", false},
      {"Version", false}}},
    {"Win32_ComputerSystem", {{"Manufacturer", false}, {"Model", false}}},
};

// One instance per entry of the scalar properties (GetWmiValue gives one per
// instance that has the value); an array property's entries all go to the first.
// The properties WMI gave nothing of are added to `missing`.
json capture_class(const captured_class& which, std::vector<std::string>& options, std::vector<std::string>& missing) {
  std::vector<std::pair<const captured_property*, std::vector<std::string>>> values;
  std::size_t instances = 1;
  for (const captured_property& property : which.properties) {
    std::vector<std::string> entries;
    GetWmiValue("ROOT\\CIMV2", which.name, property.name, property.array, &entries);
    if (entries.empty()) missing.push_back(std::string(which.name) + "." + property.name);
    if (!property.array) instances = std::max(instances, entries.size());
    if (property.array) options = entries;
    values.emplace_back(&property, std::move(entries));
  }
  json list = json::array();
  for (std::size_t i = 0; i < instances; ++i) {
    json instance = json::object();
    for (const auto& [property, entries] : values) {
      if (property->array)
        instance[property->name] = i == 0 && !entries.empty() ? json(entries) : json(nullptr);
      else
        instance[property->name] = i < entries.size() ? json(entries[i]) : json(nullptr);
    }
    list.push_back(instance);
  }
  return list;
}

// The capture written to FILE once it is whole: a failed capture writes
// nothing, and the file is UTF-8 whatever the shell would have made of
// standard output (PowerShell's > writes UTF-16).
void write_capture(const std::string& file, const json& document) {
  std::ostringstream text;
  print_document(text, document);
  std::string temporary = file + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw tool_error("cannot-write", "cannot write " + file, file);
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {  // Windows renames over no existing file
    std::filesystem::remove(file, error);
    std::filesystem::rename(temporary, file, error);
  }
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw tool_error("cannot-write", "cannot write " + file + ": " + error.message(), file);
  }
}

}  // namespace

void add_capture_command(CLI::App& app, int& status) {
  static std::string output;
  CLI::App* command = app.add_subcommand("capture", "this computer's board and model as a WMI repository file");
  add_board_option(*command);
  command
      ->add_option("--output", output,
                   "write the capture to FILE (UTF-8, once it is whole; nothing when the\n"
                   "capture fails) instead of standard output")
      ->type_name("FILE");
  command->footer("Prints, as a WMI repository file (the format MODELINFO_WMI_REPOSITORY reads on the host\n"
                  "build), what WMI gives of Win32_BaseBoard (ConfigOptions, Manufacturer, Product,\n"
                  "SerialNumber, Version) and Win32_ComputerSystem (Manufacturer, Model). Replay it with\n"
                  "MODELINFO_WMI_REPOSITORY=FILE modelinfo identify. A value WMI does not give is null.\n"
                  "Properties WMI does not give are named on standard error; board text beyond ASCII is\n"
                  "warned of, since builds decode it differently.\n" +
                  help_footer(reads_wmi, "0 captured (perhaps in part); 1 nothing captured (the source and why on\n"
                                         "standard error), or an exception (kind and id on standard error)."));
  command->callback([&status] {
    status = report_exceptions([&] {
      std::vector<std::string> options;
      std::vector<std::string> missing;
      json space = json::object();
      std::size_t asked = 0;
      {
        // The library's lines (a failed connection, once per property) are
        // passed on once each.
        library_output_kept library_lines;
        for (const captured_class& which : captured_classes) {
          std::vector<std::string> found;
          space[which.name] = capture_class(which, found, missing);
          asked += which.properties.size();
          if (!found.empty()) options = found;
        }
        std::istringstream lines(library_lines.take());
        std::set<std::string> shown;
        for (std::string line; std::getline(lines, line);)
          if (shown.insert(line).second) std::cerr << line << "\n";
      }
      if (missing.size() == asked) {
        board_source source = describe_board_source();
        std::cerr << "modelinfo capture: nothing captured: " << source.name << " gave none of the properties"
                  << (source.problem.empty() ? "" : " (" + source.problem + ")") << "\n";
        return exit_failed;
      }
      if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
        std::cerr << "modelinfo capture: a partial capture: " << describe_board_source().name << " gave no " << list
                  << " (null in the file)\n";
      }
      identity_inputs fresh;  // a computer with nothing stored
      fresh.options = options;
      const json& model = space["Win32_ComputerSystem"][0]["Model"];
      if (model.is_string()) fresh.computer_model.push_back(model.get<std::string>());
      identity_decision decision = decide_identity(fresh);
      for (const std::string& warning : board_text_warnings(fresh))
        std::cerr << "modelinfo capture: warning: " << shown_text(warning) << "\n";
      std::string about = "Captured by modelinfo capture. With nothing stored, the identification ";
      if (decision.source == identity_source::none)
        about += "finds nothing to identify from.";
      else
        about += "gives " + std::string(source_name(decision.source)) + ": system configuration '" + decision.name +
                 "', serial number '" + decision.serial + "'.";
      json document{{"_about", about}, {"ROOT\\CIMV2", space}};
      if (output.empty())
        print_document(std::cout, document);
      else
        write_capture(output, document);
      return exit_done;
    });
  });
}

}  // namespace modelinfo::tool
