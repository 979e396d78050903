// The repository file MODELINFO_WMI_REPOSITORY names, as the provider reads it.
#pragma once

#include <optional>
#include <string>

namespace modelinfo_provider {

// The repository's path, or nothing when the setting is absent or empty:
// then Wine's own WMI answers.
std::optional<std::wstring> repository_path();

// The whole file; hostwin::repository_error when it cannot be read, or is not
// a regular file (a FIFO, a device or a socket is refused without opening it).
std::string read_repository(const std::wstring& path);

}  // namespace modelinfo_provider
