// Owner of one reference to a COM interface: released once, on every path.
#pragma once

#include <type_traits>

#include "common/platform.h"
#include "common/unique_owner.h"

namespace modelinfo {

template <class Interface>
struct com_policy {
  using value_type = Interface*;
  static value_type empty() noexcept { return nullptr; }
  static bool is_empty(const value_type& value) noexcept { return value == nullptr; }
  static void release(value_type& value) noexcept { value->Release(); }
};

// The owner, plus what calling through an interface needs: the arrow, and
// the void** out-parameter of CoCreateInstance and QueryInterface.
template <class Interface>
class com_ptr : public unique_owner<com_policy<Interface>> {
 public:
  using unique_owner<com_policy<Interface>>::unique_owner;

  Interface* operator->() const noexcept { return this->get(); }
  void** put_void() noexcept { return reinterpret_cast<void**>(this->put()); }
};

static_assert(!std::is_copy_constructible_v<com_ptr<IUnknown>> && !std::is_copy_assignable_v<com_ptr<IUnknown>>);
static_assert(std::is_nothrow_move_constructible_v<com_ptr<IUnknown>>);

}  // namespace modelinfo
