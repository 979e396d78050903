// Captures what a call writes to the process's standard output, at the file
// descriptor, so both std::cout and printf (also from inside the library's DLL,
// which shares the C run-time with the test) land in the capture exactly as
// they are written.
#pragma once

#include <functional>
#include <string>

namespace modelinfo::test {

// The line end as it reaches standard output: msvcrt's text mode writes CR LF.
#if defined(_WIN32)
inline constexpr const char* line_end = "\r\n";
#else
inline constexpr const char* line_end = "\n";
#endif

// Runs `body` with standard output redirected and returns what it wrote.
// Exceptions from `body` pass through after standard output is restored.
std::string capture_stdout(const std::function<void()>& body);

}  // namespace modelinfo::test
