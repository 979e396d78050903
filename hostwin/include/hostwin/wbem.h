// WMI's client interfaces (wbemcli): the locator, the services of a namespace,
// the enumerator of a query's result and the class object of an instance,
// with the methods the library calls, in Windows's argument order and types.
#pragma once

#include <hostwin/com.h>
#include <hostwin/oleauto.h>

using CIMTYPE = LONG;

enum WBEM_GENERIC_FLAG_TYPE {
  WBEM_FLAG_RETURN_WBEM_COMPLETE = 0x0,
  WBEM_FLAG_RETURN_IMMEDIATELY = 0x10,
  WBEM_FLAG_FORWARD_ONLY = 0x20,
};

enum WBEM_TIMEOUT_TYPE {
  WBEM_NO_WAIT = 0,
  WBEM_INFINITE = 0xffffffff,
};

enum CIMTYPE_ENUMERATION {
  CIM_EMPTY = 0,
  CIM_SINT32 = 3,
  CIM_STRING = 8,
  CIM_BOOLEAN = 11,
  CIM_UINT32 = 19,
  CIM_FLAG_ARRAY = 0x2000,
};

enum WBEMSTATUS {
  WBEM_S_NO_ERROR = 0,
  WBEM_S_FALSE = 1,
  WBEM_E_FAILED = 0x80041001,
  WBEM_E_NOT_FOUND = 0x80041002,
  WBEM_E_ACCESS_DENIED = 0x80041003,
  WBEM_E_OUT_OF_MEMORY = 0x80041006,
  WBEM_E_INVALID_PARAMETER = 0x80041008,
  WBEM_E_NOT_SUPPORTED = 0x8004100c,
  WBEM_E_INVALID_NAMESPACE = 0x8004100e,
  WBEM_E_INVALID_CLASS = 0x80041010,
  WBEM_E_TRANSPORT_FAILURE = 0x80041015,
  WBEM_E_INVALID_OPERATION = 0x80041016,
  WBEM_E_INVALID_QUERY = 0x80041017,
  WBEM_E_INVALID_QUERY_TYPE = 0x80041018,
};

struct IWbemContext;
struct IWbemServices;
struct IEnumWbemClassObject;

struct IWbemClassObject : public IUnknown {
  // A property the class lacks gives WBEM_E_NOT_FOUND and leaves `value` as
  // it was; on success `value` is overwritten (not cleared first) and is the
  // caller's to clear. `type` and `flavor` may be null.
  virtual HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
};

struct IEnumWbemClassObject : public IUnknown {
  // Up to `count` instances: S_OK when all were delivered, WBEM_S_FALSE when
  // fewer (0 at the end of the result).
  virtual HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;
};

struct IWbemServices : public IUnknown {
  // Language "WQL" and the query "SELECT * FROM <class>".
  virtual HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                                              IEnumWbemClassObject** result) = 0;
};

struct IWbemLocator : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR network_resource, const BSTR user, const BSTR password,
                                                  const BSTR locale, LONG security_flags, const BSTR authority,
                                                  IWbemContext* context, IWbemServices** services) = 0;
};

extern HOSTWIN_API const CLSID CLSID_WbemLocator;
extern HOSTWIN_API const IID IID_IWbemLocator;
extern HOSTWIN_API const IID IID_IWbemServices;
extern HOSTWIN_API const IID IID_IEnumWbemClassObject;
extern HOSTWIN_API const IID IID_IWbemClassObject;
