// hostwin's WBEM objects: the shared object model over hostwin's own COM.
#include "wbem_objects.h"

#include <cstddef>
#include <optional>

#include <hostwin/wbem.h>

#include "automation.h"
#include "com_state.h"
#include "wmi_data.h"
#include "wbem_object_model.h"

// Ids are compared by value, so these must match byte for byte the ones a caller was built with.
// Objects keep only a reference to theirs (primary_), which needs the static storage these have.
const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
const IID IID_IEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_IWbemClassObject = {0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

namespace hostwin {
namespace {

// What stands for a proxy of the WMI service, on which CoSetProxyBlanket
// works: a mark, found by is_wbem_proxy.
class service_proxy {
 public:
  explicit service_proxy(IUnknown* /*owner*/) {}
  virtual ~service_proxy() = default;
  service_proxy(const service_proxy&) = delete;
  service_proxy& operator=(const service_proxy&) = delete;
  // Null sends proxy_object::find on to com_object::find, so the mark adds no interface that
  // QueryInterface could return.
  void* find(REFIID /*riid*/) { return nullptr; }
};

// hostwin's own COM: its interfaces declare only the methods served, every
// object and call is counted, the faults are the test controls' and the
// BSTRs and SAFEARRAYs hostwin's own.
struct hostwin_platform {
  template <class Interface>
  using interface_base = Interface;
  using proxy_extension = service_proxy;

  static void object_created() noexcept { com_state::object_created(); }
  static void object_destroyed() noexcept { com_state::object_destroyed(); }
  static void interface_called() noexcept { com_state::interface_called(); }

  // An empty result lets the calling method go on with its work; a value is returned to its caller
  // as the method's HRESULT.
  static std::optional<HRESULT> take_fault(wbem_step step) {
    switch (step) {
      case wbem_step::connect_server:
        return com_state::take_fault(test::com_step::connect_server);
      case wbem_step::exec_query:
        return com_state::take_fault(test::com_step::exec_query);
      case wbem_step::enum_next:
        return com_state::take_fault(test::com_step::enum_next);
      case wbem_step::get_property:
        return com_state::take_fault(test::com_step::get_property);
    }
    return std::nullopt;
  }

  // BSTRs already hold char16_t here, so the caller's own pointer is passed on, valid only as long
  // as the caller's string.
  static const char16_t* utf16(const char16_t* text) noexcept { return text; }

  // The qualification matters: the bare name would find this member and recurse. ConnectServer has
  // already refused a null path, which the conversion to a string view could not take.
  static opened_namespace open_namespace(const BSTR path) { return hostwin::open_namespace(path); }

  // The value as Get hands it over; false when memory runs out.
  static bool make_variant(const wmi_value& value, VARIANT* made) {
    // Starts as VT_EMPTY, and vt changes only once the payload exists, so a failed conversion
    // leaves nothing to free.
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
        // The lower bound shifts only the indices the client sees: bound 1 with two elements gives
        // 1 and 2, while slots below still counts from 0.
        SAFEARRAY* array = allocate_vector(VT_BSTR, value.lower_bound, static_cast<ULONG>(value.elements.size()));
        if (array == nullptr) return false;
        auto* slots = static_cast<BSTR*>(array->pvData);
        for (std::size_t i = 0; i < value.elements.size(); ++i) {
          const auto& element = value.elements[i];
          if (!element) continue;
          slots[i] = allocate_bstr(element->data(), element->size());
          if (slots[i] == nullptr) {
            // Frees the strings stored so far together with the array.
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
};

using model = wbem_object_model<hostwin_platform>;

}  // namespace

// Requires a non-null `object`, which is cleared first so that a failure leaves null there.
HRESULT create_wbem_locator(REFIID riid, void** object) {
  *object = nullptr;
  if (riid != IID_IWbemLocator && riid != IID_IUnknown) return E_NOINTERFACE;
  // The new object's initial reference becomes the caller's, so no AddRef follows.
  auto* made = model::make_object<model::locator>();
  if (made == nullptr) return E_OUTOFMEMORY;
  *object = static_cast<IWbemLocator*>(made);
  return S_OK;
}

// A cross-cast from the interface to the mark beside it: services and enumerators have it, the
// locator and class objects do not. Null gives false.
bool is_wbem_proxy(IUnknown* object) { return dynamic_cast<service_proxy*>(object) != nullptr; }

}  // namespace hostwin
