// Owner of a VARIANT: VariantInit on construction, VariantClear when it is
// given back, so the string or array it ends up holding is always freed.
#pragma once

#include <type_traits>

#include "common/platform.h"
#include "common/unique_owner.h"

namespace modelinfo {

struct variant_policy {
  using value_type = VARIANT;
  static value_type empty() noexcept {
    VARIANT value;
    VariantInit(&value);
    return value;
  }
  static bool is_empty(const value_type& value) noexcept { return value.vt == VT_EMPTY; }
  static void release(value_type& value) noexcept { VariantClear(&value); }
};
using unique_variant = unique_owner<variant_policy>;

static_assert(!std::is_copy_constructible_v<unique_variant> && !std::is_copy_assignable_v<unique_variant>);
static_assert(std::is_nothrow_move_constructible_v<unique_variant>);

}  // namespace modelinfo
