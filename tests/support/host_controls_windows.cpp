// The Windows build has no host platform layer. The controls that the test
// WMI provider can serve are served by it: a failing step from CoCreateInstance
// on (through MODELINFO_WMI_PROVIDER_FAULT, which the provider takes away when
// it fires) and the count of its live interfaces. The others are stand-ins,
// never reached, since every test that needs them skips itself first
// (MODELINFO_REQUIRE_HOST_LAYER, MODELINFO_REQUIRE_COM_FAULT).
#include <cstdio>
#include <cstdlib>

#include <windows.h>

#include <hostwin/test_controls.h>

namespace hostwin::test {
namespace {
[[noreturn]] void not_on_windows() { std::abort(); }

constexpr const char* fault_variable = "MODELINFO_WMI_PROVIDER_FAULT";

const char* provider_step_name(com_step step) {
  switch (step) {
    case com_step::co_create_instance:
      return "co_create_instance";
    case com_step::connect_server:
      return "connect_server";
    case com_step::co_set_proxy_blanket:
      return "co_set_proxy_blanket";
    case com_step::exec_query:
      return "exec_query";
    case com_step::enum_next:
      return "enum_next";
    case com_step::get_property:
      return "get_property";
    case com_step::co_initialize_ex:
    case com_step::co_initialize_security:
      break;
  }
  return nullptr;
}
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
void fail_com_step(com_step step, std::int32_t hr) {
  const char* name = provider_step_name(step);
  if (name == nullptr) not_on_windows();
  char setting[64];
  std::snprintf(setting, sizeof setting, "%s %08lx", name, static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  if (!SetEnvironmentVariableA(fault_variable, setting)) std::abort();
}
void clear_com_faults() { SetEnvironmentVariableA(fault_variable, nullptr); }
void fail_allocation_after(allocation, std::size_t) { not_on_windows(); }
std::size_t live_bstrs() { not_on_windows(); }
std::size_t live_safearrays() { not_on_windows(); }
// The provider's objects: none alive when it is not loaded.
std::size_t live_interfaces() {
  HMODULE provider = GetModuleHandleW(L"modelinfo_wmi_provider.dll");
  if (provider == nullptr) return 0;
  auto count = reinterpret_cast<long (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(provider, "modelinfo_provider_live_objects")));
  if (count == nullptr) std::abort();
  return static_cast<std::size_t>(count());
}
std::size_t com_init_depth() { not_on_windows(); }
std::size_t interface_calls_without_com() { not_on_windows(); }

}  // namespace hostwin::test
