// GetWmiValue's work, with the HRESULT of the step that stopped it, for the C
// interface, which hands that HRESULT to its caller as well as printing it.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace modelinfo {

// What GetWmiValue does, line for line; S_OK when every step succeeded, else
// the failed step's HRESULT, after its line on standard output.
HRESULT get_wmi_value(const char* namespace_path, const char* class_name, const char* property_name, bool is_array,
                      std::vector<std::string>* result);

}  // namespace modelinfo
