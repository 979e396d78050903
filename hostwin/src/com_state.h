// State shared by hostwin's COM, OLE Automation and WMI sources: the calling
// thread's apartment, the process's security, the faults tests inject and the
// counters of live objects.
#pragma once

#include <cstddef>
#include <optional>

#include <hostwin/com_controls.h>
#include <hostwin/types.h>

namespace hostwin::com_state {

// The calling thread's apartment: how many CoInitializeEx calls succeeded and
// are not yet balanced, and the concurrency model they chose.
struct apartment {
  std::size_t depth = 0;
  DWORD model = 0;
};
apartment& current_apartment();
inline bool com_ready() { return current_apartment().depth > 0; }

// True for the first caller in the process only.
bool claim_security();

// The HRESULT a test injected for the next call of `step`, used up by this call.
std::optional<HRESULT> take_fault(test::com_step step);
// False when a test made this allocation of `kind` fail.
bool allocation_allowed(test::allocation kind);

void bstr_created();
void bstr_freed();
void safearray_created();
void safearray_freed();
void object_created();
void object_destroyed();
// Every method call on one of hostwin's interfaces; those made on a thread
// without COM are counted for tests.
void interface_called();

}  // namespace hostwin::com_state
