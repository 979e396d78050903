// The identification's first source: the stored configuration name and
// serial number, read together.
#pragma once

#include "identity/identity_values.h"
#include "modelinfo.h"

namespace modelinfo {

// Both values from one open of the identity key and one query of the two:
// one system call on Windows, one look at the store on the host. True when
// both are there and each fits its buffer, whose other units stay as the
// caller left them; false when either is missing or too long, as each
// reader alone says.
bool read_stored_identity(modelinfo_wchar (&name)[identity_name_capacity],
                          modelinfo_wchar (&serial)[identity_serial_capacity]);

}  // namespace modelinfo
