// Visibility of hostwin's exported functions.
#pragma once

#if defined(HOSTWIN_BUILDING)
#  define HOSTWIN_API __attribute__((visibility("default")))
#else
#  define HOSTWIN_API
#endif
