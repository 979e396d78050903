// Reading a configuration file into memory, as ReadJson and GetIntJson share it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace modelinfo {

// The file's whole content as text mode delivers it. A file that cannot be
// opened, one that is not a disk file (a pipe, a FIFO, a device: reading
// those could wait or run forever) and one whose reading fails part way
// give nothing, after the "Error opening <path>!" line on standard output.
std::optional<std::string> read_config_text(const std::string& path);

// What ReadJson returns for a file it could not read.
inline nlohmann::json open_failure_value() { return nlohmann::json(static_cast<nlohmann::json::number_integer_t>(-1)); }

}  // namespace modelinfo
