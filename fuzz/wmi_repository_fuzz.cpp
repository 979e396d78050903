// The WMI repository loader on arbitrary text, then GetWmiValue over what it
// loaded: no crash, no leak, and only the failures the export documents.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/platform.h"
#include "fuzz_support.h"
#include "modelinfo.h"
#include "modelinfo_errors.h"

namespace {

// One of `names`, or (for the choice past them) an arbitrary one.
std::string pick(FuzzedDataProvider& input, std::initializer_list<const char*> names) {
  auto choice = input.ConsumeIntegralInRange<std::size_t>(0, names.size());
  if (choice < names.size()) return names.begin()[choice];
  return input.ConsumeRandomLengthString(40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    modelinfo::fuzz::set_up();
    std::string file = modelinfo::fuzz::write_file("repository.json", "{}");
    ::setenv("MODELINFO_WMI_REPOSITORY", file.c_str(), 1);
    return file;
  }();

  // The names are mostly ones the repository may hold, so the walk gets past
  // the query; the last bytes choose them, the text comes first.
  FuzzedDataProvider input(data, size);
  std::string class_name = pick(input, {"Win32_BaseBoard", "Win32_ComputerSystem"});
  std::string property = pick(input, {"ConfigOptions", "Model", "Product"});
  bool is_array = input.ConsumeBool();
  modelinfo::fuzz::write_file("repository.json", input.ConsumeRemainingBytesAsString());

  std::vector<std::string> result;
  try {
    GetWmiValue("ROOT\\CIMV2", class_name.c_str(), property.c_str(), is_array, &result);
  } catch (const _com_error&) {
    // a value that does not convert to narrow text
  } catch (const CAtlException&) {
  }
  (void)path;
  return 0;
}
