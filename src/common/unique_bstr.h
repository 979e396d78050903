// Owner of a BSTR: freed once with SysFreeString, on every path. Also holds
// the copies that SafeArrayGetElement makes of string elements.
#pragma once

#include <type_traits>

#include "common/platform.h"
#include "common/unique_owner.h"

namespace modelinfo {

struct bstr_policy {
  using value_type = BSTR;
  static value_type empty() noexcept { return nullptr; }
  static bool is_empty(const value_type& text) noexcept { return text == nullptr; }
  static void release(value_type& text) noexcept { SysFreeString(text); }
};
using unique_bstr = unique_owner<bstr_policy>;

static_assert(!std::is_copy_constructible_v<unique_bstr> && !std::is_copy_assignable_v<unique_bstr>);
static_assert(std::is_nothrow_move_constructible_v<unique_bstr> && std::is_nothrow_move_assignable_v<unique_bstr>);

}  // namespace modelinfo
