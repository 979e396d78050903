/*
 * Carries an HRESULT with an optional reference to an IErrorInfo object and turns the code into
 * readable text on demand. A non-null info is held by one reference per _com_error, taken or
 * adopted on construction and released on destruction, while the text is built when ErrorMessage
 * finds the buffer empty and is then kept in the object.
 */
#include <hostwin/comdef.h>

#include <cstdio>
#include <cstdint>

namespace {

// The system's text for the HRESULTs a COM caller meets here.
const char* system_text(HRESULT hr) {
  switch (static_cast<std::uint32_t>(hr)) {
    case 0x00000000u:
      return "The operation completed successfully.";
    case 0x80004001u:
      return "Not implemented";
    case 0x80004002u:
      return "No such interface supported";
    case 0x80004003u:
      return "Invalid pointer";
    case 0x80004005u:
      return "Unspecified error";
    case 0x8000FFFFu:
      return "Catastrophic failure";
    case 0x8007000Eu:
      return "Not enough memory resources are available to complete this operation.";
    case 0x80070057u:
      return "The parameter is incorrect.";
    case 0x8007007Au:
      return "The data area passed to a system call is too small.";
    case 0x80070459u:
      return "No mapping for the Unicode character exists in the target multi-byte code page.";
    default:
      return nullptr;
  }
}

}  // namespace

// With add_ref false the object takes over the caller's reference, which the destructor then
// releases.
_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool add_ref) noexcept : hr_(hr), info_(info) {
  if (info_ != nullptr && add_ref) info_->AddRef();
}

_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), info_(other.info_) {
  if (info_ != nullptr) info_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
  if (this != &other) {
    // Taken before the old one is released, so two errors that share one info object cannot drop
    // its last reference in between.
    if (other.info_ != nullptr) other.info_->AddRef();
    if (info_ != nullptr) info_->Release();
    hr_ = other.hr_;
    info_ = other.info_;
    // An empty buffer makes ErrorMessage build the text again for the new code.
    message_[0] = '\0';
  }
  return *this;
}

_com_error::~_com_error() {
  if (info_ != nullptr) info_->Release();
}

const char* _com_error::ErrorMessage() const noexcept {
  if (message_[0] == '\0') {
    // Either text fits the buffer; a longer one would only be cut short.
    if (const char* text = system_text(hr_)) {
      (void)std::snprintf(message_, sizeof message_, "%s", text);
    } else {
      (void)std::snprintf(message_, sizeof message_, "Unknown error 0x%X", static_cast<unsigned>(hr_));
    }
  }
  return message_;
}
