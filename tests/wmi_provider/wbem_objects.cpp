// The provider's COM objects: the shared WBEM object model over Wine's COM.
// Values are built with the platform's own OLE Automation
// (SysAllocStringLen, SafeArrayCreateVector, SafeArrayPutElement,
// VariantInit), so what the library walks comes from Wine, not from the host
// layer. The services and the enumerator answer IClientSecurity, as a proxy
// does, so that CoSetProxyBlanket works on them.
#include "wbem_objects.h"

#include <atomic>
#include <cstddef>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <oleauto.h>
#include <wbemcli.h>

#include "common/unique_bstr.h"
#include "faults.h"
#include "repository_file.h"
#include "wbem_object_model.h"
#include "wmi_data.h"
#include "wmi_repository.h"

namespace modelinfo_provider {
namespace {

// Raised and lowered by the provider_platform hooks, while `locks` belongs to LockServer. Both are
// atomic because COM may call the objects from several threads at once.
std::atomic<long> live{0};
std::atomic<long> locks{0};

// Windows wide characters are 16-bit UTF-16 units, so the cast only changes the type: nothing is
// copied or converted, and the result lives no longer than `text`.
const char16_t* as_utf16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
const OLECHAR* as_olechar(const char16_t* text) { return reinterpret_cast<const OLECHAR*>(text); }

// The blanket of one proxy, kept for QueryBlanket; its IUnknown is the
// proxy's own.
class client_security final : public IClientSecurity {
 public:
  // The owner is kept without AddRef. This object is a part of its owner, so a counted reference
  // back would form a cycle and the owner could not reach zero.
  explicit client_security(IUnknown* owner) : owner_(owner) {}

  // Identity and lifetime are delegated: asking for IUnknown through IClientSecurity must give the
  // same pointer as asking the owner, and a reference taken here has to keep the whole owner
  // alive.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return owner_->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* /*proxy*/, DWORD* authentication, DWORD* authorization,
                                         OLECHAR** principal, DWORD* level, DWORD* impersonation, void** identity,
                                         DWORD* capabilities) override {
    // Held over the whole read, so that a SetBlanket on another thread cannot mix old and new
    // settings in one answer. Each out pointer may be null, which means that the caller does not
    // want that value.
    std::lock_guard<std::mutex> hold(lock_);
    if (authentication != nullptr) *authentication = authentication_;
    if (authorization != nullptr) *authorization = authorization_;
    // SetBlanket does not keep the principal or the identity, so both are reported as null, even
    // after a call that passed them.
    if (principal != nullptr) *principal = nullptr;
    if (level != nullptr) *level = level_;
    if (impersonation != nullptr) *impersonation = impersonation_;
    if (identity != nullptr) *identity = nullptr;
    if (capabilities != nullptr) *capabilities = capabilities_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown* /*proxy*/, DWORD authentication, DWORD authorization,
                                       OLECHAR* /*principal*/, DWORD level, DWORD impersonation, void* /*identity*/,
                                       DWORD capabilities) override {
    // Taken before anything is stored: a call that fails on an injected fault leaves the earlier
    // blanket as it was.
    if (auto fault = take_fault(step::co_set_proxy_blanket)) return *fault;
    std::lock_guard<std::mutex> hold(lock_);
    authentication_ = authentication;
    authorization_ = authorization;
    level_ = level;
    impersonation_ = impersonation;
    capabilities_ = capabilities;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown* /*proxy*/, IUnknown** copy) override {
    // The out pointer is cleared even though the call fails, so that a caller that releases
    // whatever it got does not release garbage.
    if (copy != nullptr) *copy = nullptr;
    return E_NOTIMPL;
  }

 private:
  IUnknown* owner_;
  std::mutex lock_;
  // These initial values are what QueryBlanket reports until the first successful SetBlanket.
  DWORD authentication_ = RPC_C_AUTHN_WINNT;
  DWORD authorization_ = RPC_C_AUTHZ_NONE;
  DWORD level_ = RPC_C_AUTHN_LEVEL_CONNECT;
  DWORD impersonation_ = RPC_C_IMP_LEVEL_IDENTIFY;
  DWORD capabilities_ = EOAC_NONE;
};

// A proxy's IClientSecurity, beside its interface.
class proxy_security {
 public:
  explicit proxy_security(IUnknown* owner) : security_(owner) {}
  // The pointer comes back without an added reference. The cast comes before the conversion to
  // void*, because the reader of that void* takes it for an IClientSecurity pointer.
  void* find(REFIID riid) {
    if (riid == IID_IClientSecurity) return static_cast<IClientSecurity*>(&security_);
    return nullptr;
  }

 private:
  client_security security_;
};

// The length is passed explicitly, so NULs inside the text survive. The caller owns the result;
// null means that memory ran out, since an empty text still gives a BSTR of length 0.
BSTR make_bstr(const std::u16string& text) {
  return SysAllocStringLen(as_olechar(text.data()), static_cast<UINT>(text.size()));
}

// Wine's headers declare every method of the WBEM interfaces; those the
// objects do not serve answer WBEM_E_NOT_SUPPORTED.
template <class Interface>
struct provider_interface : Interface {};

// The parameters are unnamed, as the bodies ignore them, and out pointers are left untouched.
// `override` makes the build fail if a signature here differs from the one in Wine's header.
#define MODELINFO_NOT_SUPPORTED(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return WBEM_E_NOT_SUPPORTED; }

// Get is the one method left out here; it stays pure virtual, so a class built on this base must
// implement it before it can be created.
template <>
struct provider_interface<IWbemClassObject> : IWbemClassObject {
  MODELINFO_NOT_SUPPORTED(GetQualifierSet, IWbemQualifierSet**)
  MODELINFO_NOT_SUPPORTED(Put, LPCWSTR, LONG, VARIANT*, CIMTYPE)
  MODELINFO_NOT_SUPPORTED(Delete, LPCWSTR)
  MODELINFO_NOT_SUPPORTED(GetNames, LPCWSTR, LONG, VARIANT*, SAFEARRAY**)
  MODELINFO_NOT_SUPPORTED(BeginEnumeration, LONG)
  MODELINFO_NOT_SUPPORTED(Next, LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*)
  MODELINFO_NOT_SUPPORTED(EndEnumeration)
  MODELINFO_NOT_SUPPORTED(GetPropertyQualifierSet, LPCWSTR, IWbemQualifierSet**)
  MODELINFO_NOT_SUPPORTED(Clone, IWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(GetObjectText, LONG, BSTR*)
  MODELINFO_NOT_SUPPORTED(SpawnDerivedClass, LONG, IWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(SpawnInstance, LONG, IWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(CompareTo, LONG, IWbemClassObject*)
  MODELINFO_NOT_SUPPORTED(GetPropertyOrigin, LPCWSTR, BSTR*)
  MODELINFO_NOT_SUPPORTED(InheritsFrom, LPCWSTR)
  MODELINFO_NOT_SUPPORTED(GetMethod, LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(PutMethod, LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*)
  MODELINFO_NOT_SUPPORTED(DeleteMethod, LPCWSTR)
  MODELINFO_NOT_SUPPORTED(BeginMethodEnumeration, LONG)
  MODELINFO_NOT_SUPPORTED(NextMethod, LONG, BSTR*, IWbemClassObject**, IWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(EndMethodEnumeration)
  MODELINFO_NOT_SUPPORTED(GetMethodQualifierSet, LPCWSTR, IWbemQualifierSet**)
  MODELINFO_NOT_SUPPORTED(GetMethodOrigin, LPCWSTR, BSTR*)
};

// Only Next is left for the derived class: the enumerator runs forward, one synchronous call at a
// time, and cannot be reset, cloned or skipped.
template <>
struct provider_interface<IEnumWbemClassObject> : IEnumWbemClassObject {
  MODELINFO_NOT_SUPPORTED(Reset)
  MODELINFO_NOT_SUPPORTED(NextAsync, ULONG, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(Clone, IEnumWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(Skip, LONG, ULONG)
};

// Only ExecQuery is left for the derived class, so a synchronous query is the single way to data;
// even GetObject and CreateInstanceEnum answer that they are not supported.
template <>
struct provider_interface<IWbemServices> : IWbemServices {
  MODELINFO_NOT_SUPPORTED(OpenNamespace, const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(CancelAsyncCall, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(QueryObjectSink, LONG, IWbemObjectSink**)
  MODELINFO_NOT_SUPPORTED(GetObject, const BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(GetObjectAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(PutClass, IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(PutClassAsync, IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(DeleteClass, const BSTR, LONG, IWbemContext*, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(DeleteClassAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(CreateClassEnum, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(CreateClassEnumAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(PutInstance, IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(PutInstanceAsync, IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(DeleteInstance, const BSTR, LONG, IWbemContext*, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(DeleteInstanceAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(CreateInstanceEnum, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(CreateInstanceEnumAsync, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(ExecQueryAsync, const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(ExecNotificationQuery, const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(ExecNotificationQueryAsync, const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(ExecMethod, const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                          IWbemClassObject**, IWbemCallResult**)
  MODELINFO_NOT_SUPPORTED(ExecMethodAsync, const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                          IWbemObjectSink*)
};

#undef MODELINFO_NOT_SUPPORTED

// The first call measures and the second one fills. With the length given, no terminator is
// counted, so the string has exactly the converted bytes; an empty text measures 0 and gives an
// empty string.
std::string narrow(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), bytes, nullptr, nullptr);
  return result;
}

// Wine's COM: the provider counts its live objects only, its faults come from
// MODELINFO_WMI_PROVIDER_FAULT, and each connection reads the repository file
// anew.
struct provider_platform {
  // An interface without a specialization above, such as IClassFactory, gets the primary template,
  // which adds no stubs.
  template <class Interface>
  using interface_base = provider_interface<Interface>;
  using proxy_extension = proxy_security;

  static void object_created() noexcept { ++live; }
  static void object_destroyed() noexcept { --live; }
  static void interface_called() noexcept {}

  // Translates the shared model's steps into the provider's own. The inner calls are qualified
  // because the plain name would find this member function, which hides the one of the namespace.
  static std::optional<HRESULT> take_fault(hostwin::wbem_step which) {
    switch (which) {
      case hostwin::wbem_step::connect_server:
        return modelinfo_provider::take_fault(step::connect_server);
      case hostwin::wbem_step::exec_query:
        return modelinfo_provider::take_fault(step::exec_query);
      case hostwin::wbem_step::enum_next:
        return modelinfo_provider::take_fault(step::enum_next);
      case hostwin::wbem_step::get_property:
        return modelinfo_provider::take_fault(step::get_property);
    }
    // Reached only for a value outside the listed steps, which counts as no fault.
    return std::nullopt;
  }

  static const char16_t* utf16(const wchar_t* text) noexcept { return as_utf16(text); }

  static hostwin::opened_namespace open_namespace(const BSTR network_resource) {
    // The one answer for three cases: no repository is set, the file cannot be used, or it lacks
    // the namespace. The client sees the same HRESULT each time; only the unusable file is also
    // reported on stderr.
    const hostwin::opened_namespace none{static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), nullptr};
    std::optional<std::wstring> path = repository_path();
    if (!path) return none;
    std::vector<hostwin::wmi_namespace> namespaces;
    // Covers both reading and parsing, as either may throw repository_error. Other exceptions,
    // such as a failed allocation, are not caught here.
    try {
      namespaces = hostwin::parse_repository(read_repository(*path));
    } catch (const hostwin::repository_error& error) {
      // A repository that cannot be used holds no namespace one can connect to.
      std::cerr << "modelinfo_wmi_provider: WMI repository " << narrow(*path) << ": " << error.what() << std::endl;
      return none;
    }
    auto found = hostwin::take_namespace(namespaces, as_utf16(network_resource));
    if (found == nullptr) return none;
    return {S_OK, std::move(found)};
  }

  // The value as Get hands it over; false when memory runs out.
  static bool make_variant(const hostwin::wmi_value& value, VARIANT* made) {
    using kind = hostwin::wmi_value::kind;
    // Sets VT_EMPTY first, so that the variant is valid to clear on each path, including those
    // that return false.
    VariantInit(made);
    switch (value.type) {
      case kind::null:
        made->vt = VT_NULL;
        return true;
      case kind::string:
        made->bstrVal = make_bstr(value.text);
        // The type is still VT_EMPTY at this point, so a failed allocation does not leave a
        // variant that claims to hold a string.
        if (made->bstrVal == nullptr) return false;
        made->vt = VT_BSTR;
        return true;
      case kind::integer:
        made->vt = VT_I4;
        made->lVal = value.integer;
        return true;
      case kind::boolean:
        made->vt = VT_BOOL;
        // VARIANT_TRUE is -1, with all bits set, so a C++ bool, which converts to 1, cannot be
        // assigned directly.
        made->boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
      case kind::string_array: {
        // The array keeps the lower bound of the value: with lower_bound 1 and three elements, the
        // valid indices are 1 to 3, and element i = 0 goes to index 1.
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, value.lower_bound, static_cast<ULONG>(value.elements.size()));
        if (array == nullptr) return false;
        // The variant takes over the array before it is filled, so that VariantClear in the loop
        // can free it together with the elements already put.
        made->vt = VT_ARRAY | VT_BSTR;
        made->parray = array;
        for (std::size_t i = 0; i < value.elements.size(); ++i) {
          if (!value.elements[i]) continue;  // a null element stays a null BSTR
          // SafeArrayPutElement stores its own copy of the string, so this BSTR is still ours and
          // is freed at the end of each round.
          modelinfo::unique_bstr element(make_bstr(*value.elements[i]));
          LONG index = value.lower_bound + static_cast<LONG>(i);
          if (element.get() == nullptr || FAILED(SafeArrayPutElement(array, &index, element.get()))) {
            // Destroys the half-filled array and sets the variant back to VT_EMPTY, so the caller
            // gets nothing to free.
            VariantClear(made);
            return false;
          }
        }
        return true;
      }
    }
    return false;
  }
};

using model = hostwin::wbem_object_model<provider_platform>;

// A new object of the provider, as the interface `riid`.
template <typename Object>
HRESULT create_as(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* made = model::make_object<Object>();
  if (made == nullptr) return E_OUTOFMEMORY;
  // The new object starts with its creator's reference. On success QueryInterface adds the
  // caller's, and Release drops ours; when `riid` is not supported, that same Release destroys the
  // object.
  HRESULT hr = made->QueryInterface(riid, object);
  made->Release();
  return hr;
}

// The entry to the object model: it hands out locators, from which a client connects to a
// namespace. The constructor names the interface that com_object answers for besides IUnknown.
class class_factory final : public model::com_object<IClassFactory> {
 public:
  class_factory() : com_object(IID_IClassFactory) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Both argument checks come before the fault is asked for, so a call with bad arguments gets
    // its own error and does not reach the injected one.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (auto fault = take_fault(step::co_create_instance)) return *fault;
    return create_as<model::locator>(riid, object);
  }
  // Locks are counted apart from objects, since a client may hold the server loaded while it owns
  // none of its objects.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++locks;
    else
      --locks;
    return S_OK;
  }
};

}  // namespace

// The factory is made like the provider's other objects, so a factory that a client still holds
// shows in live_objects().
HRESULT create_class_factory(REFIID riid, void** object) { return create_as<class_factory>(riid, object); }

// Under COM's rules a server may be unloaded only when it has neither objects nor locks, so a
// caller needs both counts. They are two separate reads, not one snapshot.
long live_objects() { return live.load(); }
long server_locks() { return locks.load(); }

}  // namespace modelinfo_provider
