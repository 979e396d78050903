// GetIntJson on an arbitrary text, key and stored identity, against a
// reference: the JSON library's parser, the walk document[name][serial][key]
// on the modifiable document, and the JSON library's conversion to a 32-bit
// integer (a floating value outside its range, where that conversion is
// undefined, gives the processor's answer, INT32_MIN). Both must give the
// same number, or the same exception id and text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "modelinfo.h"

namespace {

using modelinfo::fuzz::outcome;
using modelinfo::fuzz::outcome_of;
using modelinfo::fuzz::reference_value;

// A board whose options carry an identity, for a stored identity that the
// library refuses and replaces.
constexpr const char* board = R"({"ROOT\\CIMV2": {
  "Win32_BaseBoard": [{"ConfigOptions": ["SKU0", "ORV2045PROK"]}],
  "Win32_ComputerSystem": [{"Model": "ORVA Pro 2045 Desktop"}]}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    modelinfo::fuzz::set_up();
    ::setenv("MODELINFO_WMI_REPOSITORY", modelinfo::fuzz::write_file("board.json", board).c_str(), 1);
    return true;
  }();
  (void)ready;

  FuzzedDataProvider input(data, size);
  std::string key = input.ConsumeRandomLengthString(40);
  std::string name = input.ConsumeRandomLengthString(24);
  std::string serial = input.ConsumeRandomLengthString(4);
  std::string text = input.ConsumeRemainingBytesAsString();
  std::string path = modelinfo::fuzz::write_file("settings.json", text);

  modelinfo::fuzz::store_identity(name, serial);
  outcome library = outcome_of([&] { return GetIntJson(key.c_str(), path); });

  modelinfo::fuzz::store_identity(name, serial);
  outcome reference = outcome_of([&] {
    char found_name[MODELINFO_NAME_SIZE] = {};
    char found_serial[MODELINFO_SERIAL_SIZE] = {};
    GetModelInfo(found_name, found_serial);
    nlohmann::json document = modelinfo::fuzz::parse_first_member_wins(modelinfo::fuzz::text_mode(text));
    return reference_value(document[found_name][found_serial][key.c_str()]);
  });
  if (!(library == reference)) modelinfo::fuzz::report_difference("GetIntJson", library, reference);
  return 0;
}
