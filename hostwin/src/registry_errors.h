// The registry's error for a failed system call of the store.
#pragma once

#include <cerrno>

#include <hostwin/registry.h>

namespace hostwin::registry {

// Not an error of the registry's: the store's path named another file by the
// time a read of it ended, so the read starts again with the new file.
constexpr LONG store_replaced = -1;

// `missing` is what a file or folder that is not there means to the caller.
inline LONG error_of_errno(int error, LONG missing) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return missing;
    case ELOOP:
      return ERROR_CANTOPEN;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

}  // namespace hostwin::registry
