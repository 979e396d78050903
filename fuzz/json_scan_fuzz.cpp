// The setting lookup's scan against the JSON library on arbitrary bytes: the
// scan (with each instruction set this processor has) must accept exactly
// the texts the library's parse through json_input accepts, and note the
// same top-level members and large containers whichever instructions it
// uses; on an accepted text the lookup must give, for keys the document holds
// and keys it lacks, one at a time and several in one lookup, what member
// access on the library's document and the conversion give (the same
// number, or the same exception id and text). Aborts on any difference.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config/config_entry_points.h"
#include "config/json_scan.h"
#include "config/setting_file.h"
#include "fuzz_support.h"

namespace {

using modelinfo::fuzz::outcome;
using modelinfo::fuzz::outcome_of;
using modelinfo::fuzz::reference_value;
using nlohmann::json;

// Up to `most` member names of `value` when it is an object, and one that it
// lacks.
std::vector<std::string> some_names(const json& value, std::size_t most) {
  std::vector<std::string> names;
  if (value.is_object())
    for (auto it = value.begin(); it != value.end() && names.size() < most; ++it) names.push_back(it.key());
  names.emplace_back("\x01missing");
  return names;
}

bool same_members(const modelinfo::scanned_text& a, const modelinfo::scanned_text& b) {
  if (a.value.begin != b.value.begin || a.value.end != b.value.end || a.members.size() != b.members.size())
    return false;
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const auto &x = a.members[i], &y = b.members[i];
    if (x.name.begin != y.name.begin || x.name.end != y.name.end || x.value.begin != y.value.begin ||
        x.value.end != y.value.end)
      return false;
  }
  for (std::size_t depth = 0; depth < a.passable.size(); ++depth) {
    if (a.passable[depth].size() != b.passable[depth].size()) return false;
    for (std::size_t i = 0; i < a.passable[depth].size(); ++i)
      if (a.passable[depth][i].begin != b.passable[depth][i].begin ||
          a.passable[depth][i].end != b.passable[depth][i].end)
        return false;
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "scan difference: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  std::optional<json> document;
  outcome refused;
  try {
    document = modelinfo::parse_config_document(text);
  } catch (const nlohmann::json::exception& error) {
    refused = {true, error.id, error.what()};
  }

  using modelinfo::scan_instructions;
  modelinfo::scanned_text portable;
  bool accepted = modelinfo::scan_json_text(text, portable, scan_instructions::portable);
  if (accepted != document.has_value())
    fail(accepted ? "the scan accepts what the library refuses" : "the scan refuses what the library accepts");
  std::vector<scan_instructions> wider = {scan_instructions::ssse3};
  if (modelinfo::widest_scan_instructions() == scan_instructions::avx2) wider.push_back(scan_instructions::avx2);
  if (modelinfo::widest_scan_instructions() == scan_instructions::portable) wider.clear();
  for (scan_instructions with : wider) {
    modelinfo::scanned_text scanned;
    if (modelinfo::scan_json_text(text, scanned, with) != accepted) fail("the instruction sets disagree on validity");
    if (accepted && !same_members(scanned, portable)) fail("the instruction sets note different members");
  }

  if (!accepted) {
    outcome got;
    try {
      (void)modelinfo::setting_file::of_text(text);
    } catch (const nlohmann::json::exception& error) {
      got = {true, error.id, error.what()};
    }
    if (!(got == refused)) modelinfo::fuzz::report_difference("refused text", got, refused);
    return 0;
  }

  modelinfo::setting_file file = modelinfo::setting_file::of_text(text);
  for (const std::string& name : some_names(*document, 3)) {
    json level = document->is_object() && document->contains(name) ? (*document)[name] : json();
    for (const std::string& serial : some_names(level, 2)) {
      json inner = level.is_object() && level.contains(serial) ? level[serial] : json();
      // Each key alone, and all of them in one lookup (the first looked for
      // directly, the others among the members noted).
      modelinfo::serial_settings settings = file.under(name.c_str(), serial.c_str());
      for (const std::string& key : some_names(inner, 4)) {
        outcome expected = outcome_of([&] {
          json walked = *document;
          return reference_value(walked[name.c_str()][serial.c_str()][key.c_str()]);
        });
        outcome got = outcome_of([&] { return file.setting(name.c_str(), serial.c_str(), key.c_str()); });
        if (!(got == expected)) modelinfo::fuzz::report_difference("setting", got, expected);
        got = outcome_of([&] { return settings.setting(key.c_str()); });
        if (!(got == expected)) modelinfo::fuzz::report_difference("setting among several", got, expected);
      }
    }
  }
  return 0;
}
