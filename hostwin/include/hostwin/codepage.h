// Code-page conversions of kernel32. The host's system and thread ANSI code
// pages are UTF-8, so CP_ACP, CP_THREAD_ACP, CP_OEMCP and CP_UTF8 all convert
// UTF-8; 1252 converts the single-byte Windows code page of that number (a
// character it lacks becomes the default character, '?', without Windows's
// look-alike mapping); any other code page is refused with
// ERROR_INVALID_PARAMETER.
#pragma once

#include <hostwin/last_error.h>
#include <hostwin/types.h>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x01;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// A negative source length means "up to and including the terminator". A
// destination size of 0 asks for the size needed. Ill-formed input becomes
// U+FFFD (or '\xEF\xBF\xBD'), or fails with ERROR_NO_UNICODE_TRANSLATION when
// the strict flag is given; a buffer too small fails with
// ERROR_INSUFFICIENT_BUFFER; bad arguments with ERROR_INVALID_PARAMETER.
HOSTWIN_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR target,
                                    int target_length);
HOSTWIN_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR target,
                                    int target_length, LPCSTR default_char, BOOL* used_default_char);
