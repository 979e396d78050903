// modelinfo __json-pointers: the JSON pointer of every value of a file, one a
// line, for the bash completion of read-json's POINTER.
#include <iostream>
#include <string>
#include <vector>

#include "config_lookup.h"
#include "errors.h"
#include "library_output.h"
#include "modelinfo.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

// Enough for any file a technician completes in; a huge file stops there.
constexpr std::size_t most_pointers = 10000;

void list_pointers(const nlohmann::json& value, std::vector<std::string>& members, std::size_t& listed) {
  if (listed >= most_pointers) return;
  if (!members.empty()) {
    std::cout << json_pointer(members) << "\n";
    ++listed;
  }
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      members.push_back(name);
      list_pointers(member, members, listed);
      members.pop_back();
    }
  } else if (value.is_array()) {
    for (std::size_t index = 0; index < value.size(); ++index) {
      members.push_back(std::to_string(index));
      list_pointers(value[index], members, listed);
      members.pop_back();
    }
  }
}

}  // namespace

void add_json_pointers_command(CLI::App& app, int& status) {
  static std::string file;
  // For bash completion only: not in --help, the man page or the README's lists.
  CLI::App* command = app.add_subcommand("__json-pointers", "the JSON pointers of a file's values, one a line");
  command->group("");
  command->add_option("FILE", file)->required();
  command->callback([&status] {
    status = report_exceptions([&] {
      nlohmann::json document = with_library_output_on_stderr([&] { return ReadJson(file); });
      std::vector<std::string> members;
      std::size_t listed = 0;
      list_pointers(document, members, listed);
      return exit_done;
    });
  });
}

}  // namespace modelinfo::tool
