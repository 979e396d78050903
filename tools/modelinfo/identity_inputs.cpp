#include "identity_inputs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "errors.h"
#include "identity_values.h"
#include "library_output.h"
#include "modelinfo.h"
#include "smbios.h"
#include "source_text.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The member of `object` whose name is `name` in any case, as WMI names compare.
const json* member(const json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (same_name(it.key(), name)) return &*it;
  return nullptr;
}

// What GetWmiValue appends for the property of each instance of the class:
// a string, or with `array` each element of a list of strings (a null element
// is an empty entry).
std::vector<std::string> property_entries(const json& space, const char* class_name, const char* property, bool array) {
  std::vector<std::string> entries;
  const json* instances = member(space, class_name);
  if (instances == nullptr) return entries;
  if (!instances->is_array()) throw std::runtime_error(std::string(class_name) + " is not a list of instances");
  for (const json& instance : *instances) {
    const json* value = member(instance, property);
    if (value == nullptr) continue;
    if (!array) {
      if (value->is_string()) entries.push_back(value->get<std::string>());
      continue;
    }
    const json* elements = value;
    if (value->is_object()) elements = member(*value, "values");
    if (elements == nullptr || !elements->is_array()) continue;
    for (const json& element : *elements) {
      if (element.is_string())
        entries.push_back(element.get<std::string>());
      else if (element.is_null())
        entries.emplace_back();
      else
        throw std::runtime_error(std::string(class_name) + "." + property + " holds an element that is no string");
    }
  }
  return entries;
}

identity_inputs smbios_inputs(const hostwin::smbios::identity& table) {
  identity_inputs inputs;
  inputs.options = table.config_options;
  if (table.system_product_name) inputs.computer_model.push_back(*table.system_product_name);
  return inputs;
}

bool beyond_ascii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string hex_bytes(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!shown.empty()) shown += ' ';
    shown += digits[byte >> 4];
    shown += digits[byte & 0xF];
  }
  return shown;
}

}  // namespace

identity_inputs read_this_computer() {
  identity_inputs inputs;
  inputs.stored_configuration = read_identity_value(identity_values[0], identity_values[0].identification_capacity);
  inputs.stored_model_name = read_identity_value(identity_values[1], identity_values[1].identification_capacity);
  inputs.stored_serial = read_identity_value(identity_values[2], identity_values[2].identification_capacity);
  with_library_output_on_stderr([&] {
    GetWmiValue("ROOT\\CIMV2", "Win32_BaseBoard", "ConfigOptions", true, &inputs.options);
    GetWmiValue("ROOT\\CIMV2", "Win32_ComputerSystem", "Model", false, &inputs.computer_model);
  });
  return inputs;
}

const char* board_file_kind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  in.read(head, sizeof head);
  return hostwin::smbios::has_entry_point(std::string(head, static_cast<std::size_t>(in.gcount()))) ? "SMBIOS table"
                                                                                                    : "WMI repository";
}

identity_inputs read_board_file(const std::string& path) {
  std::string bytes = read_file_bytes(path);
  if (hostwin::smbios::has_entry_point(bytes)) return smbios_inputs(hostwin::smbios::parse_saved(bytes));
  json document;
  try {
    document = json::parse(bytes);
  } catch (const json::exception& error) {
    throw tool_error("not-a-board", path + " is not a WMI repository (nor an SMBIOS table): " + error.what());
  }
  identity_inputs inputs;
  const json* space = member(document, "ROOT\\CIMV2");
  if (space == nullptr || !space->is_object())
    throw tool_error("not-a-board", path + " is not a WMI repository: it has no ROOT\\CIMV2 namespace");
  try {
    inputs.options = property_entries(*space, "Win32_BaseBoard", "ConfigOptions", true);
    inputs.computer_model = property_entries(*space, "Win32_ComputerSystem", "Model", false);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  return inputs;
}

std::vector<std::string> board_text_warnings(const identity_inputs& inputs) {
  static const std::string why =
      ": the identity depends on how the platform decodes SMBIOS text (a Windows with a single-byte ANSI code "
      "page such as 1252 gives each byte as it is, while the host build decodes UTF-8 and a byte that is not UTF-8 "
      "becomes U+FFFD, 3 bytes), so builds may identify this board differently";
  std::vector<std::string> warnings;
  for (std::size_t entry = 0; entry < inputs.options.size(); ++entry)
    if (beyond_ascii(inputs.options[entry]))
      warnings.push_back("configuration option entry " + std::to_string(entry) + " holds bytes beyond ASCII (" +
                         hex_bytes(inputs.options[entry]) + ")" + why);
  if (!inputs.computer_model.empty() && beyond_ascii(inputs.computer_model[0]))
    warnings.push_back("the computer model holds bytes beyond ASCII (" + hex_bytes(inputs.computer_model[0]) + ")" +
                       why);
  return warnings;
}

board_source describe_board_source() {
#if defined(_WIN32)
  return {"this system's WMI", ""};
#else
  auto setting = [](const char* name) -> std::string {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): the tool reads the environment only
    return value != nullptr ? value : "";
  };
  if (std::string repository = setting("MODELINFO_WMI_REPOSITORY"); !repository.empty()) {
    board_source source{"the WMI repository " + repository + " (MODELINFO_WMI_REPOSITORY)", ""};
    try {
      (void)read_board_file(repository);
    } catch (const std::runtime_error& error) {
      source.problem = error.what();
    }
    return source;
  }
  std::string saved = setting("MODELINFO_SMBIOS");
  std::string table = saved.empty() ? "/sys/firmware/dmi/tables/DMI" : saved;
  board_source source{saved.empty() ? "this machine's SMBIOS (" + table + ")"
                                    : "the saved SMBIOS table " + saved + " (MODELINFO_SMBIOS)",
                      ""};
  try {
    std::string bytes = read_file_bytes(table);
    if (bytes.empty())
      source.problem = table + " is empty";
    else if (hostwin::smbios::parse_saved(bytes).structures == 0)
      source.problem = table + " is not an SMBIOS table (no entry point, no structures)";
  } catch (const std::runtime_error& error) {
    source.problem = error.what();
  }
  if (!source.problem.empty() && saved.empty())
    source.problem += "; only /sys/class/dmi/id is read, which has no configuration options";
  return source;
#endif
}

std::string nothing_to_identify_from() {
  board_source source = describe_board_source();
  return "nothing to identify from: " + source.name + " gives no board configuration options" +
         (source.problem.empty() ? "" : " (" + source.problem + ")");
}

}  // namespace modelinfo::tool
