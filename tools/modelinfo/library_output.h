// While one of these lives, what the library writes to standard output (with
// std::cout or printf) goes to standard error instead, in order with the
// tool's own messages there; standard output carries only the tool's results.
#pragma once

#include <cstdio>
#include <string>

namespace modelinfo::tool {

class library_output_to_stderr {
 public:
  library_output_to_stderr();
  ~library_output_to_stderr();
  library_output_to_stderr(const library_output_to_stderr&) = delete;
  library_output_to_stderr& operator=(const library_output_to_stderr&) = delete;

 private:
  int saved_stdout_;  // -1 when standard output could not be moved
};

// While one of these lives, what the library (and under it the platform)
// writes to standard output or standard error is kept aside, in a temporary
// file, for the caller to pass on; where no temporary file can be made it
// goes to standard error at once.
class library_output_kept {
 public:
  library_output_kept();
  ~library_output_kept();
  library_output_kept(const library_output_kept&) = delete;
  library_output_kept& operator=(const library_output_kept&) = delete;

  // What was written so far; standard output is the tool's again after this.
  std::string take();

 private:
  std::FILE* file_ = nullptr;
  int saved_stdout_ = -1;
  int saved_stderr_ = -1;
};

// Runs `body` with the library's output moved to standard error.
template <class Body>
auto with_library_output_on_stderr(Body&& body) {
  library_output_to_stderr moved;
  return body();
}

}  // namespace modelinfo::tool
