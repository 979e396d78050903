// Owner of a VARIANT: VariantInit on construction, VariantClear on
// destruction, so the string or array it ends up holding is always freed.
#pragma once

#include <type_traits>

#include "common/platform.h"

namespace modelinfo {

class unique_variant {
 public:
  unique_variant() noexcept { VariantInit(&value_); }
  ~unique_variant() { VariantClear(&value_); }

  // Takes the content; the source is left empty.
  unique_variant(unique_variant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
  unique_variant& operator=(unique_variant&& other) noexcept {
    if (this != &other) {
      VariantClear(&value_);
      value_ = other.value_;
      VariantInit(&other.value_);
    }
    return *this;
  }
  unique_variant(const unique_variant&) = delete;
  unique_variant& operator=(const unique_variant&) = delete;

  const VARIANT& get() const noexcept { return value_; }

  // For an out-parameter: whatever was held is cleared first.
  VARIANT* put() noexcept {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

static_assert(!std::is_copy_constructible_v<unique_variant> && !std::is_copy_assignable_v<unique_variant>);
static_assert(std::is_nothrow_move_constructible_v<unique_variant>);

}  // namespace modelinfo
