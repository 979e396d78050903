// The compiler COM support library's error object: what a COM failure is
// thrown as. Not derived from std::exception, as with the Windows compilers.
#pragma once

#include <hostwin/com.h>

// Rich error information a failure may carry; nothing here asks it anything.
struct IErrorInfo : public IUnknown {};

// Default visibility whatever the including library's default, so that one
// type_info serves every module and a catch in one matches a throw in another.
class __attribute__((visibility("default"))) _com_error {
 public:
  // Takes over the caller's reference to `info` (or a new one, with add_ref).
  _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool add_ref = false) noexcept;
  _com_error(const _com_error& other) noexcept;
  _com_error& operator=(const _com_error& other) noexcept;
  virtual ~_com_error();

  HRESULT Error() const noexcept { return hr_; }
  // The system's text for the HRESULT, else "Unknown error 0x<HEX>".
  const char* ErrorMessage() const noexcept;

 private:
  HRESULT hr_;
  IErrorInfo* info_;
  mutable char message_[96] = {};
};
