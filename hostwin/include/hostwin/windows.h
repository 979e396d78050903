// hostwin: the Windows interfaces that modelinfo uses, provided on the host.
// One header per API family; this one gathers them as <windows.h> does.
#pragma once

#include <hostwin/types.h>
#include <hostwin/crt.h>
#include <hostwin/crt_text.h>
#include <hostwin/registry.h>
#include <hostwin/last_error.h>
#include <hostwin/codepage.h>
#include <hostwin/oleauto.h>
#include <hostwin/com.h>
#include <hostwin/wbem.h>
#include <hostwin/comdef.h>
