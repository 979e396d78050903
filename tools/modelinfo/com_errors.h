// The exception objects of the WMI query, for the tool to catch by type:
// _com_error from the platform's COM support (<comdef.h> on Windows, hostwin
// on the host), CAtlException from the library's public errors header.
#pragma once

#include "common/platform.h"

#include "modelinfo_errors.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace modelinfo::tool {

// An HRESULT as eight lowercase hexadecimal digits, as the library prints it.
inline std::string hresult_digits(std::int32_t hr) {
  char digits[9];
  (void)std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hr));  // eight digits always fit
  return digits;
}

}  // namespace modelinfo::tool
