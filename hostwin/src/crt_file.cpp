// Text-mode reading on top of a POSIX file: the stream is a fopencookie()
// wrapper whose read function folds CR LF into LF and stops at 0x1A.
#include <hostwin/crt.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct text_file {
  int fd = -1;
  bool ended = false;       // a 0x1A byte or the end of the file was met
  bool pending_cr = false;  // a CR at the end of the last raw chunk, not yet resolved
  size_t ready_begin = 0;   // decoded bytes not yet delivered: ready[begin, end)
  size_t ready_end = 0;
  char raw[8192];
  char ready[sizeof raw + 1];  // one raw chunk decodes to at most one byte more
};

// Decodes the next raw chunk into `ready`. Returns false on a read error.
bool refill(text_file* file) {
  file->ready_begin = file->ready_end = 0;
  while (file->ready_end == 0 && !file->ended) {
    ssize_t got = ::read(file->fd, file->raw, sizeof file->raw);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) {
      file->ended = true;
      if (file->pending_cr) file->ready[file->ready_end++] = '\r';  // a lone CR at the end stays
      file->pending_cr = false;
      break;
    }
    for (ssize_t i = 0; i < got; ++i) {
      char c = file->raw[i];
      if (file->pending_cr) {
        file->pending_cr = false;
        if (c != '\n') file->ready[file->ready_end++] = '\r';
      }
      if (c == 0x1A) {
        file->ended = true;
        break;
      }
      if (c == '\r') {
        file->pending_cr = true;
      } else {
        file->ready[file->ready_end++] = c;
      }
    }
  }
  return true;
}

ssize_t text_read(void* cookie, char* out, size_t size) {
  auto* file = static_cast<text_file*>(cookie);
  if (file->ready_begin == file->ready_end && !refill(file)) return -1;
  size_t available = file->ready_end - file->ready_begin;
  size_t count = available < size ? available : size;
  std::memcpy(out, file->ready + file->ready_begin, count);
  file->ready_begin += count;
  return static_cast<ssize_t>(count);
}

// Text-mode positions are whole-file ones only, as readers use them: the start,
// the end (whose offset is the raw size, an upper bound of what a read
// delivers), and the current raw position.
int text_seek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<text_file*>(cookie);
  if (*offset != 0 || (whence != SEEK_SET && whence != SEEK_END && whence != SEEK_CUR)) {
    errno = EINVAL;
    return -1;
  }
  off64_t position = ::lseek64(file->fd, 0, whence);
  if (position < 0) return -1;
  if (whence != SEEK_CUR) {
    file->ready_begin = file->ready_end = 0;
    file->pending_cr = false;
    file->ended = whence == SEEK_END;
  }
  *offset = position;
  return 0;
}

int text_close(void* cookie) {
  auto* file = static_cast<text_file*>(cookie);
  int result = ::close(file->fd);
  delete file;
  return result;
}

}  // namespace

std::FILE* _fsopen(const char* path, const char* mode, int /*shflag*/) {
  if (path == nullptr || mode == nullptr || (mode[0] != 'r')) {
    errno = EINVAL;
    return nullptr;
  }
  bool binary = std::strchr(mode, 'b') != nullptr;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return nullptr;
  }
  if (binary) {
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) ::close(fd);
    return stream;
  }
  auto* file = new (std::nothrow) text_file;
  if (file == nullptr) {
    ::close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  file->fd = fd;
  cookie_io_functions_t functions{};
  functions.read = text_read;
  functions.seek = text_seek;
  functions.close = text_close;
  std::FILE* stream = ::fopencookie(file, "r", functions);
  if (stream == nullptr) {
    ::close(fd);
    delete file;
  }
  return stream;
}
