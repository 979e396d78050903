// COM, OLE Automation and WMI test controls and counters (see test_controls.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include <hostwin/api.h>

namespace hostwin::test {

// The COM and WMI steps whose result a test can force.
enum class com_step {
  co_initialize_ex,
  co_initialize_security,
  co_create_instance,
  connect_server,
  co_set_proxy_blanket,
  exec_query,
  enum_next,
  get_property,
};

// The next call of `step` does nothing and returns `hr` (for enum_next: no
// object and `hr`; for get_property: the VARIANT left VT_EMPTY and `hr`).
// Each injected fault is used once.
HOSTWIN_API void fail_com_step(com_step step, std::int32_t hr);

// The allocation after `count` more successful ones of the given kind fails
// (count 0: the very next one). BSTR: SysAllocString, SysAllocStringLen and
// the copies SafeArrayGetElement makes.
enum class allocation { bstr, safearray };
HOSTWIN_API void fail_allocation_after(allocation kind, std::size_t count);

// Forgets every injected fault that has not fired yet.
HOSTWIN_API void clear_com_faults();

// Live objects in this process (BSTRs, SAFEARRAYs, COM interfaces: each
// reference counted once per object still alive) and this thread's COM
// initialisation depth (successful CoInitializeEx calls not yet balanced).
HOSTWIN_API std::size_t live_bstrs();
HOSTWIN_API std::size_t live_safearrays();
HOSTWIN_API std::size_t live_interfaces();
HOSTWIN_API std::size_t com_init_depth();

// Method calls (Release included) on hostwin's COM interfaces made so far in
// this process by a thread whose COM was not initialised at the time: on
// Windows such a call reaches a disconnected proxy, typically a release after
// CoUninitialize. Only ever grows; compare before and after.
HOSTWIN_API std::size_t interface_calls_without_com();

}  // namespace hostwin::test
