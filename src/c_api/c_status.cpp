#include "c_api/c_status.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/platform.h"
#include "modelinfo_errors.h"

namespace modelinfo::c_api {
namespace {

// A member missing on the way to the setting is added as null, and null is
// what the conversion then refuses: the JSON library's "type must be number,
// but is null". Any other kind refused is a value of the wrong type.
bool is_missing_setting(const nlohmann::json::type_error& failure) {
  constexpr std::string_view null_kind = "but is null";
  std::string_view text = failure.what();
  return failure.id == 302 && text.size() >= null_kind.size() &&
         text.substr(text.size() - null_kind.size()) == null_kind;
}

}  // namespace

modelinfo_status report(modelinfo_error* error, modelinfo_status status, const char* text, int json_id,
                        unsigned long long byte, long hresult) noexcept {
  if (error == nullptr) return status;
  // Field by field: the text's bytes past its terminator are left as they are.
  error->status = status;
  error->json_id = json_id;
  error->byte = byte;
  error->hresult = static_cast<std::int32_t>(hresult);
  std::size_t length = std::strlen(text);
  if (length >= sizeof error->text) length = sizeof error->text - 1;
  std::memcpy(error->text, text, length);
  error->text[length] = '\0';
  return status;
}

modelinfo_status report_current_exception(modelinfo_error* error) noexcept {
  try {
    throw;
  } catch (const nlohmann::json::parse_error& failure) {
    return report(error, MODELINFO_E_PARSE, failure.what(), failure.id, failure.byte);
  } catch (const nlohmann::json::type_error& failure) {
    return report(error, is_missing_setting(failure) ? MODELINFO_E_MISSING : MODELINFO_E_TYPE, failure.what(),
                  failure.id);
  } catch (const nlohmann::json::out_of_range& failure) {
    return report(error, MODELINFO_E_RANGE, failure.what(), failure.id);
  } catch (const nlohmann::json::exception& failure) {
    return report(error, MODELINFO_E_INTERNAL, failure.what(), failure.id);
  } catch (const std::bad_alloc&) {
    return report(error, MODELINFO_E_NO_MEMORY, "out of memory");
  } catch (const std::invalid_argument& failure) {
    return report(error, MODELINFO_E_ARGUMENT, failure.what());
  } catch (const std::exception& failure) {
    return report(error, MODELINFO_E_INTERNAL, failure.what());
  } catch (const _com_error& failure) {
    HRESULT hr = failure.Error();
    return report(error, hr == E_OUTOFMEMORY ? MODELINFO_E_NO_MEMORY : MODELINFO_E_COM,
                  "_com_error: a text conversion failed", 0, 0, hr);
  } catch (const CAtlException& failure) {
    auto hr = static_cast<HRESULT>(failure.m_hr);
    return report(error, hr == E_OUTOFMEMORY ? MODELINFO_E_NO_MEMORY : MODELINFO_E_COM,
                  "CAtlException: a text conversion failed", 0, 0, hr);
  } catch (...) {
    return report(error, MODELINFO_E_INTERNAL, "an exception of unknown type");
  }
}

// The library's std::cout lines flush themselves; its printf lines wait in
// the C run-time's buffer.
void flush_standard_output() noexcept {
  (void)std::fflush(stdout);  // nothing to tell the caller of a failed flush
}

}  // namespace modelinfo::c_api
