// The WBEM objects over the WMI data: the locator, the services of one
// namespace, the forward-only enumerator of a query's result and the class
// object of one instance. hostwin serves them through its own COM, and the
// Windows tests' WMI provider through Wine's; what the two COMs make differ
// comes in as `Platform`:
//
//   template <class Interface> using interface_base = ...;
//       the interface as the platform declares it, with whatever methods its
//       headers have that these objects do not serve (Wine's declare all)
//   struct proxy_extension { explicit proxy_extension(IUnknown* owner);
//                            void* find(REFIID riid); };
//       what a proxy of the WMI service (services, enumerator) has beside its
//       interface: hostwin marks it, Wine needs IClientSecurity on it
//   static void object_created() noexcept, object_destroyed() noexcept,
//       interface_called() noexcept              live-object and call counters
//   static std::optional<HRESULT> take_fault(wbem_step)   injected failures
//   static const char16_t* utf16(const OLECHAR* text)     names and query text
//   static bool make_variant(const wmi_value&, VARIANT*)  with the platform's
//       own BSTRs and SAFEARRAYs; false when memory runs out
//   static opened_namespace open_namespace(BSTR path)     may throw
//
// Each object counts its references; the data they serve is shared and
// immutable. No exception leaves a COM method.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "wmi_data.h"
#include "wql.h"

namespace hostwin {

// The steps a test can make fail.
enum class wbem_step { connect_server, exec_query, enum_next, get_property };

template <class Platform>
struct wbem_object_model {
  using shared_namespace = std::shared_ptr<const wmi_namespace>;

  // IUnknown for objects that answer `primary` and, through find(), any
  // others they hold. The object starts with one reference, its creator's.
  template <class Interface>
  class com_object : public Platform::template interface_base<Interface> {
   public:
    explicit com_object(const IID& primary) : primary_(primary) { Platform::object_created(); }
    virtual ~com_object() { Platform::object_destroyed(); }
    com_object(const com_object&) = delete;
    com_object& operator=(const com_object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
      Platform::interface_called();
      if (object == nullptr) return E_POINTER;
      *object = find(riid);
      if (*object == nullptr) return E_NOINTERFACE;
      ++references_;
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
      Platform::interface_called();
      return ++references_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
      Platform::interface_called();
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

  // A proxy of the WMI service: `Interface` and what the platform's proxies
  // have beside it.
  template <class Interface>
  class proxy_object : public com_object<Interface>, public Platform::proxy_extension {
   public:
    explicit proxy_object(const IID& primary)
        : com_object<Interface>(primary), Platform::proxy_extension(static_cast<Interface*>(this)) {}

   protected:
    void* find(REFIID riid) override {
      if (void* found = Platform::proxy_extension::find(riid)) return found;
      return com_object<Interface>::find(riid);
    }
  };

  // A new object, or nullptr when memory runs out. Plain new, so that a
  // program's own operator new and delete pair up.
  template <class Object, class... Arguments>
  static Object* make_object(Arguments&&... arguments) {
    try {
      return new Object(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  class class_object final : public com_object<IWbemClassObject> {
   public:
    class_object(shared_namespace space, const wmi_class* of, std::size_t instance)
        : com_object<IWbemClassObject>(IID_IWbemClassObject),
          space_(std::move(space)),
          class_(of),
          instance_(instance) {}

    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG /*flags*/, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
      Platform::interface_called();
      if (auto fault = Platform::take_fault(wbem_step::get_property)) return *fault;
      if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
      std::optional<std::size_t> slot = class_->find_property(Platform::utf16(name));
      if (!slot) return WBEM_E_NOT_FOUND;
      if (value != nullptr) {
        VARIANT made;
        if (!Platform::make_variant(class_->instances[instance_][*slot], &made)) return WBEM_E_OUT_OF_MEMORY;
        *value = made;
      }
      if (type != nullptr) *type = class_->types[*slot];
      if (flavor != nullptr) *flavor = 0;  // WBEM_FLAVOR_ORIGIN_LOCAL: a property of the class itself
      return WBEM_S_NO_ERROR;
    }

   private:
    shared_namespace space_;  // keeps the class alive
    const wmi_class* class_;
    std::size_t instance_;
  };

  class enumerator final : public proxy_object<IEnumWbemClassObject> {
   public:
    enumerator(shared_namespace space, const wmi_class* of)
        : proxy_object<IEnumWbemClassObject>(IID_IEnumWbemClassObject), space_(std::move(space)), class_(of) {}
    // A result that holds only the query's failure, which Next hands over.
    explicit enumerator(HRESULT failure)
        : proxy_object<IEnumWbemClassObject>(IID_IEnumWbemClassObject), class_(nullptr), failure_(failure) {}

    HRESULT STDMETHODCALLTYPE Next(LONG /*timeout*/, ULONG count, IWbemClassObject** objects,
                                   ULONG* returned) override {
      Platform::interface_called();
      if (auto fault = Platform::take_fault(wbem_step::enum_next)) {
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

  class services final : public proxy_object<IWbemServices> {
   public:
    explicit services(shared_namespace space)
        : proxy_object<IWbemServices>(IID_IWbemServices), space_(std::move(space)) {}

    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* /*context*/,
                                        IEnumWbemClassObject** result) override {
      Platform::interface_called();
      if (result != nullptr) *result = nullptr;
      if (auto fault = Platform::take_fault(wbem_step::exec_query)) return *fault;
      if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
      query_outcome outcome;
      try {
        outcome = resolve_query(*space_, Platform::utf16(language), Platform::utf16(query), flags);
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
    locator() : com_object<IWbemLocator>(IID_IWbemLocator) {}

    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR network_resource, const BSTR /*user*/, const BSTR /*password*/,
                                            const BSTR /*locale*/, LONG /*security_flags*/, const BSTR /*authority*/,
                                            IWbemContext* /*context*/, IWbemServices** result) override {
      Platform::interface_called();
      if (result != nullptr) *result = nullptr;
      if (auto fault = Platform::take_fault(wbem_step::connect_server)) return *fault;
      if (result == nullptr || network_resource == nullptr) return WBEM_E_INVALID_PARAMETER;
      opened_namespace opened;
      try {
        opened = Platform::open_namespace(network_resource);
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
};

}  // namespace hostwin
