/* modelinfo: which hardware configuration this computer is, and the integer
 * settings a JSON configuration file holds for it.
 *
 * Every export has C linkage and an undecorated name. Some exchange standard
 * library and nlohmann/json objects, so an application must be built against
 * the same C++ standard library and nlohmann/json release as the library and
 * share its heap. Exceptions raised inside an export reach the caller
 * unchanged.
 */
#ifndef MODELINFO_H
#define MODELINFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#  if defined(MODELINFO_BUILDING)
#    define MODELINFO_API __declspec(dllexport)
#  else
#    define MODELINFO_API __declspec(dllimport)
#  endif
#else
#  define MODELINFO_API __attribute__((visibility("default")))
#endif

/* Wide text is UTF-16 in 2-byte units on every build. */
#if defined(_WIN32)
typedef wchar_t modelinfo_wchar;
typedef unsigned long modelinfo_dword; /* the registry's DWORD */
#  define MODELINFO_WIDE(text) L##text
#else
typedef char16_t modelinfo_wchar;
typedef std::uint32_t modelinfo_dword;
#  define MODELINFO_WIDE(text) u##text
#endif

extern "C" {

/* Reads a JSON file whole. A file that cannot be opened prints
 * "Error opening <path>!" and yields the signed integer -1; malformed content
 * raises nlohmann::detail::parse_error (101) or out_of_range (406). Where an
 * object names a member twice, the first occurrence holds. */
MODELINFO_API nlohmann::json ReadJson(std::string path);

/* Appends property `propertyName` of every instance of WMI class `className`
 * in namespace `namespacePath` to `result`, as narrow text of the system ANSI
 * code page: one entry per instance, or with `isArray` one per element of a
 * string array. Values of other types add nothing. A failed set-up or query
 * step prints one line ending in "0x" and the HRESULT, and appends nothing; a
 * class name other than letters, digits and underscores (not starting with a
 * digit, at most 113 characters) is refused that way with 80041017. Failed
 * text conversions raise _com_error or CAtlException (modelinfo_errors.h). */
MODELINFO_API void GetWmiValue(const char* namespacePath, const char* className, const char* propertyName, bool isArray, std::vector<std::string>* result);

} /* extern "C" */

#endif /* MODELINFO_H */
