// Help that fits 80 columns: CLI11's help with each longer line broken at
// blanks, a continuation lined up under an option's description (after its
// run of two or more blanks), else under the line's own indentation. The
// man page is made from this help, its lines joined again into paragraphs.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace modelinfo::tool {

constexpr std::size_t help_width = 80;

// TEXT with every line longer than help_width broken as the help's are.
std::string wrap_help_lines(const std::string& text);

// The formatter the tool's command line and each of its commands use.
std::shared_ptr<CLI::Formatter> make_help_formatter();

}  // namespace modelinfo::tool
