/** @file
 * modelinfo_c: the modelinfo library for C and for every language that can
 * call C (C#/.NET through DllImport, Python through ctypes, Rust, Go, ...).
 *
 * A C99 header over its own library, modelinfo_c.dll (libmodelinfo_c.so.0 on
 * Linux), built from the same code as modelinfo.dll, so every answer is the
 * one its C++ exports give. Only C types cross it: narrow text as
 * char, registry text as UTF-16 units, integers of fixed width, sizes, and
 * buffers that belong to the caller. No C++ exception leaves it: every
 * failure comes back as a status and, when the caller passes one, a
 * modelinfo_error that says what the C++ caller would have caught. Memory the
 * library hands out is the caller's to release with modelinfo_free, never
 * with another run-time's free. On Windows the DLL carries its C++ run-time
 * inside and imports system DLLs only.
 *
 * The library's own lines ("Error opening <path>!", the WMI failure lines,
 * "SetRegistryValue success" / "SetRegistryValue fail") go to the process's
 * standard output, as the C++ exports print them, through the C run-time the
 * library uses (msvcrt on Windows, the C library on Linux). A caller built on
 * another run-time cannot flush that one, so every function that may print
 * flushes it before it returns.
 */
#ifndef MODELINFO_C_H
#define MODELINFO_C_H

#include <stddef.h>
#include <stdint.h>

/* MODELINFO_VERSION_MAJOR, _MINOR, _PATCH, _STRING and MODELINFO_VERSION
 * (major * 10000 + minor * 100 + patch, for #if): the release this header
 * belongs to. modelinfo_version() gives the release of the library that was
 * loaded, which may be a later one of the same major version. */
#include "modelinfo_version.h"

/* MODELINFO_SYSTEM_CONFIGURATION, _MODEL_NAME, _SERIAL_NUMBER (the identity
 * values) and MODELINFO_NAME_SIZE, MODELINFO_SERIAL_SIZE. */
#include "modelinfo_identity.h"

/** Marks the functions of modelinfo_c: imported from the DLL on Windows,
 * exported with default visibility elsewhere. */
#if defined(_WIN32)
#  if defined(MODELINFO_C_BUILDING)
#    define MODELINFO_C_API __declspec(dllexport)
#  else
#    define MODELINFO_C_API __declspec(dllimport)
#  endif
#else
#  define MODELINFO_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** UTF-16 text of the registry, in 2-byte units: wchar_t on Windows (so L""
 * literals fit), uint16_t elsewhere. */
#if defined(_WIN32)
typedef wchar_t modelinfo_utf16;
#else
typedef uint16_t modelinfo_utf16;
#endif

/** What every function returns. */
typedef int32_t modelinfo_status;
#define MODELINFO_OK 0           /**< success: every output holds its answer */
#define MODELINFO_E_ARGUMENT 1   /**< a null pointer, a negative length, a buffer too small, an unknown value */
#define MODELINFO_E_OPEN 2       /**< the file could not be opened or read (the library printed "Error opening") */
#define MODELINFO_E_PARSE 3      /**< the JSON text is malformed: json_id (101) and byte tell where */
#define MODELINFO_E_TYPE 4       /**< JSON type error: 302 a value that is no number, 305 a level that is no object */
#define MODELINFO_E_RANGE 5      /**< JSON out_of_range: 406, a number beyond what a double holds */
#define MODELINFO_E_MISSING 6    /**< no such setting: a member on the way is missing or null (type error 302) */
#define MODELINFO_E_COM 7        /**< a COM or WMI step failed (the library printed its line): hresult */
#define MODELINFO_E_NO_MEMORY 8  /**< out of memory */
#define MODELINFO_E_REGISTRY 9   /**< the registry read or write failed (the C++ export's false or 0) */
#define MODELINFO_E_MORE_DATA 10 /**< a registry read's buffer is too small: *size holds the size needed */
#define MODELINFO_E_INTERNAL 11  /**< any other failure inside the library: text says which */

/** The size of modelinfo_error's text, terminator included. */
#define MODELINFO_ERROR_TEXT_SIZE 492

/** What went wrong, as far as it is known; every field zero or empty where it
 * does not apply. 512 bytes, no padding, the same layout for every caller.
 *
 * `text` is UTF-8 on every system (not the ANSI code page): the JSON
 * library's messages, which quote the document's own bytes, and the
 * library's own English texts. A text cut to fit may end inside a character,
 * and a quoted document may hold bytes that are not UTF-8: a decoder
 * replaces what is not UTF-8 (the bindings decode it so). */
typedef struct modelinfo_error {
  int32_t status;                       /**< the function's status */
  int32_t json_id;                      /**< the JSON library's exception id (101, 302, 305, 406, ...) */
  uint64_t byte;                        /**< a parse error's byte position, as the JSON library counts it */
  int32_t hresult;                      /**< the HRESULT of a COM or WMI failure */
  char text[MODELINFO_ERROR_TEXT_SIZE]; /**< the exception's text (cut to fit), NUL-terminated, UTF-8 */
} modelinfo_error;

/** The library's release, "MAJOR.MINOR.PATCH"; static text. */
MODELINFO_C_API const char* modelinfo_version(void);

/** Releases what a function of this library handed out (NULL does nothing). */
MODELINFO_C_API void modelinfo_free(void* memory);

/** This computer's system configuration name and serial number (GetModelInfo),
 * NUL-terminated in the caller's buffers of at least MODELINFO_NAME_SIZE and
 * MODELINFO_SERIAL_SIZE bytes: from the identity store, else from WMI, storing
 * what it found. Both texts are empty, with MODELINFO_OK, when WMI gives
 * nothing to decode, as GetModelInfo leaves them. On failure neither buffer
 * holds an answer: an argument failure leaves them as they were, any other
 * may leave what was written before it. */
MODELINFO_C_API modelinfo_status modelinfo_identify(char* name, size_t name_size, char* serial, size_t serial_size,
                                                    modelinfo_error* error);

/** The integer setting `key` that the JSON file `path` holds for this computer
 * (GetIntJson), in *value. On failure *value is left as it was. */
MODELINFO_C_API modelinfo_status modelinfo_get_int(const char* key, const char* path, int32_t* value,
                                                   modelinfo_error* error);

/** Many settings of one file in one call, for callers that read dozens at
 * start-up: the file is read and validated once and the computer identified
 * once; then each keys[i] is looked up as modelinfo_get_int would look it up
 * in the same file. statuses[i] is exactly the status modelinfo_get_int gives
 * for keys[i]; values[i] is its value, or 0 when statuses[i] is not
 * MODELINFO_OK.
 * - Whole-file failures: a file that cannot be read (MODELINFO_E_OPEN; the
 *   identification still runs, as for modelinfo_get_int), a malformed one
 *   (MODELINFO_E_PARSE, MODELINFO_E_RANGE; no identification), a failed
 *   identification (MODELINFO_E_COM, ...), no memory: every statuses[i]
 *   holds that status.
 * - Per-key failures: MODELINFO_E_MISSING, MODELINFO_E_TYPE, for that key
 *   alone; the other keys are answered.
 * The return value and *error are those of the first key, in order, whose
 * status is not MODELINFO_OK (as modelinfo_get_int gives them for that key),
 * and MODELINFO_OK only when every key was found. With count 0 nothing is
 * looked up: the return value is the file's or the identification's failure,
 * MODELINFO_OK when there is none. A null path, keys, values, statuses (with
 * count above 0) or keys[i] is MODELINFO_E_ARGUMENT before anything is read,
 * with every statuses[i] MODELINFO_E_ARGUMENT (where statuses is given). */
MODELINFO_C_API modelinfo_status modelinfo_get_ints(const char* path, const char* const* keys, size_t count,
                                                    int32_t* values, modelinfo_status* statuses,
                                                    modelinfo_error* error);

/** The document of the JSON file `path` (ReadJson: where an object names a
 * member twice, the first holds) as compact JSON text, NUL-terminated, in
 * *text (release it with modelinfo_free); its length without the terminator
 * in *length when `length` is not NULL. A file that cannot be read is
 * MODELINFO_E_OPEN (where ReadJson gives -1). On failure *text is NULL and
 * *length 0, but for a null `path` or `text`, which leaves them as they were. */
MODELINFO_C_API modelinfo_status modelinfo_read_json(const char* path, char** text, size_t* length,
                                                     modelinfo_error* error);

/** Property `property_name` of every instance of WMI class `class_name` in
 * namespace `namespace_path` (GetWmiValue), with `array` non-zero one entry
 * per element of a string array: *count entries in *values, an array of
 * NUL-terminated texts ending in a NULL, released whole by one modelinfo_free
 * of *values. Values of other types add nothing. On failure *values is NULL
 * and *count 0, but for a null argument, which leaves them as they were. */
MODELINFO_C_API modelinfo_status modelinfo_wmi_values(const char* namespace_path, const char* class_name,
                                                      const char* property_name, int array, char*** values,
                                                      size_t* count, modelinfo_error* error);

/** An identity value (MODELINFO_SYSTEM_CONFIGURATION, _MODEL_NAME or
 * _SERIAL_NUMBER) as stored, into `buffer` of `length` UTF-16 units, which
 * the call zeroes first: the text ends at the first NUL, or fills the buffer.
 * MODELINFO_E_REGISTRY when it cannot be read (missing, or longer than the
 * buffer); the buffer then holds no answer. An argument failure leaves it as
 * it was. */
MODELINFO_C_API modelinfo_status modelinfo_read_identity(int32_t value, modelinfo_utf16* buffer, int32_t length,
                                                         modelinfo_error* error);

/** Stores the first `length` UTF-16 units of `text` (count the terminator to
 * store one) as MODELINFO_SYSTEM_CONFIGURATION or MODELINFO_SERIAL_NUMBER
 * (the latter prints "SetRegistryValue success" or "SetRegistryValue fail").
 * The library has no writer of its own for the model name: write it with
 * modelinfo_registry_write. */
MODELINFO_C_API modelinfo_status modelinfo_write_identity(int32_t value, const modelinfo_utf16* text, int32_t length,
                                                          modelinfo_error* error);

/** Any value under HKEY_LOCAL_MACHINE (64-bit view), with the registry's own
 * semantics (ReadAnyValueFromRegistry): `data` NULL asks the size; *type and
 * *size get the value's type and byte count. With MODELINFO_E_MORE_DATA *size
 * is the size needed and `data` holds no answer. */
MODELINFO_C_API modelinfo_status modelinfo_registry_read(const modelinfo_utf16* key_path,
                                                         const modelinfo_utf16* value_name, void* data, uint32_t* type,
                                                         uint32_t* size, modelinfo_error* error);

/** Writes `size` bytes of `data` as a value of `type` (1 REG_SZ, 3 REG_BINARY,
 * 4 REG_DWORD, ...) under HKEY_LOCAL_MACHINE (64-bit view), creating the key
 * and any missing keys on its path (SetRegistryValue). */
MODELINFO_C_API modelinfo_status modelinfo_registry_write(const modelinfo_utf16* key_path,
                                                          const modelinfo_utf16* value_name, const void* data,
                                                          uint32_t type, uint32_t size, modelinfo_error* error);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* MODELINFO_C_H */
