// The registry API (advapi32) with Windows's signatures, wide text as
// char16_t. One root, HKEY_LOCAL_MACHINE, kept in one file of the store's own
// format: the file MODELINFO_REGISTRY names, by default
// /var/lib/modelinfo/registry. A read needs read access to that file alone.
//
// Why a call failed, as its error code says (the library takes a failed read
// for "nothing stored", so each reason has a code of its own):
//   ERROR_FILE_NOT_FOUND (2)      nothing is stored: the key or value is not
//                                 there, or the store file is not (in a folder
//                                 that is)
//   ERROR_PATH_NOT_FOUND (3)      the store's folder does not exist, or
//                                 MODELINFO_REGISTRY is set and empty (which
//                                 names no store, and never the default one)
//   ERROR_ACCESS_DENIED (5)       the store file may not be read; or a write
//                                 where this process may not write the store,
//                                 or where another user made the writers'
//                                 lock file or the next file (a link, a FIFO,
//                                 a folder, a file of theirs),
//                                 the store is read-only
//                                 (MODELINFO_REGISTRY_READONLY=1) or the
//                                 handle lacks the right
//   ERROR_DISK_FULL (112)         a write found no room; the store is as it was
//   ERROR_BUSY (170)              a write found another writer in its turn
//                                 for longer than it waits (10 s)
//   ERROR_BADDB (1009)            the file is no store of ours: a text file,
//                                 another program's database, a damaged store
//   ERROR_CANTOPEN (1011)         the path names no regular file (a FIFO, a
//                                 device such as /dev/null, a socket, a folder)
//   ERROR_KEY_DELETED (1018)      the handle's key was deleted
//   ERROR_REGISTRY_IO_FAILED (1016)  the system failed a read or write
#pragma once

#include <cstdint>
#include <string>

#include <hostwin/types.h>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

// Predefined roots are sign-extended 32-bit values, as on 64-bit Windows.
// NOLINTBEGIN(performance-no-int-to-ptr): a predefined root is a handle made from a number
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000002u))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000003u))))
// NOLINTEND(performance-no-int-to-ptr)

// Standard and generic rights.
constexpr ACCESS_MASK DELETE = 0x00010000;
constexpr ACCESS_MASK READ_CONTROL = 0x00020000;
constexpr ACCESS_MASK WRITE_DAC = 0x00040000;
constexpr ACCESS_MASK WRITE_OWNER = 0x00080000;
constexpr ACCESS_MASK MAXIMUM_ALLOWED = 0x02000000;
constexpr ACCESS_MASK GENERIC_ALL = 0x10000000;
constexpr ACCESS_MASK GENERIC_EXECUTE = 0x20000000;
constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
constexpr ACCESS_MASK GENERIC_READ = 0x80000000;

// Key rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = 0x00020019;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Key options and creation dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Errors the registry gives beyond the common ones.
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_NOACCESS = 998;
constexpr LONG ERROR_KEY_DELETED = 1018;

// One value of a query of several: its name in, its size, type and place in
// the caller's buffer out.
struct VALENTW {
  LPWSTR ve_valuename;
  DWORD ve_valuelen;
  DWORD_PTR ve_valueptr;
  DWORD ve_type;
};
using PVALENTW = VALENTW*;

extern "C" {

// A subkey path is relative to `hKey`, components separated by '\'; empty
// components are skipped, a leading '\' is ERROR_BAD_PATHNAME. Names compare
// case-insensitively and keep the case they were created with. A handle keeps
// the access it was opened with.
HOSTWIN_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
HOSTWIN_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                 REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                 LPDWORD lpdwDisposition);
HOSTWIN_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                  LPDWORD lpcbData);
// The values `val_list` names, all from the store as it is at one moment,
// their bytes one after another in `lpValueBuf` (no terminator added). Each
// entry gets its size; its type and place only once its bytes are copied. A
// missing value is ERROR_FILE_NOT_FOUND at once, `*ldwTotsize` the bytes of
// the values before it; bytes that do not fit are ERROR_MORE_DATA, with
// `*ldwTotsize` the room they all need.
HOSTWIN_API LONG RegQueryMultipleValuesW(HKEY hKey, PVALENTW val_list, DWORD num_vals, LPWSTR lpValueBuf,
                                         LPDWORD ldwTotsize);
HOSTWIN_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                DWORD cbData);
HOSTWIN_API LONG RegCloseKey(HKEY hKey);
HOSTWIN_API LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
HOSTWIN_API LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// The subkey or value at `dwIndex`, ERROR_NO_MORE_ITEMS past the last. Names
// count in units, with room for a terminator; a name or data that does not
// fit is ERROR_MORE_DATA. Subkeys come in the order of their names without
// case, as on Windows; values in that order too, where Windows gives them in
// the order they were made. The store keeps no class and no time: a class
// comes back empty, a time as zero.
HOSTWIN_API LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                               LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
HOSTWIN_API LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                               LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

}  // extern "C"

namespace hostwin {

// Why the last change of the store on this thread failed, when it failed on
// one file of the store: `code` ERROR_BUSY with `file` the writers' lock
// file and `holder` the process in its turn (0 where the system does not
// say); ERROR_ACCESS_DENIED with `file` the lock or next file that another
// user made, or the store's path when it is a link; ERROR_BADDB with `file`
// the store when it cannot be read as one, which no write replaces. `reason`
// says why in a few words where `code` does not say enough ("it is empty").
// `code` is ERROR_SUCCESS after any other outcome of a change; a read that
// finds the store damaged sets the ERROR_BADDB failure too.
struct store_failure {
  LONG code = ERROR_SUCCESS;
  std::string file;
  long holder = 0;
  std::string reason;
};
HOSTWIN_API store_failure last_store_failure();

}  // namespace hostwin
