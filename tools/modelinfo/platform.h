// The platform interfaces the tool calls besides the library's exports: the
// registry and COM support of Windows, or hostwin's on the host.
#pragma once

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <comdef.h>
#else
#  include <hostwin/windows.h>
#endif
