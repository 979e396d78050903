// The identification's decision without its effects: given what the identity
// store and WMI hold, which source gives the identity and what it yields.
// GetModelInfo takes its steps from here as it fetches each input; the tool
// explains an identity from the same code.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modelinfo {

constexpr std::size_t board_name_length = 10;    // bytes of the identity entry that name the configuration
constexpr std::size_t board_serial_offset = 10;  // the byte after them: the serial number
constexpr std::size_t model_name_length = 19;    // bytes of the computer model taken as the name

// Texts a board's firmware leaves in its configuration options when they
// carry no identity.
constexpr const char* placeholder_markers[] = {"ConfigOptions", "Type12 Equipment Manufacturer"};

struct placeholder_found {
  std::size_t entry;   // the first entry that holds a marker
  const char* marker;  // the first marker found in it
};

// The first placeholder marker in the options, in entry order.
std::optional<placeholder_found> find_placeholder(const std::vector<std::string>& options);

// The options entry that carries the identity: entry 1 when there is one of at
// least 2 bytes, else entry 0. The options must not be empty.
std::size_t identity_entry_index(const std::vector<std::string>& options);

enum class identity_source { stored_identity, board_identity, stored_model_name, computer_model, none };

const char* source_name(identity_source source);

// What the identification reads, as narrow text. Inputs a step never reaches
// may be left empty.
struct identity_inputs {
  std::optional<std::string> stored_configuration;  // SystemConfiguration, when read
  std::optional<std::string> stored_serial;         // SerialNumber, when read
  std::vector<std::string> options;                 // Win32_BaseBoard.ConfigOptions
  std::optional<std::string> stored_model_name;     // ModelName, when read
  std::vector<std::string> computer_model;          // Win32_ComputerSystem.Model
};

struct identity_decision {
  identity_source source = identity_source::none;
  std::string name;
  std::string serial;
  std::optional<placeholder_found> placeholder;  // when the options were scanned
  std::optional<std::size_t> identity_entry;     // the entry decoded, for the board identity
  bool stores = false;  // whether the identity is written back (a non-empty name from sources 2 to 4)
};

// The board identity of the identity entry: its first ten bytes (all of a
// shorter entry), and the byte after them (none for an entry of ten or fewer).
std::string_view board_name(const std::string& entry);
std::string_view board_serial(const std::string& entry);

// The name taken from the computer model: its first 19 bytes.
std::string_view computer_model_name(const std::string& model);

// The whole decision, in GetModelInfo's order.
identity_decision decide_identity(const identity_inputs& inputs);

}  // namespace modelinfo
