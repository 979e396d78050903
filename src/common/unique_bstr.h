// Owner of a BSTR: freed once with SysFreeString, on every path. Also holds
// the copies that SafeArrayGetElement makes of string elements.
#pragma once

#include <type_traits>
#include <utility>

#include "common/platform.h"

namespace modelinfo {

class unique_bstr {
 public:
  unique_bstr() noexcept = default;
  explicit unique_bstr(BSTR owned) noexcept : value_(owned) {}
  ~unique_bstr() { reset(); }

  unique_bstr(unique_bstr&& other) noexcept : value_(other.release()) {}
  unique_bstr& operator=(unique_bstr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_bstr(const unique_bstr&) = delete;
  unique_bstr& operator=(const unique_bstr&) = delete;

  BSTR get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }

  // For an out-parameter: whatever was held is freed first.
  BSTR* put() noexcept {
    reset();
    return &value_;
  }
  BSTR release() noexcept { return std::exchange(value_, nullptr); }
  void reset(BSTR replacement = nullptr) noexcept {
    BSTR old = std::exchange(value_, replacement);
    if (old != nullptr) SysFreeString(old);
  }

 private:
  BSTR value_ = nullptr;
};

static_assert(!std::is_copy_constructible_v<unique_bstr> && !std::is_copy_assignable_v<unique_bstr>);
static_assert(std::is_nothrow_move_constructible_v<unique_bstr> && std::is_nothrow_move_assignable_v<unique_bstr>);

}  // namespace modelinfo
