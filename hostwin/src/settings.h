// hostwin's settings, from the environment (MODELINFO_REGISTRY,
// MODELINFO_REGISTRY_READONLY, MODELINFO_WMI_REPOSITORY, MODELINFO_SMBIOS).
#pragma once

#include <cstdlib>

namespace hostwin {

// The setting `name`, or null when it is not set. A set-user-id,
// set-group-id or capability-raised process sees none (secure_getenv): its
// caller's environment must not choose which files it reads and writes with
// rights the caller lacks; it uses the defaults. (The tool's Windows build
// links the board readers, the SMBIOS reader among them, too: there no
// process is set-user-id.)
inline const char* setting(const char* name) {
#if defined(_WIN32)
  return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): the library and hostwin only read the environment
#else
  return ::secure_getenv(name);  // NOLINT(concurrency-mt-unsafe): the library and hostwin only read the environment
#endif
}

}  // namespace hostwin
