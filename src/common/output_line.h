// One diagnostic line of the library on standard output.
#pragma once

#include <iostream>
#include <string>

namespace modelinfo {

// The whole line, its end included, goes out in one unformatted write, so
// that lines of concurrent calls never mix and the caller's width, fill,
// flags and locale neither shape it nor are used up by it; then the flush a
// line end gives.
inline void write_output_line(std::string line) {
  line += '\n';
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cout.flush();
}

}  // namespace modelinfo
