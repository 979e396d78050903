/*
 * Names a JSON repository in the environment variable MODELINFO_WMI_REPOSITORY for the lifetime of
 * an object and puts the earlier setting back afterwards. The variable is shared by the process,
 * so overlapping objects must be destroyed in reverse order of creation.
 */
#include "support/wmi_repository.h"

#include <cstdlib>
#include <utility>

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace modelinfo::test {
namespace {

void set_repository_variable(const char* value) {
#if defined(_WIN32)
  // The test WMI provider reads the process's environment block.
  _putenv_s("MODELINFO_WMI_REPOSITORY", value ? value : "");
  // A null value removes the variable, just as the empty string does in the call above.
  SetEnvironmentVariableA("MODELINFO_WMI_REPOSITORY", value);
#else
  if (value)
    ::setenv("MODELINFO_WMI_REPOSITORY", value, 1);
  else
    ::unsetenv("MODELINFO_WMI_REPOSITORY");
#endif
}

}  // namespace

// path_ is built from dir_, so dir_ has to stay declared before it in the class.
wmi_repository::wmi_repository(const nlohmann::json& content) : path_(dir_.file("repository.json")) {
  if (const char* current = std::getenv("MODELINFO_WMI_REPOSITORY")) previous_ = current;
  // The file is written before the variable names it.
  replace(content);
  set_repository_variable(path_.c_str());
}

wmi_repository::wmi_repository(existing_path named) : path_(std::move(named.path)) {
  if (const char* current = std::getenv("MODELINFO_WMI_REPOSITORY")) previous_ = current;
  set_repository_variable(path_.c_str());
}

// This body runs before the members are destroyed, so the variable stops naming the file before
// its folder is deleted.
wmi_repository::~wmi_repository() { set_repository_variable(previous_ ? previous_->c_str() : nullptr); }

void wmi_repository::replace(const nlohmann::json& content) { dir_.write("repository.json", content.dump(2)); }

nlohmann::json board_repository(const std::optional<nlohmann::json>& options,
                                const std::optional<nlohmann::json>& model) {
  nlohmann::json board = nlohmann::json::array();
  // This tests whether an argument was given, not its content: a JSON null still makes an
  // instance, whose property is null.
  if (options) board.push_back({{"Manufacturer", "Test Boards"}, {"ConfigOptions", *options}});
  nlohmann::json computer = nlohmann::json::array();
  if (model) computer.push_back({{"Manufacturer", "Test Systems"}, {"Model", *model}});
  return {{"ROOT\\CIMV2", {{"Win32_BaseBoard", board}, {"Win32_ComputerSystem", computer}}}};
}

}  // namespace modelinfo::test
