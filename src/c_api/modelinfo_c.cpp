// The C interface: each function checks its arguments, calls what the C++
// export of the same job calls, and turns the outcome into a status; the
// results go into the caller's buffers or into memory of one malloc, which
// modelinfo_free releases.
#include "modelinfo_c.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "c_api/c_status.h"
#include "common/platform.h"
#include "config/config_entry_points.h"
#include "identity/identity_values.h"
#include "modelinfo.h"
#include "modelinfo_version.h"
#include "wmi/get_wmi_value.h"

namespace modelinfo::c_api {
namespace {

// The library's wide text and the header's UTF-16 units are both 2-byte
// code units of UTF-16.
static_assert(sizeof(modelinfo_utf16) == sizeof(modelinfo_wchar));
// Only the pointer's type changes: nothing is copied or converted, so the library reads the
// caller's own memory and a null pointer stays null. The static_assert above is what makes this
// reading unit by unit possible.
const modelinfo_wchar* wide(const modelinfo_utf16* text) { return reinterpret_cast<const modelinfo_wchar*>(text); }
modelinfo_wchar* wide(modelinfo_utf16* text) { return reinterpret_cast<modelinfo_wchar*>(text); }

// Reporting success also zeroes the numeric fields and empties the text, so a structure reused
// after a failed call does not keep the old failure.
modelinfo_status ok(modelinfo_error* error) { return report(error, MODELINFO_OK); }

modelinfo_status bad_argument(modelinfo_error* error, const char* text) {
  return report(error, MODELINFO_E_ARGUMENT, text);
}

// Flushes what the call printed, whichever way it ends.
struct flush_on_return {
  // A copy would have its own destructor and flush a second time, so copying is ruled out.
  flush_on_return() = default;
  flush_on_return(const flush_on_return&) = delete;
  flush_on_return& operator=(const flush_on_return&) = delete;
  ~flush_on_return() { flush_standard_output(); }
};

// `texts` in one block: the pointers (a NULL after the last), then the texts.
char** texts_in_one_block(const std::vector<std::string>& texts) {
  // With 8-byte pointers, the texts "ab" and "c" need 3 * 8 bytes for the pointers and 3 + 2 for
  // the texts, 29 in all. No texts still give a block of one pointer, the closing NULL.
  std::size_t size = (texts.size() + 1) * sizeof(char*);
  for (const std::string& text : texts) size += text.size() + 1;
  void* block = std::malloc(size);
  // Callers run this inside guarded, which turns the exception into MODELINFO_E_NO_MEMORY.
  if (block == nullptr) throw std::bad_alloc();
  auto** pointers = static_cast<char**>(block);
  // The pointers come first because malloc aligns the start of the block for them; the characters
  // after them need no alignment.
  char* next = static_cast<char*>(block) + (texts.size() + 1) * sizeof(char*);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    pointers[i] = next;
    // The extra byte is the terminator. The step to the next text uses the same size, so the
    // copies exactly fill what was counted above.
    std::memcpy(next, texts[i].c_str(), texts[i].size() + 1);
    next += texts[i].size() + 1;
  }
  pointers[texts.size()] = nullptr;
  return pointers;
}

}  // namespace
}  // namespace modelinfo::c_api

using namespace modelinfo::c_api;

extern "C" {

MODELINFO_C_API const char* modelinfo_version(void) { return MODELINFO_VERSION_STRING; }

// The blocks come from this library's own malloc, so they have to go back to the free of the same
// run-time.
MODELINFO_C_API void modelinfo_free(void* memory) { std::free(memory); }

MODELINFO_C_API modelinfo_status modelinfo_identify(char* name, size_t name_size, char* serial, size_t serial_size,
                                                    modelinfo_error* error) {
  if (name == nullptr || serial == nullptr) return bad_argument(error, "modelinfo_identify: a buffer is null");
  // GetModelInfo is given no sizes, so this check is the only thing here that keeps it within the
  // caller's buffers.
  if (name_size < MODELINFO_NAME_SIZE || serial_size < MODELINFO_SERIAL_SIZE)
    return bad_argument(error, "modelinfo_identify: the name needs 21 bytes and the serial number 3");
  // Declared outside guarded, so the flush happens after an exception has become a status as well
  // as after success.
  flush_on_return flush;
  return guarded(error, [&] {
    GetModelInfo(name, serial);
    return ok(error);
  });
}

MODELINFO_C_API modelinfo_status modelinfo_get_int(const char* key, const char* path, int32_t* value,
                                                   modelinfo_error* error) {
  if (key == nullptr || path == nullptr || value == nullptr)
    return bad_argument(error, "modelinfo_get_int: key, path and value must not be null");
  flush_on_return flush;
  // Lives outside the lambda because it is needed after an exception has ended the lookup.
  bool unreadable = false;
  // The assignment to *value happens only once the lookup has returned, so an exception leaves the
  // caller's value untouched.
  modelinfo_status status = guarded(error, [&] {
    *value = modelinfo::get_int_json(key, path, unreadable);
    return ok(error);
  });
  // The C++ caller catches type error 305 for a file that could not be read;
  // the error still says so, and the status says why.
  if (unreadable && status == MODELINFO_E_TYPE) {
    // Only the status changes; json_id and text keep the JSON library's type error. Other
    // failures, such as a COM error during identification, keep their own status even when the
    // file was unreadable.
    status = MODELINFO_E_OPEN;
    if (error != nullptr) error->status = status;
  }
  return status;
}

MODELINFO_C_API modelinfo_status modelinfo_get_ints(const char* path, const char* const* keys, size_t count,
                                                    int32_t* values, modelinfo_status* statuses,
                                                    modelinfo_error* error) {
  // With count 0 the three arrays may be null, since no element of them is touched.
  bool arguments = path != nullptr && (count == 0 || (keys != nullptr && values != nullptr && statuses != nullptr));
  // Testing `arguments` first keeps a null `keys` from being read and stops at the first null key.
  for (size_t i = 0; arguments && i < count; ++i) arguments = keys[i] != nullptr;
  // Runs for bad arguments too, hence the separate null checks: whichever array was given gets
  // defined contents before the early return.
  for (size_t i = 0; i < count; ++i) {
    if (values != nullptr) values[i] = 0;
    if (statuses != nullptr) statuses[i] = arguments ? MODELINFO_OK : MODELINFO_E_ARGUMENT;
  }
  if (!arguments)
    return bad_argument(error, "modelinfo_get_ints: path, keys, every key, values and statuses must not be null");
  flush_on_return flush;

  // One read, one validation and one identification for every key; a
  // failure of any of them is every key's.
  std::optional<modelinfo::identified_settings> settings;
  // The object is constructed inside guarded, so a failure becomes a status, while the optional
  // outside keeps it alive for the lookups below.
  modelinfo_status whole = guarded(error, [&] {
    settings.emplace(path);
    return ok(error);
  });
  // An unreadable file does not make the construction fail; it shows up in the lookups. With no
  // keys there is no lookup to show it, so it is reported here.
  if (whole == MODELINFO_OK && settings->unreadable() && count == 0)
    whole = report(error, MODELINFO_E_OPEN, (std::string("cannot open or read ") + path).c_str());
  if (whole != MODELINFO_OK) {
    // The values are already 0 from the first loop, and guarded or report has already filled
    // *error.
    for (size_t i = 0; i < count; ++i) statuses[i] = whole;
    return whole;
  }

  // Each key as modelinfo_get_int gives it; the call reports the first that failed.
  modelinfo_status first = MODELINFO_OK;
  for (size_t i = 0; i < count; ++i) {
    // A fresh structure for each key keeps later failures from overwriting the one the caller is
    // to receive.
    modelinfo_error each{};
    modelinfo_status status = guarded(&each, [&] {
      values[i] = settings->setting(keys[i]);
      return MODELINFO_OK;
    });
    // The same translation as in modelinfo_get_int, made in both places so that the copied error
    // agrees with the status.
    if (settings->unreadable() && status == MODELINFO_E_TYPE) status = each.status = MODELINFO_E_OPEN;
    if (status != MODELINFO_OK) values[i] = 0;
    statuses[i] = status;
    // If three keys give OK, MISSING and TYPE, the call returns MISSING with the second key's
    // error, and the third still has its own status.
    if (status != MODELINFO_OK && first == MODELINFO_OK) {
      first = status;
      if (error != nullptr) *error = each;
    }
  }
  // When no key failed, *error still holds the success reported after the construction.
  return first;
}

MODELINFO_C_API modelinfo_status modelinfo_read_json(const char* path, char** text, size_t* length,
                                                     modelinfo_error* error) {
  if (path == nullptr || text == nullptr)
    return bad_argument(error, "modelinfo_read_json: path and text must not be null");
  *text = nullptr;
  if (length != nullptr) *length = 0;
  flush_on_return flush;
  return guarded(error, [&] {
    std::optional<nlohmann::json> document = modelinfo::read_json_document(path);
    // An empty optional means the file was not read; malformed text arrives as an exception
    // instead, which guarded reports.
    if (!document) return report(error, MODELINFO_E_OPEN, (std::string("cannot open or read ") + path).c_str());
    std::string serialized = document->dump();
    // The copy is made before either output is set, so running out of memory leaves them at NULL
    // and 0.
    auto* copy = static_cast<char*>(std::malloc(serialized.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, serialized.c_str(), serialized.size() + 1);
    *text = copy;
    if (length != nullptr) *length = serialized.size();
    return ok(error);
  });
}

MODELINFO_C_API modelinfo_status modelinfo_wmi_values(const char* namespace_path, const char* class_name,
                                                      const char* property_name, int array, char*** values,
                                                      size_t* count, modelinfo_error* error) {
  if (namespace_path == nullptr || class_name == nullptr || property_name == nullptr || values == nullptr ||
      count == nullptr)
    return bad_argument(error, "modelinfo_wmi_values: no argument may be null");
  *values = nullptr;
  *count = 0;
  flush_on_return flush;
  return guarded(error, [&] {
    std::vector<std::string> found;
    HRESULT hr = modelinfo::get_wmi_value(namespace_path, class_name, property_name, array != 0, &found);
    // Failures come in two forms: a failed HRESULT is handled here, an exception by guarded.
    if (FAILED(hr)) return report(error, MODELINFO_E_COM, "a COM or WMI step failed", 0, 0, hr);
    *values = texts_in_one_block(found);
    *count = found.size();
    // Finding nothing is also a success: *values is then a block holding only the NULL, still to
    // be released.
    return ok(error);
  });
}

MODELINFO_C_API modelinfo_status modelinfo_read_identity(int32_t value, modelinfo_utf16* buffer, int32_t length,
                                                         modelinfo_error* error) {
  const modelinfo::identity_value* known = modelinfo::find_identity_value(value);
  if (known == nullptr) return bad_argument(error, "modelinfo_read_identity: no such value");
  if (buffer == nullptr || length < 0)
    return bad_argument(error, "modelinfo_read_identity: a null buffer or a negative length");
  // The length counts units, not bytes: 21 units clear 42 bytes. The check for a negative length
  // must come first, as the cast would turn one into a huge size.
  std::memset(buffer, 0, static_cast<std::size_t>(length) * sizeof *buffer);
  return guarded(error, [&] {
    int read = known->read(wide(buffer), length);
    if (read == 0)
      return report(error, MODELINFO_E_REGISTRY,
                    "the value is missing, or longer than the buffer, or the registry refused the read");
    return ok(error);
  });
}

MODELINFO_C_API modelinfo_status modelinfo_write_identity(int32_t value, const modelinfo_utf16* text, int32_t length,
                                                          modelinfo_error* error) {
  const modelinfo::identity_value* known = modelinfo::find_identity_value(value);
  // An identity value without a writer has a null `write`, so this test must precede the call
  // below.
  if (known == nullptr || known->write == nullptr)
    return bad_argument(error, "modelinfo_write_identity: only the system configuration and the serial number");
  if (text == nullptr || length < 0)
    return bad_argument(error, "modelinfo_write_identity: a null text or a negative length");
  flush_on_return flush;
  return guarded(error, [&] {
    int written = known->write(wide(text), length);
    if (written == 0) return report(error, MODELINFO_E_REGISTRY, "the registry refused the write");
    return ok(error);
  });
}

MODELINFO_C_API modelinfo_status modelinfo_registry_read(const modelinfo_utf16* key_path,
                                                         const modelinfo_utf16* value_name, void* data, uint32_t* type,
                                                         uint32_t* size, modelinfo_error* error) {
  // A size without data is a valid question; data without a size would leave its capacity unknown.
  if (data != nullptr && size == nullptr) return bad_argument(error, "modelinfo_registry_read: data without its size");
  return guarded(error, [&] {
    modelinfo_dword value_type = 0;
    // On the way in this is the buffer's capacity, on the way out the value's size. The local
    // copies bridge the library's integer type and the header's uint32_t.
    modelinfo_dword value_size = size != nullptr ? *size : 0;
    bool read = ReadAnyValueFromRegistry(wide(key_path), wide(value_name), static_cast<unsigned char*>(data),
                                         &value_type, size != nullptr ? &value_size : nullptr);
    // Must be worked out before *size is overwritten below. A 4-byte buffer and a 10-byte value
    // give 10 > 4, so the caller gets MODELINFO_E_MORE_DATA and *size 10. A size query, with
    // `data` null, never counts as too small.
    bool grew = data != nullptr && value_size > *size;
    // Type and size are handed back on failure too; the type is 0 if the read did not set it.
    if (type != nullptr) *type = static_cast<uint32_t>(value_type);
    if (size != nullptr) *size = static_cast<uint32_t>(value_size);
    if (read) return ok(error);
    if (grew) return report(error, MODELINFO_E_MORE_DATA, "the buffer is too small: *size holds the size needed");
    return report(error, MODELINFO_E_REGISTRY, "the key or value is missing, or the registry refused the read");
  });
}

MODELINFO_C_API modelinfo_status modelinfo_registry_write(const modelinfo_utf16* key_path,
                                                          const modelinfo_utf16* value_name, const void* data,
                                                          uint32_t type, uint32_t size, modelinfo_error* error) {
  // Null data with size 0 is let through, as it describes an empty value.
  if (data == nullptr && size != 0) return bad_argument(error, "modelinfo_registry_write: a size without data");
  return guarded(error, [&] {
    if (!SetRegistryValue(wide(key_path), wide(value_name), static_cast<const unsigned char*>(data), type, size))
      return report(error, MODELINFO_E_REGISTRY, "the registry refused the write");
    return ok(error);
  });
}

}  // extern "C"
