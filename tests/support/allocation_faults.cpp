/*
 * Outside Windows, replaces the global new and delete operators with versions built on malloc and
 * free, so that a test can make one array allocation of a chosen byte count fail. Arming stores
 * the size in an atomic that the array forms without an alignment compare with each request; the
 * first match clears it and throws. On Windows the operators are left alone.
 */
#include "support/allocation_faults.h"

#if !defined(_WIN32)

#  include <atomic>
#  include <cstdlib>
#  include <new>

namespace {

// Shared by all threads, so the fault goes to whichever thread first asks for an array of that
// size.
std::atomic<std::size_t> armed_size{0};  // 0: nothing armed

void* allocate(std::size_t bytes) {
  // malloc(0) may return null, which would look like exhausted memory; asking for one byte avoids
  // that.
  void* block = std::malloc(bytes ? bytes : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Every form of the global operators is replaced, all on malloc and free, so
// that no block is ever released by a form of another family (which the
// sanitizers rightly report).
void* allocate_aligned(std::size_t bytes, std::align_val_t alignment) {
  std::size_t align = static_cast<std::size_t>(alignment);
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 40 bytes at alignment 32
  // become 71 / 32 * 32 = 64.
  std::size_t rounded = ((bytes ? bytes : 1) + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocate_array(std::size_t bytes) {
  std::size_t armed = bytes;
  // The exchange compares and disarms in one step, so of several threads only one throws. Zero is
  // excluded because it is also the disarmed value, and an empty array would otherwise match it.
  if (bytes != 0 && armed_size.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  return allocate(bytes);
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate_array(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Here an armed fault reaches the caller as a null pointer instead of an exception.
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocate_array(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(std::size_t bytes, std::align_val_t alignment) { return allocate_aligned(bytes, alignment); }
// Over-aligned arrays do not look at the armed size, so they neither fail nor use up the fault.
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return allocate_aligned(bytes, alignment); }
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(bytes, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(bytes, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Size and alignment can be ignored in all these forms, since free needs only the pointer, also
// for blocks from aligned_alloc.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

namespace modelinfo::test {
// Arming again replaces the earlier size. The fault stays until a matching request or
// clear_allocation_faults.
void fail_next_array_allocation_of(std::size_t bytes) { armed_size = bytes; }
// Keeps a fault that was never hit from striking a later test.
void clear_allocation_faults() { armed_size = 0; }
}  // namespace modelinfo::test

#else

#  include <cstdlib>

namespace modelinfo::test {
// Never reached: the tests that arm a fault skip themselves on Windows.
void fail_next_array_allocation_of(std::size_t) { std::abort(); }
void clear_allocation_faults() {}
}  // namespace modelinfo::test

#endif
