// Owner of one reference to a COM interface: released once, on every path.
#pragma once

#include <type_traits>
#include <utility>

#include "common/platform.h"

namespace modelinfo {

template <class Interface>
class com_ptr {
 public:
  com_ptr() noexcept = default;
  ~com_ptr() { reset(); }

  com_ptr(com_ptr&& other) noexcept : value_(other.release()) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;

  Interface* get() const noexcept { return value_; }
  Interface* operator->() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

  // For an out-parameter: the reference held before is released first.
  Interface** put() noexcept {
    reset();
    return &value_;
  }
  // The same, for the void** of CoCreateInstance and QueryInterface.
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  Interface* release() noexcept { return std::exchange(value_, nullptr); }
  void reset() noexcept {
    if (Interface* old = std::exchange(value_, nullptr)) old->Release();
  }

 private:
  Interface* value_ = nullptr;
};

static_assert(!std::is_copy_constructible_v<com_ptr<IUnknown>> && !std::is_copy_assignable_v<com_ptr<IUnknown>>);
static_assert(std::is_nothrow_move_constructible_v<com_ptr<IUnknown>>);

}  // namespace modelinfo
