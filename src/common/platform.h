// The one place the library meets the platform: the Windows SDK on Windows,
// hostwin's stand-ins for the same interfaces elsewhere. Nothing else in the
// library tells the two builds apart.
#pragma once

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <share.h>
#  include <stdio.h>
#  include <io.h>
#  include <fcntl.h>
// COM, OLE Automation, WMI and the COM support library's _com_error.
#  include <objbase.h>
#  include <oleauto.h>
#  include <wbemidl.h>
#  include <comdef.h>
#  define WIDE(text) L##text
#else
#  include <hostwin/windows.h>
#  define WIDE(text) u##text
#endif
