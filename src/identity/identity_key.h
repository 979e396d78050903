// The identity store: one key under HKEY_LOCAL_MACHINE, in the 64-bit view.
#pragma once

#include "common/platform.h"

namespace modelinfo {

inline constexpr const WCHAR* identity_key_path = WIDE("SOFTWARE\\ORVA");

// Every read opens for querying values only; every write asks for all access.
inline constexpr REGSAM read_access = KEY_QUERY_VALUE | KEY_WOW64_64KEY;  // 0x101
inline constexpr REGSAM write_access = KEY_ALL_ACCESS | KEY_WOW64_64KEY;  // 0xF013F

}  // namespace modelinfo
