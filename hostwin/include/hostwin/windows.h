// hostwin: the Windows interfaces that modelinfo uses, provided on the host.
// One header per API family; this one gathers them as <windows.h> does.
#pragma once

#include <hostwin/types.h>
#include <hostwin/crt.h>
