// What check finds in a configuration: one finding per member no lookup uses
// as written, with where it is, and the file's own marks of what it keeps on
// purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace modelinfo::tool {

struct finding {
  std::string kind;
  std::string pointer;
  std::string message;
  std::optional<std::int64_t> value = std::nullopt;      // what get-int returns, for numbers
  std::optional<std::string> deliberate = std::nullopt;  // why the file keeps it, when it says
  std::optional<std::size_t> place = std::nullopt;       // byte offset in the library's text, when it has one
};

// The longest system configuration name and serial number an identity has.
constexpr std::size_t longest_name = 20;
constexpr std::size_t longest_serial = 2;

// The top-level member that lists what the file keeps on purpose:
// "_deliberate": {"JSON pointer": "why", ...}.
inline constexpr const char* deliberate_member = "_deliberate";

// "null", "an array", "a string": the kind as a sentence names it.
std::string kind_phrase(const nlohmann::json& value);

// A setting's value as get-int converts it, when that differs from the number
// written (or when get-int raises for it): a finding at PLACE.
std::optional<finding> check_setting(const nlohmann::json& value, const std::string& pointer,
                                     std::optional<std::size_t> place);

// The findings of a system configuration member's name and of a serial
// number member's name.
std::vector<finding> check_configuration_name(const std::string& name, std::size_t place);
std::vector<finding> check_serial_name(const std::string& name, const std::string& serial, std::size_t place);

// A mark of the file's: the finding's pointer and why, and where the mark is.
struct deliberate_mark {
  std::string pointer;
  std::string why;
  std::size_t place = 0;
};

// Marks the findings each mark names as deliberate; a mark that names no
// finding is a finding of its own (stale-mark).
void apply_deliberate_marks(const std::vector<deliberate_mark>& marks, std::vector<finding>& findings);

}  // namespace modelinfo::tool
