// The text conversions of the WMI query, in the two families its callers'
// code pages call for: the system ANSI code page for the namespace, "WQL" and
// the values (failures raise _com_error), the calling thread's ANSI code page
// for class and property names (failures raise CAtlException).
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"
#include "common/unique_bstr.h"

namespace modelinfo {

// HRESULT of the calling thread's last system error: 0 and below unchanged,
// a positive code v as 0x80070000 | (v & 0xFFFF).
HRESULT hresult_from_last_error() noexcept;

// Narrow text of the system ANSI code page as a new BSTR; null stays null.
// _com_error: E_INVALIDARG for a text longer than 0x7FFFFFFF bytes with its
// terminator, the system error's HRESULT when the conversion fails,
// E_OUTOFMEMORY when the wide string cannot be allocated.
unique_bstr system_ansi_to_bstr(const char* text);

// Narrow text of the calling thread's ANSI code page as a new BSTR; null
// stays null. CAtlException(E_OUTOFMEMORY) when the string cannot be
// allocated or the conversion does not fill it.
unique_bstr thread_ansi_to_bstr(const char* text);

// Appends `value` as one entry: the system ANSI code page form of the text up
// to its first NUL; a null string gives an empty entry. _com_error:
// E_OUTOFMEMORY when the copy or the narrow buffer cannot be allocated, the
// system error's HRESULT when the conversion fails.
void append_as_system_ansi(BSTR value, std::vector<std::string>& entries);

// The same in the code page given: what a computer whose system ANSI code
// page that is would append (the tool decides a board's identity with it).
void append_in_code_page(BSTR value, UINT code_page, std::vector<std::string>& entries);

}  // namespace modelinfo
