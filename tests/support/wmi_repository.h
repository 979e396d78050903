// Points WMI at a repository of the test's own: a JSON file of namespace ->
// class -> instances -> property -> value, read anew at every connection, by
// the host layer's WMI on the host and by the test WMI provider under Wine
// (which hands every request to Wine's own WMI while no repository is named).
// Restores the previous setting when it goes.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace modelinfo::test {

class wmi_repository {
 public:
  explicit wmi_repository(const nlohmann::json& content);
  // Names `path` itself (a device, say) instead of a file of the test's own.
  struct existing_path {
    std::string path;
  };
  explicit wmi_repository(existing_path named);
  ~wmi_repository();
  wmi_repository(const wmi_repository&) = delete;
  wmi_repository& operator=(const wmi_repository&) = delete;

  // Replaces what the next connection reads.
  void replace(const nlohmann::json& content);

 private:
  temp_dir dir_;
  std::string path_;
  std::optional<std::string> previous_;
};

// A ROOT\CIMV2 repository with one board whose ConfigOptions is `options`
// (an array of strings, or null for a property without value) and one
// computer whose Model is `model` (a string or null). Where either is absent,
// that class has no instance.
nlohmann::json board_repository(const std::optional<nlohmann::json>& options,
                                const std::optional<nlohmann::json>& model);

}  // namespace modelinfo::test
