// CAtlException for the library's own throws: the public definition that
// callers catch, and the one way the library raises it.
#pragma once

#include "common/platform.h"
#include "modelinfo_errors.h"

namespace modelinfo {

[[noreturn]] inline void throw_atl_exception(HRESULT hr) { throw CAtlException(hr); }

}  // namespace modelinfo
