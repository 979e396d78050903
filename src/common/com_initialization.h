// Owner of one COM initialisation of the calling thread. CoUninitialize runs
// only when CoInitializeEx succeeded (S_OK or S_FALSE both count). Declare it
// before every interface pointer of the same scope, so that they are all
// released while COM is still up.
#pragma once

#include <type_traits>
#include <utility>

#include "common/platform.h"

namespace modelinfo {

class com_initialization {
 public:
  explicit com_initialization(DWORD concurrency) noexcept : result_(CoInitializeEx(nullptr, concurrency)) {}
  ~com_initialization() {
    if (succeeded()) CoUninitialize();
  }

  // The duty to uninitialise moves; COM stays bound to the thread that
  // initialised it, so only move within that thread.
  com_initialization(com_initialization&& other) noexcept : result_(std::exchange(other.result_, not_owned)) {}
  com_initialization& operator=(com_initialization&&) = delete;
  com_initialization(const com_initialization&) = delete;
  com_initialization& operator=(const com_initialization&) = delete;

  HRESULT result() const noexcept { return result_; }
  bool succeeded() const noexcept { return SUCCEEDED(result_); }

 private:
  // What a moved-from owner reports: it has nothing to undo.
  static constexpr HRESULT not_owned = E_UNEXPECTED;

  HRESULT result_;
};

static_assert(!std::is_copy_constructible_v<com_initialization> && !std::is_copy_assignable_v<com_initialization>);
static_assert(std::is_nothrow_move_constructible_v<com_initialization>);

}  // namespace modelinfo
