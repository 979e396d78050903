// What the fuzz targets share: a scratch folder of their own with a store and
// files, and the library's printed lines kept off the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace modelinfo::fuzz {

// Makes the scratch folder, points MODELINFO_REGISTRY into it and sends
// standard output to /dev/null (libFuzzer reports on standard error). Once.
void set_up();

// A file of the scratch folder, named `name`, holding `content`.
std::string write_file(const std::string& name, std::string_view content);

// Stores the identity values (each byte one UTF-16 unit, then a terminator)
// in a fresh identity key, with a model name beside them.
void store_identity(std::string_view name, std::string_view serial);

// What a text-mode read delivers of `raw`: CR LF folded into LF, nothing
// from a 0x1A byte on.
std::string text_mode(std::string_view raw);

// The reference reading of a configuration text: the JSON library's own
// parser, made to keep the first of repeated members by its callback.
nlohmann::json parse_first_member_wins(const std::string& text);

// An outcome to compare: a value, or the JSON library's exception id and text.
struct outcome {
  bool failed = false;
  int id = 0;
  std::string text;
  bool operator==(const outcome& other) const { return failed == other.failed && id == other.id && text == other.text; }
};

// The setting lookup's conversion of the value a walk reached, by the JSON
// library's own conversion to a 32-bit integer (a floating value outside its
// range, where that conversion is undefined, gives the processor's answer,
// INT32_MIN).
std::int32_t reference_value(const nlohmann::json& value);

// The number `read` gives, as text, or the JSON library's exception it raises.
template <class Read>
outcome outcome_of(Read read) {
  outcome result;
  try {
    result.text = std::to_string(read());
  } catch (const nlohmann::json::exception& error) {
    result = {true, error.id, error.what()};
  }
  return result;
}

// Prints both outcomes of `what` and aborts, so libFuzzer keeps the input.
[[noreturn]] void report_difference(const char* what, const outcome& library, const outcome& reference);

}  // namespace modelinfo::fuzz
