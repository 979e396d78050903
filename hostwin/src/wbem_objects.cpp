// The WBEM locator, the services of one namespace, the forward-only
// enumerator of a query's result and the class object of one instance. Each
// object counts its references; the data they serve is shared and immutable.
#include "wbem_objects.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include <hostwin/wbem.h>

#include "automation.h"
#include "com_state.h"
#include "wmi_data.h"
#include "wql.h"

const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
const IID IID_IEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_IWbemClassObject = {0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

namespace hostwin {
namespace {

using com_state::take_fault;
using test::com_step;
using shared_namespace = std::shared_ptr<const wmi_namespace>;

// IUnknown for one interface; the object starts with one reference, the
// creator's.
template <typename Interface>
class com_object : public Interface {
 public:
  explicit com_object(const IID& iid) : iid_(iid) { com_state::object_created(); }
  virtual ~com_object() { com_state::object_destroyed(); }
  com_object(const com_object&) = delete;
  com_object& operator=(const com_object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    com_state::interface_called();
    if (object == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != iid_) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    ++references_;
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    com_state::interface_called();
    return ++references_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    com_state::interface_called();
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

// A new object, or nullptr when memory runs out: no exception leaves a COM
// method. Plain new, so that a program's own operator new and delete pair up.
template <typename Object, typename... Arguments>
Object* make_object(Arguments&&... arguments) {
  try {
    return new Object(std::forward<Arguments>(arguments)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// What stands for a proxy of the WMI service.
class service_proxy {
 public:
  virtual ~service_proxy() = default;
};

// The value as Get hands it over; false when memory runs out.
bool make_variant(const wmi_value& value, VARIANT* made) {
  VariantInit(made);
  switch (value.type) {
    case wmi_value::kind::null:
      made->vt = VT_NULL;
      return true;
    case wmi_value::kind::string:
      made->bstrVal = allocate_bstr(value.text.data(), value.text.size());
      if (made->bstrVal == nullptr) return false;
      made->vt = VT_BSTR;
      return true;
    case wmi_value::kind::integer:
      made->vt = VT_I4;
      made->lVal = value.integer;
      return true;
    case wmi_value::kind::boolean:
      made->vt = VT_BOOL;
      made->boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case wmi_value::kind::string_array: {
      SAFEARRAY* array = allocate_vector(VT_BSTR, value.lower_bound, static_cast<ULONG>(value.elements.size()));
      if (array == nullptr) return false;
      auto* slots = static_cast<BSTR*>(array->pvData);
      for (std::size_t i = 0; i < value.elements.size(); ++i) {
        const auto& element = value.elements[i];
        if (!element) continue;
        slots[i] = allocate_bstr(element->data(), element->size());
        if (slots[i] == nullptr) {
          SafeArrayDestroy(array);
          return false;
        }
      }
      made->vt = VT_ARRAY | VT_BSTR;
      made->parray = array;
      return true;
    }
  }
  return false;
}

class class_object final : public com_object<IWbemClassObject> {
 public:
  class_object(shared_namespace space, const wmi_class* of, std::size_t instance)
      : com_object(IID_IWbemClassObject), space_(std::move(space)), class_(of), instance_(instance) {}

  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG /*flags*/, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
    com_state::interface_called();
    if (auto fault = take_fault(com_step::get_property)) return *fault;
    if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
    std::optional<std::size_t> slot = class_->find_property(name);
    if (!slot) return WBEM_E_NOT_FOUND;
    if (value != nullptr) {
      VARIANT made;
      if (!make_variant(class_->instances[instance_][*slot], &made)) return WBEM_E_OUT_OF_MEMORY;
      *value = made;
    }
    if (type != nullptr) *type = class_->types[*slot];
    if (flavor != nullptr) *flavor = 0;  // a property of the class itself
    return WBEM_S_NO_ERROR;
  }

 private:
  shared_namespace space_;
  const wmi_class* class_;
  std::size_t instance_;
};

class enumerator final : public com_object<IEnumWbemClassObject>, public service_proxy {
 public:
  enumerator(shared_namespace space, const wmi_class* of)
      : com_object(IID_IEnumWbemClassObject), space_(std::move(space)), class_(of) {}
  // A result that holds only the query's failure, which Next hands over.
  explicit enumerator(HRESULT failure) : com_object(IID_IEnumWbemClassObject), class_(nullptr), failure_(failure) {}

  HRESULT STDMETHODCALLTYPE Next(LONG /*timeout*/, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    com_state::interface_called();
    if (auto fault = take_fault(com_step::enum_next)) {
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

 private:
  shared_namespace space_;
  const wmi_class* class_;
  HRESULT failure_ = WBEM_S_NO_ERROR;
  std::mutex lock_;
  std::size_t next_ = 0;  // forward only: instances already handed out are not kept
};

class services final : public com_object<IWbemServices>, public service_proxy {
 public:
  explicit services(shared_namespace space) : com_object(IID_IWbemServices), space_(std::move(space)) {}

  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* /*context*/,
                                      IEnumWbemClassObject** result) override {
    com_state::interface_called();
    if (result != nullptr) *result = nullptr;
    if (auto fault = take_fault(com_step::exec_query)) return *fault;
    if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
    query_outcome outcome;
    try {
      outcome = resolve_query(*space_, language, query, flags);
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

 private:
  shared_namespace space_;
};

class locator final : public com_object<IWbemLocator> {
 public:
  locator() : com_object(IID_IWbemLocator) {}

  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR network_resource, const BSTR /*user*/, const BSTR /*password*/,
                                          const BSTR /*locale*/, LONG /*security_flags*/, const BSTR /*authority*/,
                                          IWbemContext* /*context*/, IWbemServices** result) override {
    com_state::interface_called();
    if (result != nullptr) *result = nullptr;
    if (auto fault = take_fault(com_step::connect_server)) return *fault;
    if (result == nullptr || network_resource == nullptr) return WBEM_E_INVALID_PARAMETER;
    opened_namespace opened;
    try {
      opened = open_namespace(network_resource);
    } catch (const std::bad_alloc&) {
      return WBEM_E_OUT_OF_MEMORY;
    } catch (const std::exception&) {
      return WBEM_E_FAILED;
    }
    if (FAILED(opened.hr)) return opened.hr;
    *result = make_object<services>(std::move(opened.space));
    return *result == nullptr ? WBEM_E_OUT_OF_MEMORY : WBEM_S_NO_ERROR;
  }
};

}  // namespace

HRESULT create_wbem_locator(REFIID riid, void** object) {
  *object = nullptr;
  if (riid != IID_IWbemLocator && riid != IID_IUnknown) return E_NOINTERFACE;
  auto* made = make_object<locator>();
  if (made == nullptr) return E_OUTOFMEMORY;
  *object = static_cast<IWbemLocator*>(made);
  return S_OK;
}

bool is_wbem_proxy(IUnknown* object) { return dynamic_cast<service_proxy*>(object) != nullptr; }

}  // namespace hostwin
