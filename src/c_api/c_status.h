// How the C interface turns what the C++ code raised into a status and the
// caller's error structure, so that no exception crosses the C boundary.
#pragma once

#include <exception>
#include <utility>

#include "modelinfo_c.h"

namespace modelinfo::c_api {

// Fills `error` (when the caller passed one) and returns `status`.
modelinfo_status report(modelinfo_error* error, modelinfo_status status, const char* text = "", int json_id = 0,
                        unsigned long long byte = 0, long hresult = 0) noexcept;

// The status and error for the exception being handled (call it inside a
// catch block only).
modelinfo_status report_current_exception(modelinfo_error* error) noexcept;

// Writes out what the library printed to the process's standard output and
// is still buffered in the C run-time, which a caller of another run-time
// cannot flush.
void flush_standard_output() noexcept;

// Runs `body` (which returns a status) with every exception caught and
// reported.
template <class Body>
modelinfo_status guarded(modelinfo_error* error, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return report_current_exception(error);
  }
}

}  // namespace modelinfo::c_api
