#include "fleet_check.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "colour.h"
#include "config_lookup.h"
#include "errors.h"
#include "identity_inputs.h"
#include "library_output.h"
#include "modelinfo.h"
#include "source_text.h"
#include "text.h"
#include "tool.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;

struct missing_setting {
  std::string key;
  std::string reason;
};

struct board_row {
  std::string board;
  std::string kind;   // of file
  std::string error;  // the file could not be taken as a board
  identity_decision decision;
  std::string entry;  // the entry's JSON pointer, when the configuration has one
  std::string gap;    // why it has none
  std::vector<missing_setting> missing;
  std::vector<std::string> warnings;

  bool passes() const { return error.empty() && !entry.empty() && missing.empty(); }
};

// The files named, each folder's regular files in name order (not its subfolders).
std::vector<std::string> board_files(const std::vector<std::string>& named) {
  std::vector<std::string> files;
  for (const std::string& path : named) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    std::string folder = path;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    std::vector<std::string> inside;
    for (const auto& item : std::filesystem::directory_iterator(path, error)) {
      std::error_code kind_error;
      // Named as the folder was given, with '/', on every build.
      if (item.is_regular_file(kind_error)) inside.push_back(folder + item.path().filename().string());
    }
    if (error) throw std::runtime_error(path + " cannot be listed: " + error.message());
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

board_row check_board(const std::string& path, const json& document, const std::vector<std::string>& required) {
  board_row row;
  row.board = path;
  try {
    identity_inputs inputs = read_board_file(path);
    row.kind = board_file_kind(path);
    row.decision = decide_identity(inputs);
    row.warnings = board_text_warnings(inputs);
  } catch (const std::exception& error) {
    row.error = error.what();
    return row;
  }
  if (row.decision.source == identity_source::none) return row;
  std::vector<std::string> members{row.decision.name, row.decision.serial};
  row.gap = first_gap(document, members, false);
  if (!row.gap.empty()) return row;
  row.entry = json_pointer(members);
  for (const std::string& key : required) {
    members.push_back(key);
    if (std::string gap = first_gap(document, members, true); !gap.empty()) row.missing.push_back({key, gap});
    members.pop_back();
  }
  return row;
}

// Characters as a terminal shows them (UTF-8 lead bytes), for the columns.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A text in double quotes, each byte beyond ASCII as \xHH: identity bytes
// need not be UTF-8, and a terminal would show them otherwise than they are.
std::string escaped_bytes(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 0xF];
    }
  }
  return shown + "\"";
}

std::string identity_text(const board_row& row) {
  if (!row.error.empty()) return "-";
  if (row.decision.source == identity_source::none) return "(none)";
  return escaped_bytes(row.decision.name) + " / " + escaped_bytes(row.decision.serial);
}

std::string verdict_text(const board_row& row) {
  if (!row.error.empty()) return "FAIL: " + row.error;
  if (row.decision.source == identity_source::none) return "FAIL: nothing to identify from";
  if (row.entry.empty()) return "FAIL: no entry: " + row.gap;
  std::string text = row.missing.empty() ? "entry " + row.entry : "FAIL: entry " + row.entry;
  for (const missing_setting& each : row.missing) text += "; " + each.reason;
  return text;
}

json row_json(const board_row& row) {
  json missing = json::array();
  for (const missing_setting& each : row.missing) missing.push_back({{"key", each.key}, {"reason", each.reason}});
  bool identified = row.error.empty() && row.decision.source != identity_source::none;
  return {{"board", row.board},
          {"kind", row.kind.empty() ? json(nullptr) : json(row.kind)},
          {"error", row.error.empty() ? json(nullptr) : json(row.error)},
          {"source", row.error.empty() ? json(source_name(row.decision.source)) : json(nullptr)},
          {"systemConfiguration", identified ? json(row.decision.name) : json(nullptr)},
          {"serialNumber", identified ? json(row.decision.serial) : json(nullptr)},
          {"entry", row.entry.empty() ? json(nullptr) : json(row.entry)},
          {"gap", row.gap.empty() ? json(nullptr) : json(row.gap)},
          {"missing", missing},
          {"warnings", row.warnings},
          {"passes", row.passes()}};
}

}  // namespace

int run_fleet_check(const fleet_request& request) {
  // Read and indexed once: the document's objects find members by name.
  if (std::optional<std::string> problem = file_problem(request.file))
    throw tool_error("cannot-open", request.file + " cannot be opened: " + *problem);
  json document = with_library_output_on_stderr([&] { return ReadJson(request.file); });

  std::vector<board_row> rows;
  for (const std::string& path : board_files(request.boards))
    rows.push_back(check_board(path, document, request.required));
  std::size_t failed = static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const board_row& row) { return !row.passes(); }));

  if (request.json_output) {
    json listed = json::array();
    for (const board_row& row : rows) listed.push_back(row_json(row));
    std::cout << json_line({{"file", request.file},
                            {"required", request.required},
                            {"boards", listed},
                            {"passed", rows.size() - failed},
                            {"failed", failed}})
              << "\n";
    return failed == 0 ? exit_done : exit_failed;
  }

  const colours paint = standard_output_colours(true);
  std::size_t board_width = 5, identity_width = 8, source_width = 6;
  for (const board_row& row : rows) {
    board_width = std::max(board_width, characters(row.board));
    identity_width = std::max(identity_width, characters(identity_text(row)));
    source_width = std::max(source_width, row.error.empty() ? std::string(source_name(row.decision.source)).size() : 1);
  }
  auto padded = [](std::string text, std::size_t width) {
    std::size_t shown = characters(text);
    if (shown < width) text.append(width - shown, ' ');
    return text;
  };
  std::cout << padded("BOARD", board_width) << "  " << padded("IDENTITY", identity_width) << "  "
            << padded("SOURCE", source_width) << "  ENTRY\n";
  for (const board_row& row : rows) {
    std::cout << padded(row.board, board_width) << "  " << padded(identity_text(row), identity_width) << "  "
              << padded(row.error.empty() ? source_name(row.decision.source) : "-", source_width) << "  "
              << (row.passes() ? paint.good : paint.fault) << verdict_text(row) << paint.reset << "\n";
    for (const std::string& warning : row.warnings)
      std::cout << "  " << paint.note << "warning: " << warning << paint.reset << "\n";
  }
  std::cout << request.file << ": " << rows.size() << (rows.size() == 1 ? " board, " : " boards, ")
            << rows.size() - failed << " pass, " << failed << (failed == 1 ? " fails" : " fail") << "\n";
  return failed == 0 ? exit_done : exit_failed;
}

}  // namespace modelinfo::tool
