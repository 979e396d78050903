// Registry test controls and counters (see test_controls.h).
#pragma once

#include <cstddef>

#include <hostwin/api.h>

namespace hostwin::test {

// Key handles opened or created and not yet closed, in this process.
HOSTWIN_API std::size_t live_key_handles();

// While set, every write to the store (RegCreateKeyExW of a missing key,
// RegSetValueExW, RegDeleteTreeW) fails with ERROR_ACCESS_DENIED, as for a
// store opened read-only.
HOSTWIN_API void refuse_registry_writes(bool refuse);

}  // namespace hostwin::test
