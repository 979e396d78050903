// BSTR, VARIANT and SAFEARRAY as oleaut32 has them.
#include "automation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <hostwin/com.h>

#include "com_state.h"

namespace hostwin {
namespace {

// A BSTR points just past its 32-bit byte length.
constexpr std::size_t length_prefix = sizeof(std::uint32_t);
// Counted in characters: (4294967295 - 4 - 2) / 4 gives 1073741822, whose 2147483644 bytes fit the
// 32-bit prefix and leave room for prefix and terminator in the block size.
constexpr std::size_t max_bstr_length = (std::numeric_limits<std::uint32_t>::max() - length_prefix - 2) / 2 / 2;

std::uint32_t* prefix_of(BSTR text) { return reinterpret_cast<std::uint32_t*>(text) - 1; }

// The descriptor of a safe array follows its element type, as with
// FADF_HAVEVARTYPE on Windows; the elements live in a block of their own.
struct vector_block {
  std::uint32_t vartype;
  SAFEARRAY descriptor;
};

// Steps back from the descriptor to the start of its vector_block, so it holds only for
// descriptors that allocate_vector made. SafeArrayDestroy relies on the result being the address
// calloc returned.
vector_block* block_of(SAFEARRAY* array) {
  return reinterpret_cast<vector_block*>(reinterpret_cast<char*>(array) - offsetof(vector_block, descriptor));
}

// Element size of the types hostwin's arrays can hold; 0 for the others.
std::size_t element_size(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    default:
      return 0;
  }
}

bool is_bstr_array(SAFEARRAY* array) { return (array->fFeatures & FADF_BSTR) != 0; }

// The element at the one index of a vector, or nullptr when out of bounds.
void* element_at(SAFEARRAY* array, const LONG* indices) {
  const SAFEARRAYBOUND& bound = array->rgsabound[0];
  // Widened first, since an index of 2147483647 over a lower bound of -1 would overflow a 32-bit
  // LONG. With lower bound 5 and 3 elements, index 7 gives offset 2 and index 8 gives 3, which is
  // refused.
  std::int64_t offset = static_cast<std::int64_t>(indices[0]) - bound.lLbound;
  if (offset < 0 || offset >= static_cast<std::int64_t>(bound.cElements)) return nullptr;
  return static_cast<char*>(array->pvData) + static_cast<std::size_t>(offset) * array->cbElements;
}

// Copies by the stored length, so embedded null characters survive. A nullptr result means either
// a null source or a failed copy; the callers look at the source to tell them apart.
BSTR copy_bstr(BSTR text, bool fault_counted) {
  if (text == nullptr) return nullptr;
  // Reading an element counts against a test's injected fault, storing one does not; a null source
  // has returned already and uses up nothing.
  if (fault_counted && !com_state::allocation_allowed(test::allocation::bstr)) return nullptr;
  return allocate_bstr(text, SysStringLen(text));
}

bool valid_variant_type(VARTYPE vt) {
  // A bit outside the type mask, VT_ARRAY and VT_BYREF makes the type invalid; VT_ARRAY combined
  // with VT_BSTR passes and is then judged by its base, VT_BSTR.
  if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) != 0) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  return base <= VT_UINT ? base != 15 : base == VT_RECORD;
}

}  // namespace

BSTR allocate_bstr(const OLECHAR* text, std::size_t length) {
  if (length > max_bstr_length) return nullptr;
  // One more character than asked for, for the terminator: length 3 takes 4 + 4 * 2 = 12 bytes,
  // the prefix stores 6, and the returned pointer is 4 bytes into the block.
  auto* block = static_cast<char*>(std::malloc(length_prefix + (length + 1) * sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  auto* chars = reinterpret_cast<OLECHAR*>(block + length_prefix);
  *prefix_of(chars) = static_cast<std::uint32_t>(length * sizeof(OLECHAR));
  if (text != nullptr) std::memcpy(chars, text, length * sizeof(OLECHAR));
  chars[length] = u'\0';
  com_state::bstr_created();
  return chars;
}

SAFEARRAY* allocate_vector(VARTYPE vt, LONG lower_bound, ULONG count) {
  std::size_t size = element_size(vt);
  if (size == 0) return nullptr;
  auto* block = static_cast<vector_block*>(std::calloc(1, sizeof(vector_block)));
  if (block == nullptr) return nullptr;
  // Zeroed memory leaves BSTR elements null, so SafeArrayPutElement and SafeArrayDestroy can free
  // a slot never filled. An empty array still gets one element's room, so that a null result means
  // failure alone.
  void* data = std::calloc(count == 0 ? 1 : count, size);
  if (data == nullptr) {
    std::free(block);
    return nullptr;
  }
  block->vartype = vt;
  SAFEARRAY& array = block->descriptor;
  array.cDims = 1;
  array.fFeatures = FADF_HAVEVARTYPE | FADF_CREATEVECTOR | (vt == VT_BSTR ? FADF_BSTR : 0);
  array.cbElements = static_cast<ULONG>(size);
  array.pvData = data;
  array.rgsabound[0].cElements = count;
  array.rgsabound[0].lLbound = lower_bound;
  com_state::safearray_created();
  return &array;
}

}  // namespace hostwin

using namespace hostwin;

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  if (!com_state::allocation_allowed(test::allocation::bstr)) return nullptr;
  std::size_t length = 0;
  while (text[length] != u'\0') ++length;
  return allocate_bstr(text, length);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (!com_state::allocation_allowed(test::allocation::bstr)) return nullptr;
  return allocate_bstr(text, length);
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(prefix_of(text));
  com_state::bstr_freed();
}

UINT SysStringLen(BSTR text) { return text == nullptr ? 0 : *prefix_of(text) / sizeof(OLECHAR); }

// Overwrites the type without releasing anything, so a VARIANT that owns a value goes through
// VariantClear instead.
void VariantInit(VARIANT* value) {
  if (value != nullptr) value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (!valid_variant_type(value->vt)) return DISP_E_BADVARTYPE;
  // A VT_BYREF value points at storage the VARIANT does not own, so only its type is reset.
  if ((value->vt & VT_BYREF) == 0) {
    if ((value->vt & VT_ARRAY) != 0) {
      HRESULT hr = SafeArrayDestroy(value->parray);
      // A locked array keeps the VARIANT as it was, type included, so clearing can be repeated
      // once the lock is gone.
      if (FAILED(hr)) return hr;
    } else if (value->vt == VT_BSTR) {
      SysFreeString(value->bstrVal);
    } else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal != nullptr) {
      value->punkVal->Release();
    }
  }
  value->vt = VT_EMPTY;
  return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count) {
  if (element_size(vt) == 0) return nullptr;
  if (!com_state::allocation_allowed(test::allocation::safearray)) return nullptr;
  return allocate_vector(vt, lower_bound, count);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // Checked before anything is freed, so a refused call leaves the array whole.
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  if (is_bstr_array(array)) {
    auto* elements = static_cast<BSTR*>(array->pvData);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) SysFreeString(elements[i]);
  }
  std::free(array->pvData);
  std::free(block_of(array));
  com_state::safearray_freed();
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (array == nullptr || vt == nullptr) return E_INVALIDARG;
  *vt = static_cast<VARTYPE>(block_of(array)->vartype);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension == 0 || dimension > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension == 0 || dimension > array->cDims) return DISP_E_BADINDEX;
  // With lower bound 0, five elements give 4 and none give -1.
  const SAFEARRAYBOUND& range = array->rgsabound[0];
  // An empty array's upper bound is one below its lower bound.
  *bound = static_cast<LONG>(static_cast<std::int64_t>(range.lLbound) + range.cElements - 1);
  return S_OK;
}

// A BSTR comes back as a copy that the caller must free, other types as plain bytes. On failure
// the caller's element is left unwritten.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element) {
  if (array == nullptr || indices == nullptr || element == nullptr) return E_INVALIDARG;
  void* source = element_at(array, indices);
  if (source == nullptr) return DISP_E_BADINDEX;
  if (is_bstr_array(array)) {
    BSTR held = *static_cast<BSTR*>(source);
    BSTR copy = copy_bstr(held, true);
    if (held != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(element) = copy;
    return S_OK;
  }
  std::memcpy(element, source, array->cbElements);
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element) {
  if (array == nullptr || indices == nullptr) return E_INVALIDARG;
  void* target = element_at(array, indices);
  if (target == nullptr) return DISP_E_BADINDEX;
  if (is_bstr_array(array)) {
    // The element is the BSTR itself, copied; a null one is stored as null.
    auto* given = static_cast<BSTR>(element);
    // Copied before the old string is freed, so a failed copy keeps the slot intact and storing an
    // element's own string over itself works.
    BSTR copy = copy_bstr(given, false);
    if (given != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    BSTR* slot = static_cast<BSTR*>(target);
    SysFreeString(*slot);
    *slot = copy;
    return S_OK;
  }
  // Tested only here because null is a legal value for a BSTR element.
  if (element == nullptr) return E_INVALIDARG;
  std::memcpy(target, element, array->cbElements);
  return S_OK;
}
