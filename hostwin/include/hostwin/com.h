// COM of ole32: identifiers, IUnknown, apartments, security and creation.
#pragma once

#include <cstring>

#include <hostwin/oleauto.h>
#include <hostwin/types.h>

#define STDMETHODCALLTYPE

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

extern HOSTWIN_API const IID IID_IUnknown;

constexpr HRESULT RPC_E_CHANGED_MODE = MAKE_HRESULT_VALUE(0x80010106);
constexpr HRESULT RPC_E_TOO_LATE = MAKE_HRESULT_VALUE(0x80010119);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_VALUE(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_VALUE(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MAKE_HRESULT_VALUE(0x800401F0);

enum COINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum CLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};

constexpr DWORD RPC_C_AUTHN_NONE = 0;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHN_DEFAULT = 0xFFFFFFFF;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHZ_DEFAULT = 0xFFFFFFFF;
constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT = 4;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_INTEGRITY = 5;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD RPC_C_IMP_LEVEL_DELEGATE = 4;

enum EOLE_AUTHENTICATION_CAPABILITIES {
  EOAC_NONE = 0x0,
};

using PSECURITY_DESCRIPTOR = void*;
using RPC_AUTH_IDENTITY_HANDLE = void*;
struct SOLE_AUTHENTICATION_SERVICE;

// Apartments are per thread: the first CoInitializeEx gives S_OK, later ones
// of the same model S_FALSE, another model RPC_E_CHANGED_MODE (not counted);
// every success is balanced by one CoUninitialize. The other calls fail with
// CO_E_NOTINITIALIZED on a thread that has not initialised COM.
HOSTWIN_API HRESULT CoInitializeEx(LPVOID reserved, DWORD concurrency);
HOSTWIN_API void CoUninitialize();
// Once per process; later calls give RPC_E_TOO_LATE.
HOSTWIN_API HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR descriptor, LONG service_count,
                                         SOLE_AUTHENTICATION_SERVICE* services, void* reserved1,
                                         DWORD authentication_level, DWORD impersonation_level,
                                         void* authentication_list, DWORD capabilities, void* reserved3);
// Only the WBEM locator is registered (in-process); every other class gives
// REGDB_E_CLASSNOTREG.
HOSTWIN_API HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);
// Accepted by the WMI service and enumerator proxies; an in-process object
// has no blanket to set (E_NOINTERFACE).
HOSTWIN_API HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authentication_service, DWORD authorization_service,
                                      OLECHAR* server_principal, DWORD authentication_level, DWORD impersonation_level,
                                      RPC_AUTH_IDENTITY_HANDLE identity, DWORD capabilities);
