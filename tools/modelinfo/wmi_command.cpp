// modelinfo wmi: one property of every instance of a WMI class, as the
// library's GetWmiValue appends it.
#include <iostream>
#include <string>
#include <vector>

#include "board_override.h"
#include "errors.h"
#include "identity_inputs.h"
#include "library_output.h"
#include "modelinfo.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

void add_wmi_command(CLI::App& app, int& status) {
  static std::string space, class_name, property;
  static bool array_mode = false;
  static bool json_output = false;
  CLI::App* command = app.add_subcommand("wmi", "one property of every instance of a WMI class");
  add_board_option(*command);
  command->add_option("NAMESPACE", space, "for example ROOT\\CIMV2")->required();
  command->add_option("CLASS", class_name, "for example Win32_BaseBoard")->required();
  command->add_option("PROPERTY", property, "for example ConfigOptions")->required();
  command->add_flag("--array", array_mode, "read the property as an array of strings, one entry per element");
  command->add_flag("--json", json_output, "one JSON list of the entries (none: an {\"error\": ...} object)");
  command->footer("Prints PROPERTY of every instance of CLASS in NAMESPACE, one entry per line, as the library\n"
                  "appends them. A failed WMI step is the library's own line, on standard error.\n" +
                  help_footer(reads_wmi,
                              "0 at least one entry; 1 none (no instance had the value, or a step failed), or an\n"
                              "exception (_com_error or CAtlException with its HRESULT on standard error)."));
  command->callback([&status] {
    status = report_exceptions(json_output, "", [&] {
      std::vector<std::string> values;
      with_library_output_on_stderr(
          [&] { GetWmiValue(space.c_str(), class_name.c_str(), property.c_str(), array_mode, &values); });
      if (values.empty()) {
        board_source source = describe_board_source();
        return report_failure({"no-entries", std::nullopt, std::nullopt, "",
                               "no instance of " + class_name + " in " + space + " gave " + property + " (" +
                                   source.name + (source.problem.empty() ? "" : ": " + source.problem) + ")"},
                              json_output, "wmi");
      }
      if (json_output) {
        std::cout << json_line(values) << "\n";
      } else {
        for (const std::string& value : values) std::cout << shown_text(value) << "\n";
      }
      return int{exit_done};
    });
  });
}

}  // namespace modelinfo::tool
