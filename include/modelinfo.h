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

} /* extern "C" */

#endif /* MODELINFO_H */
