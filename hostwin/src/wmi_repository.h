// A WMI repository file: what a test or an example board gives hostwin's WMI
// instead of this machine's data.
//
// One JSON object: namespace -> class -> list of instances -> property ->
// value. Top-level members whose name starts with "_" are notes, ignored.
//
//   {
//     "_about": "what board this stands for",
//     "ROOT\\CIMV2": {
//       "Win32_BaseBoard": [
//         {"ConfigOptions": ["x", null], "Product": "B1", "Count": 3, "Hosting": true}
//       ],
//       "Win32_NoInstances": []
//     }
//   }
//
// Values: a string is a BSTR (VT_BSTR); a list of strings or nulls a BSTR
// array (VT_ARRAY | VT_BSTR, lower bound 0; null is a null BSTR element);
// {"lbound": N, "values": [...]} the same array with lower bound N; null is
// VT_NULL; an integer from -2^31 to 2^32-1 VT_I4 (a uint32 arrives as its bit
// pattern, as WMI hands it over); true and false VT_BOOL. A class's
// properties are those of all its instances; an instance that lacks one of
// them holds VT_NULL for it. Namespace, class and property names compare
// case-insensitively and may not repeat. Anything else makes the file
// malformed.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wmi_data.h"

namespace hostwin {

struct repository_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the text of a repository file; throws repository_error.
std::vector<wmi_namespace> parse_repository(const std::string& text);

// The namespace of `namespaces` at `path` ("ROOT\CIMV2", also "\\.\root\cimv2"
// or with forward slashes), taken out of the list; null when there is none.
std::shared_ptr<const wmi_namespace> take_namespace(std::vector<wmi_namespace>& namespaces, std::u16string_view path);

// True when `path` names the local ROOT\CIMV2, in any of those forms.
bool is_local_cimv2(std::u16string_view path);

}  // namespace hostwin
