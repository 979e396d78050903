// C run-time file test controls (see test_controls.h).
#pragma once

#include <cstddef>

#include <hostwin/api.h>

namespace hostwin::test {

// The next stream (text mode or binary) that _fsopen opens, or descriptor that
// _sopen_s opens, fails its reads with EIO once
// `bytes` bytes of the file have been read, as a disk that fails halfway.
HOSTWIN_API void fail_next_file_read_after(std::size_t bytes);

}  // namespace hostwin::test
