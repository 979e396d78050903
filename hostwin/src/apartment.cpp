// ole32's apartments, process security and object creation.
#include <hostwin/com.h>
#include <hostwin/wbem.h>

#include "com_state.h"
#include "wbem_objects.h"

using hostwin::com_state::take_fault;
using hostwin::test::com_step;

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT CoInitializeEx(LPVOID /*reserved: ignored, as Windows and Wine do*/, DWORD concurrency) {
  // Taken before the apartment is touched, so a forced failure leaves the depth as it was and
  // needs no CoUninitialize.
  if (auto fault = take_fault(com_step::co_initialize_ex)) return *fault;
  DWORD model = concurrency & COINIT_APARTMENTTHREADED;
  auto& apartment = hostwin::com_state::current_apartment();
  // The model is fixed by the call that raises the depth from 0; once the depth is back at 0, the
  // next call may choose another.
  if (apartment.depth == 0) {
    apartment.model = model;
    apartment.depth = 1;
    return S_OK;
  }
  // A refused call adds no depth, so its caller must not balance it.
  if (apartment.model != model) return RPC_E_CHANGED_MODE;
  ++apartment.depth;
  // S_FALSE is still a success and needs its own CoUninitialize.
  return S_FALSE;
}

void CoUninitialize() {
  auto& apartment = hostwin::com_state::current_apartment();
  if (apartment.depth > 0) --apartment.depth;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*, DWORD, DWORD, void*,
                             DWORD, void*) {
  if (auto fault = take_fault(com_step::co_initialize_security)) return *fault;
  // Checked before the claim, so a call made too early does not use it up.
  if (!hostwin::com_state::com_ready()) return CO_E_NOTINITIALIZED;
  return hostwin::com_state::claim_security() ? S_OK : RPC_E_TOO_LATE;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) {
  // Precedes the fault check, so a null `object` leaves an injected fault pending; past this point
  // each failure returned here leaves `*object` null.
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (auto fault = take_fault(com_step::co_create_instance)) return *fault;
  if (!hostwin::com_state::com_ready()) return CO_E_NOTINITIALIZED;
  // The context may carry other bits, but must include the in-process one.
  if (clsid != CLSID_WbemLocator || (context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return hostwin::create_wbem_locator(riid, object);
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, RPC_AUTH_IDENTITY_HANDLE, DWORD) {
  // Comes before the argument checks, so even a call with a null proxy uses up the fault.
  if (auto fault = take_fault(com_step::co_set_proxy_blanket)) return *fault;
  if (proxy == nullptr) return E_INVALIDARG;
  if (!hostwin::com_state::com_ready()) return CO_E_NOTINITIALIZED;
  return hostwin::is_wbem_proxy(proxy) ? S_OK : E_NOINTERFACE;
}
