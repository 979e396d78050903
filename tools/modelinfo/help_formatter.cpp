#include "help_formatter.h"

#include <cctype>
#include <sstream>

namespace modelinfo::tool {
namespace {

// Where a line's continuation starts: after an option's name and its run of
// two or more blanks, else after the line's own indentation.
std::size_t continuation_column(const std::string& line) {
  std::size_t text = line.find_first_not_of(' ');
  if (text == std::string::npos) return 0;
  std::size_t gap = line.find("  ", text);
  if (gap != std::string::npos) {
    std::size_t description = line.find_first_not_of(' ', gap);
    if (description != std::string::npos && description < help_width / 2) return description;
  }
  return text;
}

void wrap_line(const std::string& line, std::string& out) {
  if (line.size() <= help_width) {
    out += line;
    return;
  }
  std::size_t indent = continuation_column(line);
  std::string current = line.substr(0, indent);
  bool fresh = true;  // nothing after the indentation yet
  std::istringstream words(line.substr(indent));
  for (std::string word; words >> word;) {
    if (!fresh && current.size() + 1 + word.size() > help_width) {
      out += current + "\n";
      current.assign(indent, ' ');
      fresh = true;
    }
    current += (fresh ? "" : " ") + word;
    fresh = false;
  }
  out += current;
}

// Whether a line of prose starts a part of its own ("Exit codes: ...").
bool starts_a_part(const std::string& line) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isupper(static_cast<unsigned char>(line[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i)
    if (!std::islower(static_cast<unsigned char>(line[i])) && line[i] != ' ') return false;
  return true;
}

// Prose written with line breaks anywhere, as paragraphs: a line at the left
// margin joins the line before it when that is prose too; an indented line (a
// table's row) and a blank line stay as they are.
std::string reflow(const std::string& text) {
  std::string out;
  bool after_prose = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool prose = !line.empty() && line[0] != ' ';
    if (prose && after_prose && !starts_a_part(line)) {
      out += ' ';
    } else if (start > 0) {
      out += '\n';
    }
    out += line;
    after_prose = prose;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!text.empty() && text.back() == '\n') out += '\n';
  return out;
}

class wrapping_formatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return wrap_help_lines(CLI::Formatter::make_help(app, std::move(name), mode));
  }
  // An option's description is prose: one line, wrapped under its column.
  std::string make_option_desc(const CLI::Option* option) const override {
    std::string text = CLI::Formatter::make_option_desc(option);
    for (char& c : text)
      if (c == '\n') c = ' ';
    return text;
  }
  std::string make_description(const CLI::App* app) const override {
    return reflow(CLI::Formatter::make_description(app));
  }
  std::string make_footer(const CLI::App* app) const override { return reflow(CLI::Formatter::make_footer(app)); }
};

}  // namespace

std::string wrap_help_lines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      wrap_line(text.substr(start), out);
      break;
    }
    wrap_line(text.substr(start, end - start), out);
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::shared_ptr<CLI::Formatter> make_help_formatter() { return std::make_shared<wrapping_formatter>(); }

}  // namespace modelinfo::tool
