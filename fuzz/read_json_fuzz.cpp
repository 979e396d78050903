// ReadJson on arbitrary bytes: no crash, and the document (or the error)
// that the JSON library's own parser gives for the same text as a text-mode
// read delivers it, the first of repeated members holding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "modelinfo.h"

namespace {

using modelinfo::fuzz::outcome;

template <class Read>
outcome outcome_of(Read read) {
  outcome result;
  try {
    result.text = read().dump();
  } catch (const nlohmann::json::exception& error) {
    result = {true, error.id, error.what()};
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  modelinfo::fuzz::set_up();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string path = modelinfo::fuzz::write_file("config.json", bytes);
  outcome library = outcome_of([&] { return ReadJson(path); });
  outcome reference =
      outcome_of([&] { return modelinfo::fuzz::parse_first_member_wins(modelinfo::fuzz::text_mode(bytes)); });
  if (!(library == reference)) modelinfo::fuzz::report_difference("ReadJson", library, reference);
  return 0;
}
