// The Windows build has no host platform layer: the test controls it would
// provide are stand-ins here, never reached, since every test that uses them
// skips itself first (MODELINFO_REQUIRE_HOST_LAYER).
#include <cstdlib>

#include <hostwin/test_controls.h>

namespace hostwin::test {
namespace {
[[noreturn]] void not_on_windows() { std::abort(); }
}  // namespace

// registry
std::size_t live_key_handles() { not_on_windows(); }
void refuse_registry_writes(bool) { not_on_windows(); }
void reopen_registry() { not_on_windows(); }
std::optional<std::u16string> stored_key_path(std::u16string_view) { not_on_windows(); }
std::optional<std::u16string> stored_value_name(std::u16string_view, std::u16string_view) { not_on_windows(); }

// C run-time files
void fail_next_file_read_after(std::size_t) { not_on_windows(); }

// COM, OLE Automation, WMI
void fail_com_step(com_step, std::int32_t) { not_on_windows(); }
void fail_allocation_after(allocation, std::size_t) { not_on_windows(); }
void clear_com_faults() { not_on_windows(); }
std::size_t live_bstrs() { not_on_windows(); }
std::size_t live_safearrays() { not_on_windows(); }
std::size_t live_interfaces() { not_on_windows(); }
std::size_t com_init_depth() { not_on_windows(); }
std::size_t interface_calls_without_com() { not_on_windows(); }

}  // namespace hostwin::test
