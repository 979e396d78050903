/*
 * Keeps the bookkeeping behind hostwin's COM calls: an apartment per thread, and for the whole
 * process a security flag, counters of live objects and the faults that tests arm. The counters
 * are atomics, while the armed faults share one mutex because checking one can also change it. A
 * test arms a fault first, and the call that meets it uses it up.
 */
#include "com_state.h"

#include <array>
#include <atomic>
#include <mutex>

namespace hostwin::com_state {
namespace {

// get_property has to stay the last step, as the enumerator's value indexes the array of this
// size.
constexpr std::size_t step_count = static_cast<std::size_t>(test::com_step::get_property) + 1;
constexpr std::size_t allocation_kinds = 2;
constexpr long long disarmed = -1;

struct faults {
  std::mutex lock;
  std::array<std::optional<HRESULT>, step_count> steps;
  std::array<long long, allocation_kinds> allocations_left{disarmed, disarmed};
};

faults& injected() {
  static faults instance;
  return instance;
}

std::atomic<bool> security_set{false};
std::atomic<std::size_t> bstrs{0};
std::atomic<std::size_t> safearrays{0};
std::atomic<std::size_t> objects{0};
std::atomic<std::size_t> calls_without_com{0};

}  // namespace

apartment& current_apartment() {
  thread_local apartment state;
  return state;
}

// The exchange sets the flag and reads its old value in one step, so two racing threads cannot
// both get true.
bool claim_security() { return !security_set.exchange(true); }

std::optional<HRESULT> take_fault(test::com_step step) {
  faults& all = injected();
  std::lock_guard<std::mutex> hold(all.lock);
  std::optional<HRESULT> fault;
  // The swap leaves the slot empty, so the following call of this step finds no fault.
  fault.swap(all.steps[static_cast<std::size_t>(step)]);
  return fault;
}

bool allocation_allowed(test::allocation kind) {
  faults& all = injected();
  std::lock_guard<std::mutex> hold(all.lock);
  long long& left = all.allocations_left[static_cast<std::size_t>(kind)];
  // Armed with 2, the count goes 2, 1, 0: two allocations pass, the third fails and disarms the
  // kind, and later ones pass again.
  if (left == disarmed) return true;
  if (left == 0) {
    left = disarmed;
    return false;
  }
  --left;
  return true;
}

void bstr_created() { ++bstrs; }
void bstr_freed() { --bstrs; }
void safearray_created() { ++safearrays; }
void safearray_freed() { --safearrays; }
void object_created() { ++objects; }
void object_destroyed() { --objects; }
void interface_called() {
  if (!com_ready()) ++calls_without_com;
}

}  // namespace hostwin::com_state

// Test controls: only in the tests' build of this library (hostwin/CMakeLists.txt).
#if defined(HOSTWIN_TEST_CONTROLS)
namespace hostwin::test {

void fail_com_step(com_step step, std::int32_t hr) {
  auto& all = com_state::injected();
  std::lock_guard<std::mutex> hold(all.lock);
  all.steps[static_cast<std::size_t>(step)] = hr;
}

void fail_allocation_after(allocation kind, std::size_t count) {
  auto& all = com_state::injected();
  std::lock_guard<std::mutex> hold(all.lock);
  all.allocations_left[static_cast<std::size_t>(kind)] = static_cast<long long>(count);
}

void clear_com_faults() {
  auto& all = com_state::injected();
  std::lock_guard<std::mutex> hold(all.lock);
  for (auto& step : all.steps) step.reset();
  all.allocations_left.fill(com_state::disarmed);
}

std::size_t live_bstrs() { return com_state::bstrs; }
std::size_t live_safearrays() { return com_state::safearrays; }
std::size_t live_interfaces() { return com_state::objects; }
// The depth belongs to the thread that asks, unlike the process-wide counters.
std::size_t com_init_depth() { return com_state::current_apartment().depth; }
std::size_t interface_calls_without_com() { return com_state::calls_without_com; }

}  // namespace hostwin::test
#endif
