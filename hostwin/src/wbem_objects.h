// hostwin's WBEM objects: the locator that CoCreateInstance makes, and what
// it leads to.
#pragma once

#include <hostwin/com.h>

namespace hostwin {

// A new locator, as the interface `riid` (IWbemLocator or IUnknown).
HRESULT create_wbem_locator(REFIID riid, void** object);

// True for the objects that stand for proxies of the WMI service (services
// and enumerators), on which a proxy blanket can be set.
bool is_wbem_proxy(IUnknown* object);

}  // namespace hostwin
