/** @file
 * modelinfo: which hardware configuration this computer is, and the integer
 * settings a JSON configuration file holds for it.
 *
 * This is a C++ header (C++11 or later); C programs cannot use it. Every
 * export has C linkage and an undecorated name, but some exchange standard
 * library and nlohmann/json objects, so an application must be built against
 * the same C++ standard library and nlohmann/json release as the library and
 * share its heap. Being C-linkage names, the exports carry no mangled types
 * that a linker could compare: the checks below refuse, at compile time, the
 * mismatches that would otherwise corrupt memory at run time. Exceptions
 * raised inside an export reach the caller unchanged.
 *
 * Threads: every export may be called from several threads at once; each
 * call keeps its state to itself, and the identity store serialises its
 * writes. Each line the library prints goes to standard output whole, lines
 * of concurrent calls in any order.
 *
 * COM (Windows): the exports that may ask WMI (GetWmiValue, and GetModelInfo
 * and GetIntJson while the identity store lacks a value) join the calling
 * thread to the multithreaded apartment for the call and leave it after.
 * A thread already in a single-threaded apartment (a GUI thread, one that
 * called CoInitializeEx with COINIT_APARTMENTTHREADED or OleInitialize)
 * cannot: GetWmiValue prints "Failed to initialize COM library. Error code =
 * 0x80010106" and appends nothing, and the identification then finds nothing
 * (empty texts, nothing stored). Call them from a thread that has not
 * initialised COM or is in the multithreaded apartment. The first query sets
 * the process's COM security (CoInitializeSecurity); a process that set its
 * own keeps it. The other exports do not use COM.
 */
#ifndef MODELINFO_H
#define MODELINFO_H

#if !defined(__cplusplus)
#  error "modelinfo.h is a C++ header: compile the code that includes it as C++"
#elif __cplusplus < 201103L
#  error "modelinfo.h needs C++11 or later: compile with -std=c++11 or a later standard"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modelinfo_identity.h"
#include "modelinfo_version.h"

/* The library is built with GNU libstdc++ and its C++11 string ABI; its
 * strings and vectors are those objects. */
#if !defined(__GLIBCXX__)
#  error \
      "modelinfo exchanges std::string and std::vector with GNU libstdc++'s layout: build with libstdc++ (g++, or clang++ without -stdlib=libc++; MinGW-w64 g++ on Windows)"
#elif !_GLIBCXX_USE_CXX11_ABI
#  error "modelinfo exchanges std::string with libstdc++'s C++11 ABI: do not define _GLIBCXX_USE_CXX11_ABI=0"
#elif defined(_GLIBCXX_DEBUG)
#  error "modelinfo exchanges std::vector with its normal layout: _GLIBCXX_DEBUG changes it"
#elif defined(__MINGW32__) && !(defined(_GLIBCXX_HAS_GTHREADS) && defined(_GLIBCXX_USE_PTHREAD_RWLOCK_T))
/* The DLL's libstdc++ is the POSIX thread model's, whose threads, locks and
 * exception run-time are winpthreads'; the win32 model's libstdc++ is
 * another run-time of the same name. */
#  error \
      "modelinfo.dll is built with MinGW-w64 g++ of the POSIX thread model: compile with x86_64-w64-mingw32-g++-posix, not the win32 thread model's x86_64-w64-mingw32-g++-win32"
#endif

#if NLOHMANN_JSON_VERSION_MAJOR != MODELINFO_JSON_VERSION_MAJOR || \
    NLOHMANN_JSON_VERSION_MINOR != MODELINFO_JSON_VERSION_MINOR || \
    NLOHMANN_JSON_VERSION_PATCH != MODELINFO_JSON_VERSION_PATCH
#  error \
      "modelinfo exchanges nlohmann::json values: build with the nlohmann/json release the library was built with (MODELINFO_JSON_VERSION_MAJOR.MINOR.PATCH in modelinfo_version.h)"
#endif
#if JSON_DIAGNOSTICS != MODELINFO_JSON_DIAGNOSTICS
#  error \
      "modelinfo exchanges nlohmann::json values: JSON_DIAGNOSTICS changes their layout; build with the library's setting (MODELINFO_JSON_DIAGNOSTICS in modelinfo_version.h)"
#endif

/** Marks the library's exports: imported from the DLL on Windows, exported
 * with default visibility elsewhere. */
#if defined(_WIN32)
#  if defined(MODELINFO_BUILDING)
#    define MODELINFO_API __declspec(dllexport)
#  else
#    define MODELINFO_API __declspec(dllimport)
#  endif
#else
#  define MODELINFO_API __attribute__((visibility("default")))
#endif

/** Wide text is UTF-16 in 2-byte units on every build. */
#if defined(_WIN32)
typedef wchar_t modelinfo_wchar;
typedef unsigned long modelinfo_dword; /**< the registry's DWORD */
/** A wide literal of modelinfo_wchar: `MODELINFO_WIDE("SOFTWARE\\ORVA")`. */
#  define MODELINFO_WIDE(text) L##text
#else
typedef char16_t modelinfo_wchar;
/** The registry's DWORD: 32 bits. */
typedef std::uint32_t modelinfo_dword;
/** A wide literal of modelinfo_wchar: `MODELINFO_WIDE("SOFTWARE\\ORVA")`. */
#  define MODELINFO_WIDE(text) u##text
#endif

/* The exports are C-linkage names on purpose; that some return C++ objects
 * is their contract, not a slip for clang to warn about. */
#if defined(__clang__)
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

extern "C" {

/** Reads a JSON file whole. A file that cannot be opened prints
 * "Error opening <path>!" and yields the signed integer -1; malformed content
 * raises nlohmann::detail::parse_error (101) or out_of_range (406). Where an
 * object names a member twice, the first occurrence holds. A zero byte
 * anywhere in the file raises parse_error 101 at that byte, although the
 * JSON library's own parser stops reading at a zero byte and answers with
 * what came before: whatever followed it would otherwise be ignored silently.
 * Threads: any number at once. COM: not used. Prints only that line
 * (std::cout, flushed). */
MODELINFO_API nlohmann::json ReadJson(std::string path);

/** Appends property `propertyName` of every instance of WMI class `className`
 * in namespace `namespacePath` to `result`, as narrow text of the system ANSI
 * code page: one entry per instance, or with `isArray` one per element of a
 * string array. Values of other types add nothing. A failed set-up or query
 * step prints one line ending in "0x" and the HRESULT, and appends nothing; a
 * class name other than letters, digits and underscores (not starting with a
 * digit, at most 113 characters) is refused that way with 80041017. Failed
 * text conversions raise _com_error or CAtlException (modelinfo_errors.h).
 * Threads: any number at once (under Wine, make the process's first query
 * from one thread: see the README). COM: the calling thread must not be in a
 * single-threaded apartment (0x80010106, above). Prints only the failure
 * lines (std::cout, flushed). */
MODELINFO_API void GetWmiValue(const char* namespacePath, const char* className, const char* propertyName, bool isArray,
                               std::vector<std::string>* result);

/** Narrow text of the C run-time's current locale (LC_CTYPE, as the process
 * set it; the library never sets one) to a new wide array, stored through
 * `wide` before the conversion and released by the caller with delete[].
 * Returns the wide characters before the terminator, or (size_t)-1 for an
 * invalid multibyte sequence (the array is still the caller's). A null text
 * or null `wide` allocates nothing and returns (size_t)-1, storing nullptr
 * through a non-null `wide`.
 * Threads: any number at once, while no thread changes the locale. COM: not
 * used. Prints nothing. */
MODELINFO_API std::size_t CharToWChar(const char* text, modelinfo_wchar** wide);

/** Reads value `valueName` of key `keyPath` under HKEY_LOCAL_MACHINE (64-bit
 * view) with the registry's own semantics: `data` may be null to learn the
 * size; after a buffer too small (false) `*size` holds the size needed.
 * Threads: any number at once. COM: not used. Prints nothing. */
MODELINFO_API bool ReadAnyValueFromRegistry(const modelinfo_wchar* keyPath, const modelinfo_wchar* valueName,
                                            unsigned char* data, modelinfo_dword* type, modelinfo_dword* size);

/** The identity readers: value SystemConfiguration, ModelName or SerialNumber
 * of `HKEY_LOCAL_MACHINE\SOFTWARE\ORVA`, copied as stored into `buffer`, which
 * holds `length` wide characters. 1 when read, else 0. No terminator is added
 * and the type is not checked. A null buffer or a negative length gives 0.
 * Threads: any number at once. COM: not used. Prints nothing.
 * @{ */
MODELINFO_API int ReadSystemConfigurationNameFromRegistry(modelinfo_wchar* buffer, int length);
MODELINFO_API int ReadModelNameFromRegistry(modelinfo_wchar* buffer, int length);
MODELINFO_API int ReadSerialFromRegistry(modelinfo_wchar* buffer, int length);
/** @} */

/** The identity writers: the first `length` wide characters of `text` (count
 * the terminator to store one) as REG_SZ SystemConfiguration or SerialNumber,
 * creating the key when missing. 1 when written, else 0 (also for a null
 * text or a negative length). The serial writer prints
 * "SetRegistryValue success" or "SetRegistryValue fail" with printf, unflushed;
 * the other prints nothing.
 * Threads: any number at once; of concurrent writes of one value the last
 * holds. COM: not used.
 * @{ */
MODELINFO_API int SetSystemConfigurationNameToRegistry(const modelinfo_wchar* text, int length);
MODELINFO_API int SetSerialNumberToRegistry(const modelinfo_wchar* text, int length);
/** @} */

/** Writes `size` bytes of `data` as value `valueName` of type `type` under key
 * `keyPath` of HKEY_LOCAL_MACHINE (64-bit view), creating the key and any
 * missing keys on its path. True when written.
 * Threads: any number at once; of concurrent writes of one value the last
 * holds. COM: not used. Prints nothing. */
MODELINFO_API bool SetRegistryValue(const modelinfo_wchar* keyPath, const modelinfo_wchar* valueName,
                                    const unsigned char* data, modelinfo_dword type, modelinfo_dword size);

/** Fills `name` (at least MODELINFO_NAME_SIZE, 21 bytes) and `serial` (at
 * least MODELINFO_SERIAL_SIZE, 3 bytes) with this
 * computer's system configuration name and serial number, as NUL-terminated
 * narrow text: from the identity store when both values are there, else from
 * the board's configuration options, the stored model name or the computer's
 * model through WMI, writing what it found back to the identity store (and
 * printing the line of the SerialNumber write). When WMI yields nothing to
 * decode, both texts are empty and nothing is stored.
 * Threads: any number at once; concurrent first identifications store the
 * same values. COM: asks WMI while the store lacks a value, so then the
 * calling thread must not be in a single-threaded apartment. Prints
 * GetWmiValue's failure lines, "SetRegistryValue success" (or "fail") when it
 * stores the serial number, and "Can not get the model name. ..." when it
 * cannot copy the model name (out of memory). */
MODELINFO_API void GetModelInfo(char* name, char* serial);

/** The integer setting `key` that the JSON file `path` holds for this computer:
 * document[name][serial][key] of GetModelInfo's texts, converted to 32 bits
 * (booleans 0 or 1, integers their low 32 bits, floating values truncated).
 * Every failure raises: the JSON library's parse_error 101, out_of_range 406,
 * type_error 302 (a missing member or a value that is no number) or 305 (a
 * level that is no object); std::invalid_argument for a null key. The file
 * is read and refused as ReadJson reads and refuses it (a zero byte anywhere
 * included).
 * Threads: any number at once. COM: as GetModelInfo. Prints what
 * GetModelInfo and ReadJson print. */
MODELINFO_API int GetIntJson(const char* key, std::string path);

} /* extern "C" */

#if defined(__clang__)
#  pragma clang diagnostic pop
#endif

#endif /* MODELINFO_H */
