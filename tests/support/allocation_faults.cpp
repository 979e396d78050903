#include "support/allocation_faults.h"

#if !defined(_WIN32)

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> armed_size{0};  // 0: nothing armed

void* allocate(std::size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new[](std::size_t bytes) {
  std::size_t armed = bytes;
  if (bytes != 0 && armed_size.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  return allocate(bytes);
}
void* operator new(std::size_t bytes) { return allocate(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace modelinfo::test {
void fail_next_array_allocation_of(std::size_t bytes) { armed_size = bytes; }
void clear_allocation_faults() { armed_size = 0; }
}  // namespace modelinfo::test

#else

#include <cstdlib>

namespace modelinfo::test {
// Never reached: the tests that arm a fault skip themselves on Windows.
void fail_next_array_allocation_of(std::size_t) { std::abort(); }
void clear_allocation_faults() {}
}  // namespace modelinfo::test

#endif
