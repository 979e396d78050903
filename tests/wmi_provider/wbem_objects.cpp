// The locator, the services of one namespace, the forward-only enumerator of
// a query's result and the class object of one instance. Values are built
// with the platform's own OLE Automation (SysAllocStringLen,
// SafeArrayCreateVector, SafeArrayPutElement, VariantInit), so what the
// library walks comes from Wine, not from the host layer. The services and
// the enumerator answer IClientSecurity, as a proxy does, so that
// CoSetProxyBlanket works on them.
#include "wbem_objects.h"

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <oleauto.h>
#include <wbemcli.h>

#include "faults.h"
#include "repository_file.h"
#include "utf.h"
#include "wmi_data.h"
#include "wmi_repository.h"
#include "wql.h"

namespace modelinfo_provider {
namespace {

using shared_namespace = std::shared_ptr<const hostwin::wmi_namespace>;

std::atomic<long> live{0};
std::atomic<long> locks{0};

const char16_t* as_utf16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
const OLECHAR* as_olechar(const char16_t* text) { return reinterpret_cast<const OLECHAR*>(text); }

// IUnknown for objects that answer `primary` and, through find(), any others
// they hold. The object starts with one reference, its creator's.
template <typename Interface>
class com_object : public Interface {
 public:
  explicit com_object(const IID& primary) : primary_(primary) { ++live; }
  virtual ~com_object() { --live; }
  com_object(const com_object&) = delete;
  com_object& operator=(const com_object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = find(riid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual void* find(REFIID riid) {
    if (riid == IID_IUnknown || riid == primary_) return static_cast<Interface*>(this);
    return nullptr;
  }

 private:
  const IID& primary_;
  std::atomic<ULONG> references_{1};
};

template <typename Object, typename... Arguments>
Object* make_object(Arguments&&... arguments) {
  try {
    return new Object(std::forward<Arguments>(arguments)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The blanket of one proxy, kept for QueryBlanket; its IUnknown is the
// proxy's own.
class client_security final : public IClientSecurity {
 public:
  explicit client_security(IUnknown* owner) : owner_(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return owner_->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown* /*proxy*/, DWORD* authentication, DWORD* authorization,
                                         OLECHAR** principal, DWORD* level, DWORD* impersonation, void** identity,
                                         DWORD* capabilities) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (authentication != nullptr) *authentication = authentication_;
    if (authorization != nullptr) *authorization = authorization_;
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
    if (copy != nullptr) *copy = nullptr;
    return E_NOTIMPL;
  }

 private:
  IUnknown* owner_;
  std::mutex lock_;
  DWORD authentication_ = RPC_C_AUTHN_WINNT;
  DWORD authorization_ = RPC_C_AUTHZ_NONE;
  DWORD level_ = RPC_C_AUTHN_LEVEL_CONNECT;
  DWORD impersonation_ = RPC_C_IMP_LEVEL_IDENTIFY;
  DWORD capabilities_ = EOAC_NONE;
};

// A proxy of the WMI service: answers IClientSecurity beside `Interface`.
template <typename Interface>
class proxy_object : public com_object<Interface> {
 public:
  explicit proxy_object(const IID& primary) : com_object<Interface>(primary), security_(this) {}

 protected:
  void* find(REFIID riid) override {
    if (riid == IID_IClientSecurity) return static_cast<IClientSecurity*>(&security_);
    return com_object<Interface>::find(riid);
  }

 private:
  client_security security_;
};

// One BSTR, freed when it goes.
class owned_bstr {
 public:
  explicit owned_bstr(BSTR text) : text_(text) {}
  ~owned_bstr() { SysFreeString(text_); }
  owned_bstr(const owned_bstr&) = delete;
  owned_bstr& operator=(const owned_bstr&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

BSTR make_bstr(const std::u16string& text) {
  return SysAllocStringLen(as_olechar(text.data()), static_cast<UINT>(text.size()));
}

// The value as Get hands it over; false when memory runs out.
bool make_variant(const hostwin::wmi_value& value, VARIANT* made) {
  using kind = hostwin::wmi_value::kind;
  VariantInit(made);
  switch (value.type) {
    case kind::null:
      made->vt = VT_NULL;
      return true;
    case kind::string:
      made->bstrVal = make_bstr(value.text);
      if (made->bstrVal == nullptr) return false;
      made->vt = VT_BSTR;
      return true;
    case kind::integer:
      made->vt = VT_I4;
      made->lVal = value.integer;
      return true;
    case kind::boolean:
      made->vt = VT_BOOL;
      made->boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case kind::string_array: {
      SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, value.lower_bound, static_cast<ULONG>(value.elements.size()));
      if (array == nullptr) return false;
      made->vt = VT_ARRAY | VT_BSTR;
      made->parray = array;
      for (std::size_t i = 0; i < value.elements.size(); ++i) {
        if (!value.elements[i]) continue;  // a null element stays a null BSTR
        owned_bstr element(make_bstr(*value.elements[i]));
        LONG index = value.lower_bound + static_cast<LONG>(i);
        if (element.get() == nullptr || FAILED(SafeArrayPutElement(array, &index, element.get()))) {
          VariantClear(made);
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

#define MODELINFO_NOT_SUPPORTED(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return WBEM_E_NOT_SUPPORTED; }

class class_object final : public com_object<IWbemClassObject> {
 public:
  class_object(shared_namespace space, const hostwin::wmi_class* of, std::size_t instance)
      : com_object(IID_IWbemClassObject), space_(std::move(space)), class_(of), instance_(instance) {}

  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG /*flags*/, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
    if (auto fault = take_fault(step::get_property)) return *fault;
    if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
    std::optional<std::size_t> slot = class_->find_property(as_utf16(name));
    if (!slot) return WBEM_E_NOT_FOUND;
    if (value != nullptr) {
      VARIANT made;
      if (!make_variant(class_->instances[instance_][*slot], &made)) return WBEM_E_OUT_OF_MEMORY;
      *value = made;
    }
    if (type != nullptr) *type = class_->types[*slot];
    if (flavor != nullptr) *flavor = WBEM_FLAVOR_ORIGIN_LOCAL;
    return WBEM_S_NO_ERROR;
  }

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

 private:
  shared_namespace space_;
  const hostwin::wmi_class* class_;
  std::size_t instance_;
};

class enumerator final : public proxy_object<IEnumWbemClassObject> {
 public:
  enumerator(shared_namespace space, const hostwin::wmi_class* of)
      : proxy_object(IID_IEnumWbemClassObject), space_(std::move(space)), class_(of) {}
  // A result that holds only the query's failure, which Next hands over.
  explicit enumerator(HRESULT failure) : proxy_object(IID_IEnumWbemClassObject), class_(nullptr), failure_(failure) {}

  HRESULT STDMETHODCALLTYPE Next(LONG /*timeout*/, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    if (auto fault = take_fault(step::enum_next)) {
      if (returned != nullptr) *returned = 0;
      return *fault;
    }
    if (objects == nullptr || returned == nullptr) return WBEM_E_INVALID_PARAMETER;
    *returned = 0;
    if (class_ == nullptr) return failure_;
    std::lock_guard<std::mutex> hold(lock_);
    ULONG delivered = 0;
    while (delivered < count && next_ < class_->instances.size()) {
      auto* object = make_object<class_object>(space_, class_, next_);
      if (object == nullptr) {
        if (delivered == 0) return WBEM_E_OUT_OF_MEMORY;
        break;
      }
      objects[delivered++] = object;
      ++next_;
    }
    *returned = delivered;
    return delivered == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }

  MODELINFO_NOT_SUPPORTED(Reset)
  MODELINFO_NOT_SUPPORTED(NextAsync, ULONG, IWbemObjectSink*)
  MODELINFO_NOT_SUPPORTED(Clone, IEnumWbemClassObject**)
  MODELINFO_NOT_SUPPORTED(Skip, LONG, ULONG)

 private:
  shared_namespace space_;
  const hostwin::wmi_class* class_;
  HRESULT failure_ = WBEM_S_NO_ERROR;
  std::mutex lock_;
  std::size_t next_ = 0;  // forward only: instances already handed out are not kept
};

class services final : public proxy_object<IWbemServices> {
 public:
  explicit services(shared_namespace space) : proxy_object(IID_IWbemServices), space_(std::move(space)) {}

  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* /*context*/,
                                      IEnumWbemClassObject** result) override {
    if (result != nullptr) *result = nullptr;
    if (auto fault = take_fault(step::exec_query)) return *fault;
    if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
    hostwin::query_outcome outcome;
    try {
      outcome = hostwin::resolve_query(*space_, as_utf16(language), as_utf16(query), flags);
    } catch (const std::bad_alloc&) {
      return WBEM_E_OUT_OF_MEMORY;
    }
    if (outcome.deferred)
      *result = make_object<enumerator>(outcome.hr);
    else if (SUCCEEDED(outcome.hr))
      *result = make_object<enumerator>(space_, outcome.found);
    else
      return outcome.hr;
    return *result == nullptr ? WBEM_E_OUT_OF_MEMORY : WBEM_S_NO_ERROR;
  }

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

 private:
  shared_namespace space_;
};

std::string narrow(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), bytes, nullptr, nullptr);
  return result;
}

class locator final : public com_object<IWbemLocator> {
 public:
  locator() : com_object(IID_IWbemLocator) {}

  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR network_resource, const BSTR /*user*/, const BSTR /*password*/,
                                          const BSTR /*locale*/, LONG /*security_flags*/, const BSTR /*authority*/,
                                          IWbemContext* /*context*/, IWbemServices** result) override {
    if (result != nullptr) *result = nullptr;
    if (auto fault = take_fault(step::connect_server)) return *fault;
    if (result == nullptr || network_resource == nullptr) return WBEM_E_INVALID_PARAMETER;
    try {
      std::optional<std::wstring> path = repository_path();
      if (!path) return WBEM_E_INVALID_NAMESPACE;
      std::vector<hostwin::wmi_namespace> namespaces;
      try {
        namespaces = hostwin::parse_repository(read_repository(*path));
      } catch (const hostwin::repository_error& error) {
        // A repository that cannot be used holds no namespace one can connect to.
        std::cerr << "modelinfo_wmi_provider: WMI repository " << narrow(*path) << ": " << error.what() << std::endl;
        return WBEM_E_INVALID_NAMESPACE;
      }
      shared_namespace found = hostwin::take_namespace(namespaces, as_utf16(network_resource));
      if (found == nullptr) return WBEM_E_INVALID_NAMESPACE;
      *result = make_object<services>(std::move(found));
    } catch (const std::bad_alloc&) {
      return WBEM_E_OUT_OF_MEMORY;
    }
    return *result == nullptr ? WBEM_E_OUT_OF_MEMORY : WBEM_S_NO_ERROR;
  }
};

// A new object of the provider, as the interface `riid`.
template <typename Object>
HRESULT create_as(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* made = make_object<Object>();
  if (made == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = made->QueryInterface(riid, object);
  made->Release();
  return hr;
}

class class_factory final : public com_object<IClassFactory> {
 public:
  class_factory() : com_object(IID_IClassFactory) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (auto fault = take_fault(step::co_create_instance)) return *fault;
    return create_as<locator>(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++locks;
    else
      --locks;
    return S_OK;
  }
};

}  // namespace

HRESULT create_class_factory(REFIID riid, void** object) { return create_as<class_factory>(riid, object); }

long live_objects() { return live.load(); }
long server_locks() { return locks.load(); }

}  // namespace modelinfo_provider
