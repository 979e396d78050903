// OLE Automation: BSTRs, SAFEARRAY vectors and VARIANTs.
#include "conformance/conformance.h"

#include <string>

namespace modelinfo::conformance {
namespace {

// Makes BSTRs, BSTR vectors and a VARIANT through the Automation calls and turns lengths, bounds
// and HRESULTs into one line of text, which the table at the end pairs with the expected answer.
// The functions share no state and release what they allocate before returning. Lengths show how a
// string was made: SysAllocStringLen keeps all five units, embedded zero included, while
// SysAllocString stops at that zero and copies two.
std::string bstr_with_nul() {
  const WCHAR text[] = {'a', 'b', 0, 'c', 'd'};
  BSTR made = SysAllocStringLen(text, 5);
  std::string out = std::to_string(SysStringLen(made)) + " " + (made[5] == 0 ? "terminated" : "unterminated");
  BSTR copy = SysAllocString(made);
  out += ", copy " + std::to_string(SysStringLen(copy));
  SysFreeString(copy);
  SysFreeString(made);
  return out;
}

std::string null_bstr() {
  BSTR made = SysAllocString(nullptr);
  return std::string(made == nullptr ? "null" : "set") + " " + std::to_string(SysStringLen(nullptr));
}

// The upper bound is lower + count - 1: -2 and 3 give 0, while 5 and 0 give 4, below the lower
// bound, which marks an empty vector.
std::string vector_bounds(LONG lower, ULONG count) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, lower, count);
  if (array == nullptr) return "no array";
  LONG lbound = 77, ubound = 77, beyond = 77;
  HRESULT l = SafeArrayGetLBound(array, 1, &lbound);
  HRESULT u = SafeArrayGetUBound(array, 1, &ubound);
  // A vector has one dimension, so asking for the second must fail with a bad index.
  HRESULT second = SafeArrayGetLBound(array, 2, &beyond);
  std::string out = "dim " + std::to_string(SafeArrayGetDim(array)) + " lbound " + hr_text(l) + " " +
                    std::to_string(lbound) + " ubound " + hr_text(u) + " " + std::to_string(ubound) + " dim2 " +
                    hr_text(second);
  SafeArrayDestroy(array);
  return out;
}

std::string vector_elements() {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, -2, 3);
  BSTR value = SysAllocString(WIDE("x"));
  LONG at = -1;
  HRESULT put = SafeArrayPutElement(array, &at, value);
  // SafeArrayPutElement stored its own copy, so the caller still frees this one.
  SysFreeString(value);
  std::string out = "put " + hr_text(put);
  for (LONG index : {-3, -2, -1, 1}) {
    // A marker that is not null, so " null" appears only if the call wrote it. After a failure it
    // is neither read nor freed.
    BSTR element = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(0xdeadbeef));
    HRESULT hr = SafeArrayGetElement(array, &index, &element);
    out += ", " + std::to_string(index) + " " + hr_text(hr);
    if (SUCCEEDED(hr)) {
      out += element == nullptr ? " null" : " len " + std::to_string(SysStringLen(element));
      SysFreeString(element);
    }
  }
  SafeArrayDestroy(array);
  return out;
}

std::string variant_clear() {
  VARIANT value;
  VariantInit(&value);
  std::string out = "init " + std::to_string(value.vt);
  // VariantClear goes by vt to decide what to free; without this the string would leak.
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(WIDE("text"));
  HRESULT hr = VariantClear(&value);
  out += ", clear " + hr_text(hr) + " " + std::to_string(value.vt);
  return out;
}

const conformance_case cases[] = {
    {"bstr_length_counts_an_embedded_nul", bstr_with_nul, "5 terminated, copy 2"},
    {"bstr_of_null", null_bstr, "null 0"},
    {"vector_bounds", [] { return vector_bounds(-2, 3); }, "dim 1 lbound 00000000 -2 ubound 00000000 0 dim2 8002000b"},
    {"empty_vector_upper_bound_below_lower", [] { return vector_bounds(5, 0); },
     "dim 1 lbound 00000000 5 ubound 00000000 4 dim2 8002000b"},
    {"vector_elements_null_copy_and_bad_index", vector_elements,
     "put 00000000, -3 8002000b, -2 00000000 null, -1 00000000 len 1, 1 8002000b"},
    {"variant_init_and_clear", variant_clear, "init 0, clear 00000000 0"},
};

INSTANTIATE_CONFORMANCE(automation, cases);

}  // namespace
}  // namespace modelinfo::conformance
