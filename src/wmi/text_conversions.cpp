#include "wmi/text_conversions.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/atl_exception.h"

namespace modelinfo {
namespace {

[[noreturn]] void throw_com_error(HRESULT hr) { throw _com_error(hr); }

// The longest narrow text, terminator included, that the system conversion
// takes: its length is passed as an int.
constexpr std::size_t max_system_text_bytes = 0x7FFFFFFF;

// A conversion buffer; one that cannot be allocated is the conversion's own
// out-of-memory failure.
template <class Unit>
std::unique_ptr<Unit[]> new_buffer(int size) {
  try {
    return std::unique_ptr<Unit[]>(new Unit[static_cast<std::size_t>(size)]);
  } catch (const std::bad_alloc&) {
    throw_com_error(E_OUTOFMEMORY);
  }
}

}  // namespace

HRESULT hresult_from_last_error() noexcept {
  DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error);
}

unique_bstr system_ansi_to_bstr(const char* text) {
  if (text == nullptr) return unique_bstr();
  std::size_t bytes = std::strlen(text) + 1;
  if (bytes > max_system_text_bytes) throw_com_error(E_INVALIDARG);
  int length = static_cast<int>(bytes);

  int size = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (size == 0) throw_com_error(hresult_from_last_error());
  std::unique_ptr<WCHAR[]> wide = new_buffer<WCHAR>(size);
  if (MultiByteToWideChar(CP_ACP, 0, text, length, wide.get(), size) == 0) throw_com_error(hresult_from_last_error());

  unique_bstr result(SysAllocString(wide.get()));
  if (!result) throw_com_error(E_OUTOFMEMORY);
  return result;
}

unique_bstr thread_ansi_to_bstr(const char* text) {
  if (text == nullptr) return unique_bstr();
  int size = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
  // No size means there is no string to allocate room for.
  if (size <= 0) throw_atl_exception(E_OUTOFMEMORY);

  unique_bstr result(SysAllocStringLen(nullptr, static_cast<UINT>(size - 1)));
  if (!result) throw_atl_exception(E_OUTOFMEMORY);
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, result.get(), size) != size) throw_atl_exception(E_OUTOFMEMORY);
  return result;
}

void append_as_system_ansi(BSTR value, std::vector<std::string>& entries) {
  append_in_code_page(value, CP_ACP, entries);
}

void append_in_code_page(BSTR value, UINT code_page, std::vector<std::string>& entries) {
  if (value == nullptr) {
    entries.emplace_back();
    return;
  }
  unique_bstr copy(SysAllocString(value));
  if (!copy) throw_com_error(E_OUTOFMEMORY);

  int size = WideCharToMultiByte(code_page, 0, copy.get(), -1, nullptr, 0, nullptr, nullptr);
  if (size == 0) throw_com_error(hresult_from_last_error());
  std::unique_ptr<char[]> narrow = new_buffer<char>(size);
  if (WideCharToMultiByte(code_page, 0, copy.get(), -1, narrow.get(), size, nullptr, nullptr) == 0)
    throw_com_error(hresult_from_last_error());

  // Every byte of the narrow form but its terminator.
  entries.emplace_back(narrow.get(), static_cast<std::size_t>(size - 1));
}

}  // namespace modelinfo
