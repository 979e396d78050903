/*
 * Works on text already fetched: picks the source of an identity and cuts its name and serial
 * number out, with no registry or WMI access. decide_identity returns at the first source that
 * answers, using the same small helpers that GetModelInfo calls step by step. The views they
 * return point into the caller's string, which must outlive them.
 */
#include "model/identity_decision.h"

namespace modelinfo {

std::optional<placeholder_found> find_placeholder(const std::vector<std::string>& options) {
  // Entry order outranks marker order: the second marker in entry 0 is reported before the first
  // marker in entry 1.
  for (std::size_t entry = 0; entry < options.size(); ++entry)
    for (const char* marker : placeholder_markers)
      if (options[entry].find(marker) != std::string::npos) return placeholder_found{entry, marker};
  return std::nullopt;
}

std::size_t identity_entry_index(const std::vector<std::string>& options) {
  // The count is tested before options[1] is touched. {"A", "B"} gives 0, {"", "AB"} gives 1.
  return options.size() > 1 && options[1].size() >= 2 ? 1 : 0;
}

std::string_view board_name(const std::string& entry) { return std::string_view(entry).substr(0, board_name_length); }

std::string_view board_serial(const std::string& entry) {
  // Without the size test, substr would throw for an entry under ten bytes. "ABCDEFGHIJK" gives
  // "K".
  return entry.size() > board_serial_offset ? std::string_view(entry).substr(board_serial_offset, 1)
                                            : std::string_view();
}

std::string_view computer_model_name(const std::string& model) {
  return std::string_view(model).substr(0, model_name_length);
}

const char* source_name(identity_source source) {
  switch (source) {
    case identity_source::stored_identity:
      return "stored identity";
    case identity_source::board_identity:
      return "board identity";
    case identity_source::stored_model_name:
      return "stored model name";
    case identity_source::computer_model:
      return "computer model";
    case identity_source::none:
      break;
  }
  return "none";
}

identity_decision decide_identity(const identity_inputs& inputs) {
  identity_decision decision;
  // Presence counts, not content: two empty stored texts still end the decision here, and stores
  // stays false.
  if (inputs.stored_configuration && inputs.stored_serial) {
    decision.source = identity_source::stored_identity;
    decision.name = *inputs.stored_configuration;
    decision.serial = *inputs.stored_serial;
    return decision;
  }
  if (inputs.options.empty()) return decision;  // nothing to decode, nothing stored

  decision.placeholder = find_placeholder(inputs.options);
  if (!decision.placeholder) {
    decision.source = identity_source::board_identity;
    decision.identity_entry = identity_entry_index(inputs.options);
    const std::string& entry = inputs.options[*decision.identity_entry];
    decision.name = board_name(entry);
    decision.serial = board_serial(entry);
    decision.stores = !decision.name.empty();
    return decision;
  }
  // An empty stored model name also ends here, unstored, without falling through to the computer
  // model.
  if (inputs.stored_model_name) {
    decision.source = identity_source::stored_model_name;
    decision.name = *inputs.stored_model_name;
    decision.serial = "0";
    decision.stores = !decision.name.empty();
    return decision;
  }
  // The source stays none, but the placeholder found above is still returned.
  if (inputs.computer_model.empty()) return decision;
  decision.source = identity_source::computer_model;
  decision.name = computer_model_name(inputs.computer_model[0]);
  decision.serial = "0";
  decision.stores = !decision.name.empty();
  return decision;
}

}  // namespace modelinfo
