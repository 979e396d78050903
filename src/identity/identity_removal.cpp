#include "identity/identity_removal.h"

#include "common/unique_hkey.h"
#include "identity/identity_key.h"

namespace modelinfo {

identity_removal remove_identity_value(const identity_value& value) {
  identity_removal result;
  LONG opened = ERROR_SUCCESS;
  // The right to set values is the right to remove them.
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, identity_key_path, KEY_SET_VALUE | KEY_WOW64_64KEY, &opened);
  if (opened == ERROR_FILE_NOT_FOUND) return result;  // no identity stored at all
  if (opened != ERROR_SUCCESS) {
    result.status = opened;
    result.failed_step = identity_removal::step::open_key;
    return result;
  }
  LONG status = RegDeleteValueW(key.get(), value.wide_name);
  if (status != ERROR_FILE_NOT_FOUND) result.status = status;
  return result;
}

}  // namespace modelinfo
