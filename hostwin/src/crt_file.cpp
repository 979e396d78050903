// Text-mode reading on top of a POSIX file: the stream is a fopencookie()
// wrapper whose read function reads the file straight into the stream's
// buffer, then folds CR LF into LF and cuts at 0x1A in place. The buffer is
// as large as a small file, so that one read takes it whole, and large enough
// for a large one that reads are few (glibc copies every cookie stream's
// data through its buffer, however much a caller asks for at once).
#include <hostwin/crt.h>
#include <hostwin/crt_controls.h>
#include <hostwin/last_error.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char ctrl_z = 0x1A;
constexpr std::size_t no_fault = static_cast<std::size_t>(-1);
constexpr std::size_t largest_buffer = std::size_t{256} * 1024;

// Armed by the test control for the next stream.
std::atomic<std::size_t> next_read_fault{no_fault};

struct text_file {
  int fd = -1;
  std::FILE* stream = nullptr;
  std::unique_ptr<char[]> buffer;  // the stream's
  bool binary = false;             // raw bytes, no decoding (a stream opened "rb" with a fault armed)
  bool ended = false;              // a 0x1A byte or the end of the file was met
  bool pending_cr = false;         // a CR that ended the last read, held until the next byte shows whether LF follows
  std::size_t raw_read = 0;        // bytes read from the file so far
  std::size_t fail_after = no_fault;  // injected: reads fail with EIO past this many bytes
};

// read(2), retried when a signal interrupts it, and failing where a test asked.
ssize_t raw_read(text_file* file, char* out, std::size_t size) {
  if (file->fail_after != no_fault) {
    std::size_t left = file->fail_after > file->raw_read ? file->fail_after - file->raw_read : 0;
    if (left == 0) {
      errno = EIO;
      return -1;
    }
    if (size > left) size = left;
  }
  ssize_t got;
  do {
    got = ::read(file->fd, out, size);
  } while (got < 0 && errno == EINTR);
  if (got > 0) file->raw_read += static_cast<std::size_t>(got);
  return got;
}

// Decodes `length` raw bytes in place: cuts at the first 0x1A (which ends the
// file), drops the CR of every CR LF pair, and holds back a CR that ends the
// bytes while the file goes on. Returns how many bytes are delivered.
std::size_t decode_in_place(text_file* file, char* bytes, std::size_t length) {
  if (const void* mark = std::memchr(bytes, ctrl_z, length)) {
    length = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes);
    file->ended = true;
  }
  char* end = bytes + length;
  char* cr = static_cast<char*>(std::memchr(bytes, '\r', length));
  if (cr == nullptr) return length;
  char* write = cr;
  const char* read = cr;
  for (;;) {
    // `read` is at a CR.
    if (read + 1 == end) {
      if (file->ended) {
        *write++ = '\r';  // a CR before 0x1A stays
      } else {
        file->pending_cr = true;
      }
      break;
    }
    if (read[1] != '\n') *write++ = '\r';
    ++read;
    const char* next = static_cast<const char*>(std::memchr(read, '\r', static_cast<std::size_t>(end - read)));
    const char* stop = next != nullptr ? next : end;
    std::size_t run = static_cast<std::size_t>(stop - read);
    std::memmove(write, read, run);
    write += run;
    read = stop;
    if (next == nullptr) break;
  }
  return static_cast<std::size_t>(write - bytes);
}

// A CR held back and a caller who takes one byte: the next raw byte decides
// between LF (the pair) and CR, and is read again when it is not the LF.
ssize_t resolve_pending_cr_alone(text_file* file, char* out) {
  char next;
  ssize_t got = raw_read(file, &next, 1);
  if (got < 0) return -1;
  if (got == 1 && next == '\n') {
    file->pending_cr = false;
    *out = '\n';
    return 1;
  }
  if (got == 1) {
    if (::lseek64(file->fd, -1, SEEK_CUR) < 0) return -1;
    --file->raw_read;
  } else {
    file->ended = true;
  }
  file->pending_cr = false;
  *out = '\r';
  return 1;
}

ssize_t text_read(void* cookie, char* out, std::size_t size) {
  auto* file = static_cast<text_file*>(cookie);
  if (size == 0) return 0;
  if (file->binary) return raw_read(file, out, size);
  for (;;) {
    if (file->ended) {
      if (!file->pending_cr) return 0;
      file->pending_cr = false;  // a lone CR at the end stays
      *out = '\r';
      return 1;
    }
    std::size_t start = 0;
    if (file->pending_cr) {
      if (size == 1) return resolve_pending_cr_alone(file, out);
      out[0] = '\r';
      start = 1;
      file->pending_cr = false;
    }
    ssize_t got = raw_read(file, out + start, size - start);
    if (got < 0) {
      file->pending_cr = start == 1;
      return -1;
    }
    if (got == 0) {
      file->ended = true;
      if (start == 1) return 1;  // the held CR was the file's last byte
      return 0;
    }
    std::size_t delivered = decode_in_place(file, out, start + static_cast<std::size_t>(got));
    if (delivered > 0) return static_cast<ssize_t>(delivered);
    // Only a CR was read, and it is held back: read on.
  }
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
    file->pending_cr = false;
    file->ended = whence == SEEK_END;
    file->raw_read = static_cast<std::size_t>(position);
  }
  *offset = position;
  return 0;
}

// A text-mode stream has no descriptor of its own for fileno(): the one under
// it, by stream, for _fileno.
std::mutex text_streams_lock;
std::unordered_map<std::FILE*, int>& text_streams() {
  static auto* streams = new std::unordered_map<std::FILE*, int>;  // outlives every stream
  return *streams;
}

int text_close(void* cookie) {
  auto* file = static_cast<text_file*>(cookie);
  {
    std::lock_guard<std::mutex> hold(text_streams_lock);
    text_streams().erase(file->stream);
  }
  int result = ::close(file->fd);
  delete file;
  return result;
}

// Opens `path` for reading as both of the run-time's opens do: without
// waiting for a FIFO's writer, a directory refused; `info` what the open saw.
// The descriptor, or -1 with errno.
int open_for_reading(const char* path, struct stat& info) {
  // Without O_NONBLOCK a FIFO's open waits for a writer; the flag is cleared
  // again once the file is open, so reads wait as Windows' do.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  int flags = S_ISREG(info.st_mode) ? 0 : ::fcntl(fd, F_GETFL);  // a regular file's reads never wait anyway
  if (!S_ISREG(info.st_mode) && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

DWORD type_of(const struct stat& info) {
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

// What _sopen_s saw of each descriptor it opened and _close has not closed,
// and the read fault armed for it.
struct opened_descriptor {
  DWORD type = FILE_TYPE_UNKNOWN;
  std::size_t fail_after = no_fault;
  std::size_t raw_read = 0;
};
std::mutex descriptors_lock;
std::unordered_map<int, opened_descriptor>& opened_descriptors() {
  static auto* opened = new std::unordered_map<int, opened_descriptor>;  // outlives every descriptor
  return *opened;
}

}  // namespace

std::FILE* _fsopen(const char* path, const char* mode, int /*shflag*/) {
  if (path == nullptr || mode == nullptr || (mode[0] != 'r')) {
    errno = EINVAL;
    return nullptr;
  }
  bool binary = std::strchr(mode, 'b') != nullptr;
  struct stat info {};
  int fd = open_for_reading(path, info);
  if (fd < 0) return nullptr;
  std::size_t fail_after = next_read_fault.exchange(no_fault);
  if (binary && fail_after == no_fault) {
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
  file->binary = binary;
  file->fail_after = fail_after;
  cookie_io_functions_t functions{};
  functions.read = text_read;
  functions.seek = text_seek;
  functions.close = text_close;
  std::FILE* stream = ::fopencookie(file, "r", functions);
  if (stream == nullptr) {
    ::close(fd);
    delete file;
    return nullptr;
  }
  file->stream = stream;
  std::size_t buffer_size = static_cast<std::size_t>(info.st_size) + 1;
  if (buffer_size > largest_buffer) buffer_size = largest_buffer;
  file->buffer.reset(new (std::nothrow) char[buffer_size]);
  // Without our buffer, or if glibc refuses it, the stream keeps glibc's own.
  if (file->buffer) (void)std::setvbuf(stream, file->buffer.get(), _IOFBF, buffer_size);
  try {
    std::lock_guard<std::mutex> hold(text_streams_lock);
    text_streams().emplace(stream, fd);
  } catch (const std::bad_alloc&) {
    (void)std::fclose(stream);  // nothing was read or written: the failure is ENOMEM
    errno = ENOMEM;
    return nullptr;
  }
  return stream;
}

int _sopen_s(int* fd, const char* path, int oflag, int /*shflag*/, int /*pmode*/) {
  if (fd == nullptr) return errno = EINVAL;
  *fd = -1;
  if (path == nullptr || oflag != (_O_RDONLY | _O_BINARY)) return errno = EINVAL;
  struct stat info {};
  int opened = open_for_reading(path, info);
  if (opened < 0) return errno;
  try {
    std::lock_guard<std::mutex> hold(descriptors_lock);
    opened_descriptors()[opened] = {type_of(info), next_read_fault.exchange(no_fault), 0};
  } catch (const std::bad_alloc&) {
    ::close(opened);
    return errno = ENOMEM;
  }
  *fd = opened;
  return 0;
}

int _read(int fd, void* buffer, unsigned count) {
  std::size_t size = count > INT32_MAX ? INT32_MAX : count;
  bool counted = false;  // a fault is armed for this descriptor: reads past its bytes fail
  {
    std::lock_guard<std::mutex> hold(descriptors_lock);
    auto found = opened_descriptors().find(fd);
    if (found != opened_descriptors().end() && found->second.fail_after != no_fault) {
      const opened_descriptor& opened = found->second;
      std::size_t left = opened.fail_after > opened.raw_read ? opened.fail_after - opened.raw_read : 0;
      if (left == 0) {
        errno = EIO;
        return -1;
      }
      if (size > left) size = left;
      counted = true;
    }
  }
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (counted && got > 0) {
    std::lock_guard<std::mutex> hold(descriptors_lock);
    auto found = opened_descriptors().find(fd);
    if (found != opened_descriptors().end()) found->second.raw_read += static_cast<std::size_t>(got);
  }
  return static_cast<int>(got);
}

int _close(int fd) {
  {
    std::lock_guard<std::mutex> hold(descriptors_lock);
    opened_descriptors().erase(fd);
  }
  return ::close(fd);
}

int _fileno(std::FILE* stream) {
  {
    std::lock_guard<std::mutex> hold(text_streams_lock);
    auto found = text_streams().find(stream);
    if (found != text_streams().end()) return found->second;
  }
  return ::fileno(stream);
}

long long _filelengthi64(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    errno = EBADF;
    return -1;
  }
  return info.st_size;
}

std::intptr_t _get_osfhandle(int fd) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  return fd;  // whether it is open, the call given the handle finds out
}

DWORD GetFileType(HANDLE file) {
  auto fd = reinterpret_cast<std::intptr_t>(file);
  if (fd >= 0 && fd <= INT32_MAX) {
    std::lock_guard<std::mutex> hold(descriptors_lock);
    auto found = opened_descriptors().find(static_cast<int>(fd));
    if (found != opened_descriptors().end()) {
      SetLastError(static_cast<DWORD>(ERROR_SUCCESS));
      return found->second.type;
    }
  }
  struct stat info {};
  if (fd < 0 || fd > INT32_MAX || ::fstat(static_cast<int>(fd), &info) != 0) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(static_cast<DWORD>(ERROR_SUCCESS));
  return type_of(info);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  auto fd = reinterpret_cast<std::intptr_t>(file);
  struct stat info {};
  if (size == nullptr || fd < 0 || fd > INT32_MAX || ::fstat(static_cast<int>(fd), &info) != 0) {
    SetLastError(static_cast<DWORD>(size == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE));
    return FALSE;
  }
  size->QuadPart = info.st_size;
  return TRUE;
}

// Test controls: only in the tests' build of this library (hostwin/CMakeLists.txt).
#if defined(HOSTWIN_TEST_CONTROLS)
namespace hostwin::test {

void fail_next_file_read_after(std::size_t bytes) { next_read_fault.store(bytes); }

}  // namespace hostwin::test
#endif
