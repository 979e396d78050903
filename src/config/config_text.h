// Reading a configuration file into memory, as ReadJson and GetIntJson share it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace modelinfo {

// The file's whole content as text mode delivers it: read raw in one read,
// then folded in memory. A file that cannot be
// opened, one that is not a disk file (a pipe, a FIFO, a device: reading
// those could wait or run forever) and one whose reading fails part way
// give nothing, after the "Error opening <path>!" line on standard output.
std::optional<std::string> read_config_text(const std::string& path);

// The same file's bytes as they are, not yet folded (the same line printed
// when it cannot be read).
std::optional<std::string> read_config_bytes(const std::string& path);

// Makes a file's raw bytes what the run-time's text-mode read delivers of
// them: the content ends at the first 0x1A byte, and each CR LF pair becomes
// LF (a CR that no LF follows stays).
void fold_text_mode(std::string& text);

// What ReadJson returns for a file it could not read.
inline nlohmann::json open_failure_value() { return nlohmann::json(static_cast<nlohmann::json::number_integer_t>(-1)); }

}  // namespace modelinfo
