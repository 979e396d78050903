#include "identity_inputs.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "identity_values.h"
#include "library_output.h"
#include "modelinfo.h"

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

identity_inputs read_board_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + " cannot be opened");
  json document;
  try {
    document = json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const json::exception& error) {
    throw std::runtime_error(path + " is no WMI repository: " + error.what());
  }
  identity_inputs inputs;
  const json* space = member(document, "ROOT\\CIMV2");
  if (space == nullptr) return inputs;  // no board, no computer: nothing to identify from
  try {
    inputs.options = property_entries(*space, "Win32_BaseBoard", "ConfigOptions", true);
    inputs.computer_model = property_entries(*space, "Win32_ComputerSystem", "Model", false);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  return inputs;
}

}  // namespace modelinfo::tool
