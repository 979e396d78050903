// The WMI data hostwin serves: namespaces, classes, their instances and
// property values, read anew at each connection. The Windows build's test
// WMI provider serves the same data, read by the same repository parser,
// so this header builds against either platform's WBEM declarations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#  include <wbemcli.h>
#else
#  include <hostwin/wbem.h>
#endif

namespace hostwin {

struct wmi_value {
  enum class kind { null, string, integer, boolean, string_array };
  kind type = kind::null;
  std::u16string text;
  std::int32_t integer = 0;
  bool boolean = false;
  LONG lower_bound = 0;
  std::vector<std::optional<std::u16string>> elements;  // nullopt: a null BSTR
};

struct wmi_class {
  std::u16string name;
  std::vector<std::u16string> properties;
  std::vector<CIMTYPE> types;                     // one per property
  std::vector<std::vector<wmi_value>> instances;  // each holds one value per property

  std::optional<std::size_t> find_property(std::u16string_view property) const;
};

struct wmi_namespace {
  std::u16string name;
  std::vector<wmi_class> classes;

  const wmi_class* find_class(std::u16string_view class_name) const;
};

// WMI names compare case-insensitively (ASCII letters).
bool same_name(std::u16string_view a, std::u16string_view b);

struct opened_namespace {
  HRESULT hr;
  std::shared_ptr<const wmi_namespace> space;  // set when hr is S_OK
};

// The namespace at `path` ("ROOT\CIMV2", also "\\.\root\cimv2" or with
// forward slashes): from the repository file that MODELINFO_WMI_REPOSITORY
// names, else ROOT\CIMV2 alone, built from this machine's SMBIOS.
opened_namespace open_namespace(std::u16string_view path);

}  // namespace hostwin
