/*
 * Works out whether standard output can show colour and hands back either the ANSI sequences to
 * wrap text in or a set of empty strings, so callers can print them without a test of their own.
 */
#include "colour.h"

#include <cstdlib>

#if defined(_WIN32)
#  include "common/platform.h"
#else
#  include <unistd.h>
#endif

namespace modelinfo::tool {
namespace {

// A variable set to the empty string counts the same as an unset one.
bool set_and_not_empty(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): the tool reads the environment only
  return value != nullptr && *value != '\0';
}

bool terminal_takes_colour() {
  if (set_and_not_empty("NO_COLOR")) return false;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
  if (const char* term = std::getenv("TERM"); term != nullptr && std::string(term) == "dumb") return false;
#if defined(_WIN32)
  if (_isatty(1) == 0) return false;
  // A console shows escape sequences only once asked to.
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  constexpr DWORD virtual_terminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  // A console already in this mode is left as it is; otherwise colour is on only if the mode can
  // be set.
  return (mode & virtual_terminal) != 0 || SetConsoleMode(console, mode | virtual_terminal);
#else
  return ::isatty(1) != 0;
#endif
}

}  // namespace

colours standard_output_colours(bool wanted) {
  if (!wanted || !terminal_takes_colour()) return {};
  return {"\033[1m", "\033[31m", "\033[33m", "\033[32m", "\033[0m"};
}

}  // namespace modelinfo::tool
