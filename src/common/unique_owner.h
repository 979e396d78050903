// One owner for every resource the library holds: a value of some handle
// type and the one function that gives it back. Each holder of src/common is
// an alias of this template with its release policy, so that moving, put()
// and reset() are written (and fixed) once.
#pragma once

#include <type_traits>
#include <utility>

namespace modelinfo {

// `Policy` names the held type and how to give it back:
//   using value_type = ...;                         the handle, pointer or struct held
//   static value_type empty() noexcept;             what an owner holds when it owns nothing
//   static void release(value_type&) noexcept;      gives an owned value back (never called on empty())
//   static bool is_empty(const value_type&) noexcept;
template <class Policy>
class unique_owner {
 public:
  using value_type = typename Policy::value_type;

  unique_owner() noexcept : value_(Policy::empty()) {}
  explicit unique_owner(value_type owned) noexcept : value_(owned) {}
  ~unique_owner() { reset(); }

  unique_owner(unique_owner&& other) noexcept : value_(other.release()) {}
  unique_owner& operator=(unique_owner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_owner(const unique_owner&) = delete;
  unique_owner& operator=(const unique_owner&) = delete;

  const value_type& get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return !Policy::is_empty(value_); }

  // For an out-parameter: whatever was held is given back first, so the call
  // cannot overwrite (and leak) a live value.
  value_type* put() noexcept {
    reset();
    return &value_;
  }

  // Gives the value up without releasing it; the owner then holds nothing.
  value_type release() noexcept { return std::exchange(value_, Policy::empty()); }

  void reset(value_type replacement = Policy::empty()) noexcept {
    value_type old = std::exchange(value_, replacement);
    if (!Policy::is_empty(old)) Policy::release(old);
  }

 private:
  value_type value_;
};

// The policy of a pointer-like handle whose empty value is null.
template <class Handle, void (*Release)(Handle) noexcept>
struct null_empty_policy {
  using value_type = Handle;
  static value_type empty() noexcept { return nullptr; }
  static bool is_empty(const value_type& value) noexcept { return value == nullptr; }
  static void release(value_type& value) noexcept { Release(value); }
};

}  // namespace modelinfo
