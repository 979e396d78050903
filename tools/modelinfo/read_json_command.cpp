// modelinfo read-json: the document the library reads from a file.
#include <iostream>
#include <optional>
#include <string>

#include "config_lookup.h"
#include "document_printer.h"
#include "errors.h"
#include "library_output.h"
#include "modelinfo.h"
#include "source_text.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {

// The callback runs inside app.parse, after this function has returned, so the three option
// variables are static. The lambda reaches them without a capture and captures only status, whose
// owner must outlive the parse.
void add_read_json_command(CLI::App& app, int& status) {
  static std::string file;
  static std::string pointer;
  static bool compact = false;
  CLI::App* command = app.add_subcommand("read-json", "print the parsed document of a JSON file");
  command->add_option("FILE", file, "the JSON file")->required();
  command->add_option("POINTER", pointer, "a JSON pointer (/NAME/SERIAL/KEY): print only the value there");
  command->add_flag("--compact", compact, "print the value on one line");
  command->footer("Reads FILE as the library does and prints the document (or the value at POINTER),\n"
                  "indented by two blanks a level (at most " +
                  std::to_string(max_indent_depth) +
                  " levels deep; deeper levels keep that\n"
                  "indentation). Members are printed in name order, as the document the library builds\n"
                  "holds them, not in the file's order; of a name given twice, the first holds.\n" +
                  help_footer(0, "0 parsed; 1 the file cannot be opened (the library's line on standard error),\n"
                                 "the content is not one well-formed JSON value (FILE:LINE:COLUMN, then kind and\n"
                                 "id, on standard error), or nothing is at POINTER; 2 bad usage (a POINTER that\n"
                                 "is no JSON pointer)."));
  command->callback([&status] {
    // An empty POINTER stays nullopt and means the whole document, the same as leaving the
    // argument out.
    std::optional<nlohmann::json::json_pointer> at;
    if (!pointer.empty()) {
      try {
        // The constructor throws on text that breaks the pointer syntax: "a/b", which does not
        // start with a slash, ends here with a usage error. This comes before the file is read, so
        // a bad pointer gives exit code 2 even when FILE is missing.
        at.emplace(pointer);
      } catch (const nlohmann::json::exception&) {
        status = usage_error("read-json",
                             quoted_bytes(pointer) + " is no JSON pointer (\"\" or /NAME/..., ~0 for ~ and ~1 for /)");
        return;
      }
    }
    status = report_exceptions(false, file, [&] {
      nlohmann::json document = with_library_output_on_stderr([&] { return ReadJson(file); });
      // The open-failure value; a file that holds -1 gives the same document.
      if (document.is_number_integer() && document.get<long long>() == -1 && !readable_file(file)) {
        std::optional<std::string> problem = file_problem(file);
        std::cerr << "modelinfo read-json: " << shown_text(file)
                  << " cannot be opened: " << problem.value_or("the library cannot open it") << "\n";
        return exit_failed;
      }
      // Points into document instead of copying a part of it, so document has to stay alive until
      // the printing below is done.
      const nlohmann::json* shown = &document;
      if (at) {
        // Asked first because at() throws when nothing is there: /list/5 on an array of three
        // elements gets the message below, not an exception report.
        if (!document.contains(*at)) {
          std::cerr << "modelinfo read-json: " << file << " has nothing at " << pointer << "\n";
          return exit_failed;
        }
        shown = &document.at(*at);
      }
      if (compact)
        std::cout << json_line(*shown) << "\n";
      else
        print_document(std::cout, *shown);
      return exit_done;
    });
  });
}

}  // namespace modelinfo::tool
