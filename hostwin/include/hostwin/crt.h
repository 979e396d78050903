// The C run-time's shared-mode open, a text-mode FILE* as msvcrt gives it, and
// what a reader asks of the file behind it.
#pragma once

#include <cstdint>
#include <cstdio>

#include <hostwin/types.h>

constexpr int _SH_DENYRW = 0x10;
constexpr int _SH_DENYWR = 0x20;
constexpr int _SH_DENYRD = 0x30;
constexpr int _SH_DENYNO = 0x40;

// Opens `path` for reading. Mode "r" (or "rt") is text mode: each CR LF pair
// is delivered as LF and a 0x1A byte ends the content, as on Windows; "rb" is
// binary. The host has no share modes, so every share flag behaves as
// _SH_DENYNO, which is what readers of a file others may write need. A
// directory cannot be opened (EACCES), as on Windows. Opening never waits:
// a FIFO without a writer opens at once, as a pipe does on Windows (reads then
// wait for data, as there).
HOSTWIN_API std::FILE* _fsopen(const char* path, const char* mode, int shflag);

constexpr int _O_RDONLY = 0x0000;
constexpr int _O_BINARY = 0x8000;

// Opens `path` for reading its bytes as they are (`oflag` _O_RDONLY |
// _O_BINARY; any other is EINVAL), as _fsopen opens: every share flag is
// _SH_DENYNO, a directory is EACCES, and opening never waits. Returns 0 with
// the descriptor in `*fd`, or the error (errno too) with -1 there. Give it
// back with _close.
HOSTWIN_API int _sopen_s(int* fd, const char* path, int oflag, int shflag, int pmode);
// Reads up to `count` bytes (at most INT_MAX): how many, 0 at the end, -1
// with errno on a failure.
HOSTWIN_API int _read(int fd, void* buffer, unsigned count);
HOSTWIN_API int _close(int fd);

// A file handle is the descriptor itself on the host.
using HANDLE = void*;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// The descriptor under a stream, text-mode ones included.
HOSTWIN_API int _fileno(std::FILE* stream);
// The size in bytes of the file behind a descriptor, -1 (EBADF) when it is not open.
HOSTWIN_API long long _filelengthi64(int fd);
// The handle behind a descriptor, -1 for a negative one. Unlike Windows it
// does not look the descriptor up (a system call on every read of a file):
// a handle of a descriptor that is not open fails where it is used.
HOSTWIN_API std::intptr_t _get_osfhandle(int fd);

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

// What Windows calls the handle's file: a regular file or a directory (and a
// block device, as a volume is there) is a disk file, a character device a
// character file, a FIFO or a socket a pipe. FILE_TYPE_UNKNOWN with
// ERROR_INVALID_HANDLE for a handle that is not open.
// A descriptor _sopen_s opened is answered from what the open saw (what kind
// of file it is cannot change while it stays open), without a system call.
HOSTWIN_API DWORD GetFileType(HANDLE file);

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// The size in bytes of the file behind the handle now; FALSE with
// ERROR_INVALID_HANDLE for a handle that is not open.
HOSTWIN_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
