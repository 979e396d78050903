/*
 * Makes a command run as on the computer of a board file, by pointing the host layer's environment
 * variables at that file and at a new private registry folder. The constructor scans the raw words
 * itself, since the variables must be set before the first library call; the destructor deletes
 * the folder, so the object must outlive those calls.
 */
#include "board_override.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "errors.h"
#include "smbios.h"
#include "source_text.h"

namespace modelinfo::tool {

bool takes_board(const std::string& command) {
  static const char* const commands[] = {"identify", "get-int", "explain", "capture", "wmi"};
  return std::find(std::begin(commands), std::end(commands), command) != std::end(commands);
}

void add_board_option(CLI::App& command) {
  static std::string ignored;  // read by board_override before parsing
  command
      .add_option("--board", ignored,
                  "run as on a computer with this board (a WMI repository or a saved SMBIOS\n"
                  "table) and nothing stored: the real store is not touched (host build only)")
      ->type_name("FILE");
}

board_override::board_override(const std::vector<std::string>& words) {
  if (words.empty() || !takes_board(words[0])) return;
  std::string file;
  for (std::size_t i = 1; i < words.size(); ++i) {
    // A later --board replaces an earlier one. A last word "--board" without a value is not taken
    // here.
    if (words[i] == "--board" && i + 1 < words.size()) file = words[i + 1];
    if (words[i].rfind("--board=", 0) == 0) file = words[i].substr(8);
  }
  if (file.empty()) return;
#if defined(_WIN32)
  throw tool_error("usage", "--board needs the host layer: this build asks this system's WMI and registry (check "
                            "CONFIG.json --board FILE decides a board here)");
#else
  bool table = hostwin::smbios::has_entry_point(read_file_bytes(file));  // throws for a file that cannot be read
  std::string pattern = (std::filesystem::temp_directory_path() / "modelinfo-board-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw tool_error("cannot-write-store", "cannot make a private store folder");
  folder_ = pattern;
  // NOLINTBEGIN(concurrency-mt-unsafe): set once, before any library call, on the only thread
  ::setenv("MODELINFO_REGISTRY", (folder_ + "/registry").c_str(), 1);
  ::unsetenv("MODELINFO_REGISTRY_READONLY");
  ::setenv(table ? "MODELINFO_SMBIOS" : "MODELINFO_WMI_REPOSITORY", file.c_str(), 1);
  ::unsetenv(table ? "MODELINFO_WMI_REPOSITORY" : "MODELINFO_SMBIOS");
  // NOLINTEND(concurrency-mt-unsafe)
#endif
}

board_override::~board_override() {
  // Empty when no folder was made. The error_code overload keeps a failed removal from throwing
  // out of the destructor.
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace modelinfo::tool
