// COM: apartments, security and a WMI query of an unknown class.
#include "conformance/conformance.h"

#include <string>
#include <thread>

namespace modelinfo::conformance {
namespace {

// Runs COM and WMI calls on fresh threads and reports their HRESULTs as text for the table at the
// end. An apartment belongs to a thread, so on_thread gives each body a new one, which keeps the
// runner's thread out of it, and joins it before the text is read. An exception leaving a body
// would end the process. Bodies initialize COM first and uninitialize it last, after their
// interfaces are released.
std::string on_thread(const text_fn& body) {
  std::string out;
  std::thread worker([&] { out = body(); });
  worker.join();
  return out;
}

std::string initialize_twice() {
  return on_thread([] {
    HRESULT first = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The second call answers S_FALSE, 00000001, which still counts as success and needs its own
    // CoUninitialize.
    HRESULT second = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(second)) CoUninitialize();
    if (SUCCEEDED(first)) CoUninitialize();
    return hr_text(first) + " " + hr_text(second);
  });
}

std::string apartment_switch() {
  return on_thread([] {
    HRESULT single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Fails with RPC_E_CHANGED_MODE, 80010106, and adds no initialization, so it must not be
    // balanced by CoUninitialize.
    HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(multi)) CoUninitialize();
    if (SUCCEEDED(single)) CoUninitialize();
    return hr_text(single) + " " + hr_text(multi);
  });
}

std::string security_twice() {
  return on_thread([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto set = [] {
      return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                  nullptr, EOAC_NONE, nullptr);
    };
    set();  // whether this one is the first in the process depends on what ran before
    // Security is set once per process, not per thread, so only this second result is reported:
    // RPC_E_TOO_LATE, 80010119, on Windows.
    HRESULT again = set();
    CoUninitialize();
    return hr_text(again);
  });
}

// The locator, its services with a proxy blanket, and a query of an unknown
// class (the repository holds none, so both sides read their own WMI).
std::string unknown_class_query() {
  return on_thread([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string out;
    IWbemLocator* locator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(&locator));
    out = "create " + hr_text(hr);
    if (SUCCEEDED(hr)) {
      IWbemServices* services = nullptr;
      BSTR path = SysAllocString(WIDE("ROOT\\CIMV2"));
      hr = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
      // Input strings stay the caller's, so the path is freed whether or not the connection
      // succeeded.
      SysFreeString(path);
      out += ", connect " + hr_text(hr);
      if (SUCCEEDED(hr)) {
        // Set before the query, because the blanket governs the authentication and impersonation
        // of later calls through this proxy.
        hr = CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        out += ", blanket " + hr_text(hr);
        BSTR language = SysAllocString(WIDE("WQL"));
        BSTR query = SysAllocString(WIDE("SELECT * FROM NoSuchClass"));
        IEnumWbemClassObject* result = nullptr;
        // With WBEM_FLAG_RETURN_IMMEDIATELY the call does not wait for the result, so an unknown
        // class still gives 00000000 here and shows only when Next returns no object.
        hr = services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 &result);
        SysFreeString(query);
        SysFreeString(language);
        out += ", query " + hr_text(hr);
        if (SUCCEEDED(hr)) {
          IWbemClassObject* instance = nullptr;
          // The 77 tells a count of 0 written by Next from a variable left untouched.
          ULONG returned = 77;
          hr = result->Next(WBEM_INFINITE, 1, &instance, &returned);
          out += ", next returned " + std::to_string(returned);
          if (instance != nullptr) instance->Release();
          result->Release();
        }
        services->Release();
      }
      locator->Release();
    }
    // Comes after every Release above, since interfaces must not be used once COM is closed on the
    // thread.
    CoUninitialize();
    return out;
  });
}

// After the Windows answer come Wine's answer and the reason for the difference, in that order.
const conformance_case cases[] = {
    {"initialize_twice_in_the_multithreaded_apartment", initialize_twice, "00000000 00000001"},
    {"multithreaded_after_single_threaded_is_changed_mode", apartment_switch, "00000000 80010106"},
    {"security_set_again_is_too_late", security_twice, "80010119", "00000000",
     "Wine 8 answers S_OK a second time; the library counts both as success"},
    {"unknown_class_ends_the_walk_through_next", unknown_class_query,
     "create 00000000, connect 00000000, blanket 00000000, query 00000000, next returned 0"},
};

INSTANTIATE_CONFORMANCE(com, cases);

}  // namespace
}  // namespace modelinfo::conformance
