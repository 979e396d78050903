// The C run-time's shared-mode open: a text-mode FILE* as msvcrt gives it.
#pragma once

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
// directory cannot be opened (EACCES), as on Windows.
HOSTWIN_API std::FILE* _fsopen(const char* path, const char* mode, int shflag);
