// The removal of an identity value from the store, which no export offers:
// the tool's identity clear uses it, so that the store's key and access are
// known in one place, beside its readers and writers.
#pragma once

#include "common/platform.h"
#include "identity/identity_values.h"

namespace modelinfo {

// What removing a value came to. ERROR_SUCCESS when the value is gone, also
// when it or the whole key was not there; otherwise the registry's error and
// the step that gave it: opening the key to change it, or removing the value.
struct identity_removal {
  enum class step { open_key, remove_value };
  LONG status = ERROR_SUCCESS;
  step failed_step = step::remove_value;
  bool removed() const { return status == ERROR_SUCCESS; }
};

identity_removal remove_identity_value(const identity_value& value);

}  // namespace modelinfo
