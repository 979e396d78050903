// GetIntJson: the integer a configuration file holds for this computer's
// system configuration name, serial number and a setting key.
//
// The answer is what a walk of the whole document gives: member access on a
// modifiable value (null becomes an object, a missing member is added as
// null, any other kind raises type error 305), then the conversion. A large
// text is validated whole without building its document; after the
// identification only the member the name selects is built from its bytes.
#include "modelinfo.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "config/config_documents.h"
#include "config/config_text.h"
#include "config/first_member_builder.h"
#include "config/json_input.h"
#include "config/setting_lookup.h"
#include "config/top_member_index.h"

namespace modelinfo {
namespace {

using nlohmann::json;

// A floating value truncated toward zero; outside the 32-bit range (and NaN)
// it gives what the processor's truncating conversion gives there, without
// the undefined behaviour of converting it in C++.
std::int32_t truncate_to_int32(double value) {
  if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Booleans give 0 or 1, integers their low 32 bits, floating values their
// truncation; every other kind raises the JSON library's type error 302.
std::int32_t setting_value(const json& value) {
  if (value.is_number_float()) return truncate_to_int32(value.get<double>());
  if (value.is_number_unsigned())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  if (value.is_number_integer())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  return value.get<std::int32_t>();
}

json parse_document(std::string_view text) {
  json document;
  first_member_builder builder(document);
  parse_json_text(text, builder);
  return document;
}

// A value of `kind` that member access treats as it treats every value of
// that kind: it raises the same error naming the same kind, or (null) turns
// into an object.
json small_value(json::value_t kind) { return json(kind); }

// The member of the indexed document named `name`, as the walk meets it.
json member_of(const top_member_index& index, std::string_view text, const char* name) {
  const top_member_index::member* found = index.find(name);
  if (found == nullptr) return nullptr;  // added as null
  if (found->kind != json::value_t::object) return small_value(found->kind);
  return parse_document(text.substr(found->begin, found->end - found->begin));
}

}  // namespace
}  // namespace modelinfo

int modelinfo::get_int_json(const char* key, const std::string& path, bool& unreadable) {
  if (key == nullptr) throw std::invalid_argument("GetIntJson: the setting key is null");

  // Read and validate before the identification: a malformed file raises
  // without it, a file that cannot be read still identifies.
  std::optional<std::string> text = modelinfo::read_config_text(path);
  std::optional<json> document;
  std::optional<modelinfo::top_member_index> index;
  unreadable = !text;
  if (!text) {
    document = modelinfo::open_failure_value();
  } else if (text->size() < modelinfo::smallest_indexed_text) {
    document = modelinfo::parse_document(*text);
  } else {
    index.emplace(*text);
  }

  char name[21] = {};  // the most GetModelInfo writes into each
  char serial[3] = {};
  GetModelInfo(name, serial);

  if (document) return modelinfo::setting_value((*document)[name][serial][key]);
  if (index->document_kind() != json::value_t::object) {
    json stand_in = modelinfo::small_value(index->document_kind());
    return modelinfo::setting_value(stand_in[name][serial][key]);
  }
  json member = modelinfo::member_of(*index, *text, name);
  return modelinfo::setting_value(member[serial][key]);
}

// The export's signature takes the path by value.
int GetIntJson(const char* key, std::string path) {  // NOLINT(performance-unnecessary-value-param)
  bool unreadable = false;
  return modelinfo::get_int_json(key, path, unreadable);
}
