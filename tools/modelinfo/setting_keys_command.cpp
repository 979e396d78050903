// modelinfo __setting-keys: the setting keys of a configuration file, one a
// line, for the bash completion of a setting KEY.
#include <iostream>
#include <set>
#include <string>

#include "errors.h"
#include "library_output.h"
#include "modelinfo.h"
#include "tool.h"

namespace modelinfo::tool {

void add_setting_keys_command(CLI::App& app, int& status) {
  static std::string file;
  // For bash completion only: not in --help, the man page or the README's lists.
  CLI::App* command = app.add_subcommand("__setting-keys", "the setting keys of a configuration, one a line");
  command->group("");
  command->add_option("CONFIG.json", file)->required();
  command->callback([&status] {
    status = report_exceptions([&] {
      nlohmann::json document = with_library_output_on_stderr([&] { return ReadJson(file); });
      std::set<std::string> keys;
      if (document.is_object())
        for (const auto& [name, configuration] : document.items())
          if (configuration.is_object() && (name.empty() || name[0] != '_'))
            for (const auto& [serial, settings] : configuration.items())
              if (settings.is_object())
                for (const auto& [key, value] : settings.items()) keys.insert(key);
      for (const std::string& key : keys) std::cout << key << "\n";
      return exit_done;
    });
  });
}

}  // namespace modelinfo::tool
