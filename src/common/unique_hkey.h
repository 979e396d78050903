// Owner of a registry key handle: closed once, on every path. A predefined
// root (HKEY_LOCAL_MACHINE and its kin) is never closed, since Windows hands
// the root itself back for an empty subkey path.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/platform.h"

namespace modelinfo {

class unique_hkey {
 public:
  unique_hkey() noexcept = default;
  explicit unique_hkey(HKEY key) noexcept : key_(key) {}
  ~unique_hkey() { reset(); }

  unique_hkey(unique_hkey&& other) noexcept : key_(other.release()) {}
  unique_hkey& operator=(unique_hkey&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_hkey(const unique_hkey&) = delete;
  unique_hkey& operator=(const unique_hkey&) = delete;

  HKEY get() const noexcept { return key_; }
  explicit operator bool() const noexcept { return key_ != nullptr; }

  // For an out-parameter: whatever was held is closed first, so the call
  // cannot overwrite (and leak) a live handle.
  HKEY* put() noexcept {
    reset();
    return &key_;
  }

  // Gives the handle up without closing it.
  HKEY release() noexcept {
    HKEY key = key_;
    key_ = nullptr;
    return key;
  }

  void reset(HKEY key = nullptr) noexcept {
    HKEY old = key_;
    key_ = key;
    if (old != nullptr && !is_predefined(old)) RegCloseKey(old);  // its result tells nothing to act on
  }

  // The predefined roots are the sign-extended values 0x80000000..0x80000007.
  static bool is_predefined(HKEY key) noexcept {
    auto value = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(key));
    return value >= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000000u)) &&
           value <= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000007u));
  }

 private:
  HKEY key_ = nullptr;
};

static_assert(!std::is_copy_constructible_v<unique_hkey>, "a key handle has one owner");
static_assert(!std::is_copy_assignable_v<unique_hkey>, "a key handle has one owner");
static_assert(std::is_nothrow_move_constructible_v<unique_hkey>);

}  // namespace modelinfo
