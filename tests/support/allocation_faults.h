// Fails one chosen allocation of the array form of new, anywhere in the
// process, so that a test can reach the library's allocation-failure paths.
// Host only: on Windows the DLL allocates through the C++ run-time DLL, which a
// replacement in the test program does not reach.
#pragma once

#include <cstddef>

namespace modelinfo::test {

// The next `new[]` of exactly `bytes` bytes throws std::bad_alloc.
void fail_next_array_allocation_of(std::size_t bytes);
// Forgets a fault that has not fired.
void clear_allocation_faults();

}  // namespace modelinfo::test
