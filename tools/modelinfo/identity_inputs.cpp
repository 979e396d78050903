#include "identity_inputs.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "board_identity.h"
#include "errors.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "library_output.h"
#include "modelinfo.h"
#include "smbios.h"
#include "source_text.h"

namespace modelinfo::tool {
namespace {

// The cast matters where char is signed: byte 0xC3 would be negative there and pass for ASCII.
bool beyond_ascii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Two lower-case digits a byte, high half first, with a space between bytes: 0xC3 0xA9 becomes "c3
// a9". The unsigned value also keeps the index into digits from going negative.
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

// The stored values are filled in along with the WMI ones; a caller asking what would be found
// anew resets them first, as identify --refresh does. The library's output is diverted so that
// standard output keeps only the command's result.
identity_inputs read_this_computer() {
  identity_inputs inputs;
  inputs.stored_configuration = read_identity_value(MODELINFO_SYSTEM_CONFIGURATION);
  inputs.stored_model_name = read_identity_value(MODELINFO_MODEL_NAME);
  inputs.stored_serial = read_identity_value(MODELINFO_SERIAL_NUMBER);
  with_library_output_on_stderr([&] {
    GetWmiValue("ROOT\\CIMV2", "Win32_BaseBoard", "ConfigOptions", true, &inputs.options);
    GetWmiValue("ROOT\\CIMV2", "Win32_ComputerSystem", "Model", false, &inputs.computer_model);
  });
  return inputs;
}

// Catches nothing: read errors reach the caller, and describe_board_source calls this just to
// learn of them.
identity_inputs read_board_file(const std::string& path) { return inputs_in_this_code_page(read_board_text(path)); }

// Gives one warning for each option entry with a byte of 0x80 or more, and one for the first
// computer model. Entries count from 0, so a second option with such bytes is "entry 1". An empty
// result means that none of these texts goes beyond ASCII.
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
  return {"this system's WMI", "", ""};
#else
  auto setting = [](const char* name) -> std::string {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): the tool reads the environment only
    return value != nullptr ? value : "";
  };
  if (std::string repository = setting("MODELINFO_WMI_REPOSITORY"); !repository.empty()) {
    board_source source{"the WMI repository " + repository + " (MODELINFO_WMI_REPOSITORY)", "", repository};
    try {
      // The WMI layer reads a repository only, where --boards also takes a saved table.
      if (hostwin::smbios::has_entry_point(read_file_bytes(repository)))
        source.problem = repository + " is an SMBIOS table, not a WMI repository: name it with MODELINFO_SMBIOS";
      else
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
                      "", table};
  try {
    std::string bytes = read_file_bytes(table);
    if (bytes.empty())
      source.problem = table + " is empty";
    else if (hostwin::smbios::identity parsed = hostwin::smbios::parse_saved(bytes); parsed.structures == 0)
      source.problem = table + " is not an SMBIOS table (no entry point, no structures)";
    else if (!parsed.damage.empty())
      source.problem = table + " is a damaged SMBIOS table: " + parsed.damage;
  } catch (const std::runtime_error& error) {
    source.problem = error.what();
  }
  if (!source.problem.empty() && saved.empty())
    source.problem += "; only /sys/class/dmi/id is read, which has no configuration options";
  return source;
#endif
}

// The inputs must come from this computer, since the source named is this computer's and not a
// board file. With no options the reason is fixed; otherwise the decision is made again to explain
// why it gave no identity.
std::string nothing_to_identify_from(const identity_inputs& inputs) {
  board_source source = describe_board_source();
  std::string problem = source.problem.empty() ? "" : " (" + source.problem + ")";
  if (inputs.options.empty())
    return "nothing to identify from: " + source.name + " gives no board configuration options" + problem;
  return "nothing to identify from: " + source.name + " gives " + unidentified_reason(inputs, decide_identity(inputs)) +
         problem;
}

}  // namespace modelinfo::tool
