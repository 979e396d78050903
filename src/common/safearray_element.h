// One string element of a SAFEARRAY, fetched as the caller's own copy.
#pragma once

#include <optional>

#include "common/platform.h"
#include "common/unique_bstr.h"

namespace modelinfo {

// The element at `index` of a one-dimensional BSTR array, or nothing when it
// cannot be fetched. A null element is a held null string.
inline std::optional<unique_bstr> try_get_bstr_element(SAFEARRAY* array, LONG index) {
  unique_bstr element;
  if (FAILED(SafeArrayGetElement(array, &index, element.put()))) return std::nullopt;
  return element;
}

}  // namespace modelinfo
