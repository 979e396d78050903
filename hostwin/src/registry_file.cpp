/*
 * Moves the whole store between an open descriptor and memory: the header is read and judged
 * first, the body only once its stated length agrees with the file's, and the joined bytes then go
 * to parse, while writing puts out bytes that are already built.
 */
#include "registry_file.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "registry_errors.h"

namespace hostwin::registry {
namespace {

// Reads up to `size` bytes at `offset`; fewer only at the file's end.
LONG read_at(int fd, char* into, std::size_t size, off_t offset, std::size_t& got) {
  got = 0;
  while (got < size) {
    // pread takes its own offset, so the descriptor's position is neither used nor moved; a short
    // read goes on from offset plus got.
    ssize_t read = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno == EISDIR ? ERROR_CANTOPEN : ERROR_REGISTRY_IO_FAILED;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return ERROR_SUCCESS;
}

}  // namespace

LONG read_store_file(int fd, off_t size, key_tree& out, std::string& why) {
  if (size < 0) return ERROR_REGISTRY_IO_FAILED;
  std::string bytes(std::min<std::size_t>(header_size, static_cast<std::size_t>(size)), '\0');
  std::size_t got = 0;
  LONG status = read_at(fd, bytes.data(), bytes.size(), 0, got);
  if (status != ERROR_SUCCESS) return status;
  bytes.resize(got);
  status = check_header(bytes, static_cast<std::uint64_t>(size), why);
  if (status != ERROR_SUCCESS) return status;
  // One byte more than the file should hold: a file that grew shows.
  bytes.resize(static_cast<std::size_t>(size) + 1);
  status = read_at(fd, bytes.data() + header_size, bytes.size() - header_size, static_cast<off_t>(header_size), got);
  if (status != ERROR_SUCCESS) return status;
  // Say size is 100: a file that has grown yields 101 bytes here, one cut to 90 yields 90, and
  // either disagrees with the length in the header, so parse fails.
  bytes.resize(header_size + got);
  if (parse(bytes, out) != ERROR_SUCCESS) {
    why = bytes.size() != static_cast<std::size_t>(size)
              ? "it changed while it was read"
              : "its contents do not match their checksum or cannot be a store";
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

LONG write_whole(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // write may take fewer bytes than asked, so the next turn goes on after those already taken.
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return error_of_errno(errno, ERROR_PATH_NOT_FOUND);
    done += static_cast<std::size_t>(put);
  }
  return ERROR_SUCCESS;
}

}  // namespace hostwin::registry
