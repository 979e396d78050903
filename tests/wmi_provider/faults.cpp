/*
 * Reads one injected fault from the environment and gives it to the step it names. A setting for
 * another step, or one that does not parse, stays in place.
 */
#include "faults.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace modelinfo_provider {
namespace {

constexpr const wchar_t* variable = L"MODELINFO_WMI_PROVIDER_FAULT";

const wchar_t* name_of(step which) {
  switch (which) {
    case step::co_create_instance:
      return L"co_create_instance";
    case step::connect_server:
      return L"connect_server";
    case step::co_set_proxy_blanket:
      return L"co_set_proxy_blanket";
    case step::exec_query:
      return L"exec_query";
    case step::enum_next:
      return L"enum_next";
    case step::get_property:
      return L"get_property";
  }
  return L"";
}

std::mutex lock;

}  // namespace

std::optional<HRESULT> take_fault(step which) {
  // Held from the read to the removal, so two threads cannot both take the same fault.
  std::lock_guard<std::mutex> hold(lock);
  wchar_t setting[128];
  DWORD length = GetEnvironmentVariableW(variable, setting, 128);
  // Zero means unset or empty; 128 or more is the size the buffer would have needed.
  if (length == 0 || length >= 128) return std::nullopt;
  std::wstring text(setting, length);
  std::wstring name = name_of(which);
  // The name must be followed by a space: in "enum_next 80041001" the name fills 9 characters and
  // the digits start at index 10.
  if (text.size() <= name.size() || text.compare(0, name.size(), name) != 0 || text[name.size()] != L' ')
    return std::nullopt;
  wchar_t* end = nullptr;
  unsigned long value = std::wcstoul(text.c_str() + name.size() + 1, &end, 16);
  if (end == nullptr || *end != L'\0') return std::nullopt;
  SetEnvironmentVariableW(variable, nullptr);
  return static_cast<HRESULT>(value);
}

}  // namespace modelinfo_provider
