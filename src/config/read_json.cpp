// ReadJson: one configuration file, read whole and parsed strictly.
#include "modelinfo.h"

#include "config/config_text.h"
#include "config/first_member_builder.h"
#include "config/json_input.h"

// The export's signature takes the path by value.
nlohmann::json ReadJson(std::string path) {  // NOLINT(performance-unnecessary-value-param)
  std::optional<std::string> text = modelinfo::read_config_text(path);
  if (!text) return modelinfo::open_failure_value();

  nlohmann::json document;
  modelinfo::first_member_builder builder(document);
  modelinfo::parse_json_text(*text, builder);
  return document;
}
