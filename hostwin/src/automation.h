// OLE Automation allocations for hostwin's own objects (the values a WMI
// class object hands out). Counted as live like the caller's, but not subject
// to the allocation faults tests inject, which aim at the caller's own calls.
#pragma once

#include <cstddef>

#include <hostwin/oleauto.h>

namespace hostwin {

// A BSTR of `length` characters copied from `text` (uninitialised when text
// is null); nullptr when memory runs out.
BSTR allocate_bstr(const OLECHAR* text, std::size_t length);
// A one-dimensional array; nullptr when memory runs out or `vt` is not an
// element type hostwin supports.
SAFEARRAY* allocate_vector(VARTYPE vt, LONG lower_bound, ULONG count);

}  // namespace hostwin
