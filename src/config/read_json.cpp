// ReadJson: one configuration file, read whole and parsed strictly.
#include "modelinfo.h"

#include <optional>
#include <string_view>
#include <utility>

#include "config/config_entry_points.h"
#include "config/config_text.h"
#include "config/first_member_builder.h"
#include "config/json_input.h"

nlohmann::json modelinfo::parse_config_document(std::string_view text) {
  nlohmann::json document;
  // The builder is handed the document to fill through parser events, so the document must be
  // declared first and outlive it.
  first_member_builder builder(document);
  parse_json_text(text, builder);
  return document;
}

// An empty result means only that the text could not be read; a parse error leaves as an exception
// instead.
std::optional<nlohmann::json> modelinfo::read_json_document(const std::string& path) {
  std::optional<std::string> text = read_config_text(path);
  if (!text) return std::nullopt;
  return parse_config_document(*text);
}

// The export's signature takes the path by value.
nlohmann::json ReadJson(std::string path) {  // NOLINT(performance-unnecessary-value-param)
  std::optional<nlohmann::json> document = modelinfo::read_json_document(path);
  if (!document) return modelinfo::open_failure_value();
  // Dereferencing the optional gives an lvalue, so without the move the whole tree would be
  // copied.
  return std::move(*document);
}
