/*
 * Moves standard output, and in one class standard error too, by swapping the process's file
 * descriptors, so that text from both std::cout and printf is caught. Each class saves duplicates
 * of the original descriptors and puts them back at the end, with -1 marking one that is not held.
 * Buffers are flushed before each switch, or text would come out on the wrong side of it.
 */
#include "library_output.h"

#include <cstdio>
#include <iostream>
#include <utility>

#if defined(_WIN32)
#  include <io.h>
#  define tool_dup _dup
#  define tool_dup2 _dup2
#  define tool_close _close
#else
#  include <unistd.h>
#  define tool_dup ::dup
#  define tool_dup2 ::dup2
#  define tool_close ::close
#endif

namespace modelinfo::tool {
namespace {

// Both of the library's ways to write, so that nothing buffered crosses the switch.
void flush_standard_output() {
  std::cout.flush();
  (void)std::fflush(stdout);  // a stdout that cannot be written loses the text either way
}

constexpr int stdout_descriptor = 1;
constexpr int stderr_descriptor = 2;

}  // namespace

library_output_to_stderr::library_output_to_stderr() {
  flush_standard_output();
  std::cerr.flush();
  saved_stdout_ = tool_dup(stdout_descriptor);
  // If the move fails, the duplicate is closed and output stays where it was; the destructor then
  // only flushes.
  if (saved_stdout_ >= 0 && tool_dup2(stderr_descriptor, stdout_descriptor) < 0) {
    tool_close(saved_stdout_);
    saved_stdout_ = -1;
  }
}

library_output_to_stderr::~library_output_to_stderr() {
  flush_standard_output();
  if (saved_stdout_ < 0) return;
  tool_dup2(saved_stdout_, stdout_descriptor);
  tool_close(saved_stdout_);
}

library_output_kept::library_output_kept() {
  flush_standard_output();
  std::cerr.flush();
  file_ = std::tmpfile();
  if (file_ != nullptr) {
    saved_stdout_ = tool_dup(stdout_descriptor);
    saved_stderr_ = tool_dup(stderr_descriptor);
  }
  // Both descriptors share the temporary file's one offset, so the two streams' writes follow each
  // other instead of overwriting.
  if (saved_stdout_ >= 0 && saved_stderr_ >= 0 && tool_dup2(fileno(file_), stdout_descriptor) >= 0 &&
      tool_dup2(fileno(file_), stderr_descriptor) >= 0)
    return;
  // No file to keep it in: to standard error as it comes.
  if (saved_stderr_ >= 0) {
    // Standard error has to be back in place before standard output is pointed at it below.
    tool_dup2(saved_stderr_, stderr_descriptor);
    tool_close(saved_stderr_);
    saved_stderr_ = -1;
  }
  if (file_ != nullptr) (void)std::fclose(file_);
  file_ = nullptr;
  // A duplicate already taken is kept: by now descriptor 1 may lead to the temporary file, and a
  // new one would save that.
  if (saved_stdout_ < 0) saved_stdout_ = tool_dup(stdout_descriptor);
  if (saved_stdout_ >= 0 && tool_dup2(stderr_descriptor, stdout_descriptor) < 0) {
    tool_close(saved_stdout_);
    saved_stdout_ = -1;
  }
}

std::string library_output_kept::take() {
  flush_standard_output();
  std::cerr.flush();
  (void)std::fflush(stderr);
  // Pointers to the members let the loop reset them to -1, so the destructor's call after an
  // explicit take() restores nothing twice.
  for (auto [saved, descriptor] :
       {std::pair{&saved_stdout_, stdout_descriptor}, std::pair{&saved_stderr_, stderr_descriptor}}) {
    if (*saved < 0) continue;
    tool_dup2(*saved, descriptor);
    tool_close(*saved);
    *saved = -1;
  }
  std::string text;
  if (file_ == nullptr) return text;
  // The writes left the shared offset at the end of the text.
  std::rewind(file_);
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, got);
  (void)std::fclose(file_);  // a temporary file: removed as it closes
  file_ = nullptr;
  return text;
}

library_output_kept::~library_output_kept() { (void)take(); }

}  // namespace modelinfo::tool
