// GetWmiValue: one property of every instance of a WMI class, appended to the
// caller's list as narrow text.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/atl_exception.h"
#include "common/com_initialization.h"
#include "common/com_ptr.h"
#include "common/output_line.h"
#include "common/platform.h"
#include "common/safearray_element.h"
#include "common/unique_bstr.h"
#include "common/unique_variant.h"
#include "modelinfo.h"
#include "wmi/get_wmi_value.h"
#include "wmi/query_text.h"
#include "wmi/text_conversions.h"

namespace modelinfo {
namespace {

// One line on standard output: the message, then the HRESULT as eight
// lowercase hexadecimal digits.
void print_failure(const char* message, HRESULT hr) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string line(message);
  auto value = static_cast<std::uint32_t>(hr);
  for (int shift = 28; shift >= 0; shift -= 4) line += digits[(value >> shift) & 0xF];
  write_output_line(std::move(line));
}

// A value of any other type than a string adds nothing.
void append_scalar(const VARIANT& value, std::vector<std::string>& entries) {
  if (value.vt != VT_BSTR) return;
  append_as_system_ansi(value.bstrVal, entries);
}

// Only a one-dimensional array of strings adds entries, one per element that
// can be fetched, in index order.
void append_array(const VARIANT& value, std::vector<std::string>& entries) {
  if (value.vt != (VT_ARRAY | VT_BSTR)) return;
  SAFEARRAY* array = value.parray;
  if (array == nullptr || SafeArrayGetDim(array) != 1) return;
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return;
  // Counted in 64 bits so that an upper bound of LONG_MAX ends the loop.
  for (std::int64_t index = lower; index <= upper; ++index) {
    std::optional<unique_bstr> element = try_get_bstr_element(array, static_cast<LONG>(index));
    if (element) append_as_system_ansi(element->get(), entries);
  }
}

}  // namespace

HRESULT get_wmi_value(const char* namespace_path, const char* class_name, const char* property_name, bool is_array,
                      std::vector<std::string>* result) {
  // The class name becomes part of the query text: anything but a plain
  // identifier that fits is refused as WMI would refuse the query.
  if (!is_valid_class_name(class_name)) {
    print_failure("Query for operating system name failed. Error code = 0x",
                  static_cast<HRESULT>(WBEM_E_INVALID_QUERY));
    return static_cast<HRESULT>(WBEM_E_INVALID_QUERY);
  }

  // Declared in the reverse of their release: services, locator and
  // enumerator go before COM is uninitialised, the query text after.
  unique_bstr query;
  com_initialization com(COINIT_MULTITHREADED);
  com_ptr<IEnumWbemClassObject> enumerator;
  com_ptr<IWbemLocator> locator;
  com_ptr<IWbemServices> services;

  if (!com.succeeded()) {
    print_failure("Failed to initialize COM library. Error code = 0x", com.result());
    return com.result();
  }

  HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  // Security is process-wide: set by the first query, too late for the others.
  if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
    print_failure("Failed to initialize security. Error code = 0x", hr);
    return hr;
  }

  hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.put_void());
  if (FAILED(hr)) {
    print_failure("Failed to create IWbemLocator object. Err code = 0x", hr);
    return hr;
  }

  hr = locator->ConnectServer(system_ansi_to_bstr(namespace_path).get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                              services.put());
  if (FAILED(hr)) {
    print_failure("Could not connect. Error code = 0x", hr);
    return hr;
  }

  hr = CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) {
    print_failure("Could not set proxy blanket. Error code = 0x", hr);
    return hr;
  }

  {
    query_text_buffer text;
    format_select_all(text, thread_ansi_to_bstr(class_name).get());
    query.reset(SysAllocString(text));
    if (!query) throw_atl_exception(E_OUTOFMEMORY);
  }

  hr = services->ExecQuery(system_ansi_to_bstr("WQL").get(), query.get(),
                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, enumerator.put());
  if (FAILED(hr)) {
    print_failure("Query for operating system name failed. Error code = 0x", hr);
    return hr;
  }

  for (;;) {
    com_ptr<IWbemClassObject> instance;
    ULONG returned = 0;
    // A failed Next returns no object and ends the walk like the end of the result.
    enumerator->Next(WBEM_INFINITE, 1, instance.put(), &returned);
    if (returned == 0) break;

    unique_variant value;
    // Get leaves the value empty for a property the class lacks; that adds nothing.
    instance->Get(thread_ansi_to_bstr(property_name).get(), 0, value.put(), nullptr, nullptr);
    if (is_array)
      append_array(value.get(), *result);
    else
      append_scalar(value.get(), *result);
  }
  return S_OK;
}

}  // namespace modelinfo

extern "C" MODELINFO_API void GetWmiValue(const char* namespacePath, const char* className, const char* propertyName,
                                          bool isArray, std::vector<std::string>* result) {
  (void)modelinfo::get_wmi_value(namespacePath, className, propertyName, isArray, result);
}
