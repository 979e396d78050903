// While one of these lives, what the library writes to standard output (with
// std::cout or printf) goes to standard error instead, in order with the
// tool's own messages there; standard output carries only the tool's results.
#pragma once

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

// Runs `body` with the library's output moved to standard error.
template <class Body>
auto with_library_output_on_stderr(Body&& body) {
  library_output_to_stderr moved;
  return body();
}

}  // namespace modelinfo::tool
