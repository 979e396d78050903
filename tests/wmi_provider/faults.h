// The provider's failing steps, for tests: MODELINFO_WMI_PROVIDER_FAULT holds
// "<step> <hresult in hexadecimal>", and the next call of that step fails with
// that HRESULT. The setting is taken away when it is used, so it fails one
// call only, as the host layer's injected faults do.
#pragma once

#include <optional>

#include <windows.h>

namespace modelinfo_provider {

enum class step { co_create_instance, connect_server, co_set_proxy_blanket, exec_query, enum_next, get_property };

// The HRESULT to fail `which` with, once; nothing when no fault is set for it.
std::optional<HRESULT> take_fault(step which);

}  // namespace modelinfo_provider
