// modelinfo read-json: the document the library reads from a file.
#include <iostream>

#include "config_lookup.h"
#include "document_printer.h"
#include "errors.h"
#include "library_output.h"
#include "modelinfo.h"
#include "tool.h"

namespace modelinfo::tool {

void add_read_json_command(CLI::App& app, int& status) {
  static std::string file;
  CLI::App* command = app.add_subcommand("read-json", "print the parsed document of a JSON file");
  command->add_option("FILE", file, "the JSON file")->required();
  command->footer("Reads FILE as the library does and prints the document, indented by two blanks a level\n"
                  "(at most " +
                  std::to_string(max_indent_depth) + " levels deep; deeper levels keep that indentation).\n" +
                  help_footer(0, "0 parsed; 1 the file cannot be opened (the library's line on standard error), or\n"
                                 "the content is not one well-formed JSON value (FILE:LINE:COLUMN, then kind and id,\n"
                                 "on standard error)."));
  command->callback([&status] {
    status = report_exceptions(false, file, [&] {
      nlohmann::json document = with_library_output_on_stderr([&] { return ReadJson(file); });
      // The open-failure value; a file that holds -1 gives the same document.
      if (document.is_number_integer() && document.get<long long>() == -1 && !readable_file(file)) return exit_failed;
      print_document(std::cout, document);
      return exit_done;
    });
  });
}

}  // namespace modelinfo::tool
