// Basic Windows types and error codes, sized as on 64-bit Windows, with wide
// text as UTF-16 in char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

#include <hostwin/api.h>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using SIZE_T = std::size_t;
using DWORD_PTR = std::uintptr_t;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using SCODE = LONG;
using PVOID = void*;

#ifndef TRUE
// TRUE and FALSE are macros, so a definition that came earlier is kept; defining one again with
// other tokens would be an error.
#  define TRUE 1
#endif
#ifndef FALSE
#  define FALSE 0
#endif

// Failure codes have bit 31 set and exceed a signed 32-bit maximum, so the value goes through
// uint32_t and comes out negative: 0x80004005 becomes -2147467259.
#define MAKE_HRESULT_VALUE(v) static_cast<HRESULT>(static_cast<std::uint32_t>(v))

// Win32 error codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
// Differs from ERROR_OUTOFMEMORY once converted: 8 gives 0x80070008, while 14 gives 0x8007000E,
// which is E_OUTOFMEMORY.
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;

// HRESULTs.
constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it; only a comparison with S_OK tells the two apart.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_VALUE(0x80004001);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_VALUE(0x80004002);
constexpr HRESULT E_POINTER = MAKE_HRESULT_VALUE(0x80004003);
constexpr HRESULT E_FAIL = MAKE_HRESULT_VALUE(0x80004005);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_VALUE(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_VALUE(0x8007000E);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_VALUE(0x80070057);

// The sign alone decides. The cast matters for an unsigned argument, which would otherwise compare
// as >= 0 whatever its value.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Zero stays S_OK and a negative value, already a failure HRESULT, passes unchanged; a positive
// code keeps its low 16 bits under 0x8007, so 87 (0x57) becomes 0x80070057, E_INVALIDARG. The
// argument is evaluated twice, so give it a stored value rather than a call.
#define HRESULT_FROM_WIN32(x)                             \
  (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) \
                                : static_cast<HRESULT>((static_cast<std::uint32_t>(x) & 0x0000FFFFu) | 0x80070000u))
