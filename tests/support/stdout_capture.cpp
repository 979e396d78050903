/*
 * Collects standard output by pointing file descriptor 1 at a file in a temporary folder while the
 * body runs, then reading that file back. The redirection is an object with its own scope, so
 * descriptor 1 is restored whether the body returns or throws. Descriptor 1 belongs to the whole
 * process, so output from other threads during the call lands in the capture too.
 */
#include "support/stdout_capture.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "support/temp_dir.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <sys/stat.h>
#  define dup _dup
#  define dup2 _dup2
#  define close _close
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace modelinfo::test {
namespace {

int open_capture_file(const std::string& path) {
#if defined(_WIN32)
  // Text mode, like the console or pipe a Windows program normally writes to.
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#endif
}

class redirected_stdout {
 public:
  explicit redirected_stdout(const std::string& path) {
    // Text buffered before the capture must leave through the old descriptor, or it would show up
    // in the file.
    flush();
    saved_ = dup(1);
    int target = open_capture_file(path);
    if (saved_ < 0 || target < 0 || dup2(target, 1) < 0) throw std::runtime_error("cannot redirect stdout");
    close(target);
  }
  ~redirected_stdout() {
    // What the body left in the buffers has to reach the file before descriptor 1 points
    // elsewhere.
    flush();
    dup2(saved_, 1);
    close(saved_);
  }
  redirected_stdout(const redirected_stdout&) = delete;
  redirected_stdout& operator=(const redirected_stdout&) = delete;

 private:
  static void flush() {
    // std::cout goes first because it may hand its text to the buffer of stdout, which the next
    // line empties.
    std::cout.flush();
    std::fflush(stdout);
  }
  int saved_ = -1;
};

}  // namespace

std::string capture_stdout(const std::function<void()>& body) {
  temp_dir dir;
  std::string path = dir.file("stdout.txt");
  {
    redirected_stdout redirect(path);
    body();
  }
  // Read only after the redirection has ended and flushed; binary mode keeps a CR LF as two bytes.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace modelinfo::test
