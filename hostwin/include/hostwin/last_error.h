// The calling thread's last-error code, as kernel32 keeps it.
#pragma once

#include <hostwin/types.h>

HOSTWIN_API DWORD GetLastError();
HOSTWIN_API void SetLastError(DWORD code);
