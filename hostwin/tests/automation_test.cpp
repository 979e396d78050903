// BSTR, VARIANT and SAFEARRAY: what GetWmiValue and its owners rely on, with
// the outcomes oleaut32 gives under Wine.
#include <cstring>

#include "com_test_support.h"

namespace {

using namespace hostwin_test;
namespace host = hostwin::test;

using strings = com_test;

TEST_F(strings, carry_their_length_before_the_characters_and_a_terminator_after) {
  BSTR text = SysAllocString(u"abc");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  std::uint32_t prefix;
  // The length sits in the four bytes just before the pointer that callers hold. Three characters
  // of two bytes each give 6; the terminator is not included.
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
  EXPECT_EQ(prefix, 6u) << "the prefix counts bytes";
  EXPECT_EQ(text[3], u'\0');
  EXPECT_EQ(host::live_bstrs(), 1u);
  SysFreeString(text);
  EXPECT_EQ(host::live_bstrs(), 0u);
}

TEST_F(strings, null_and_empty_and_embedded_nul) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  // The explicit count carries the text past the embedded zero, where SysAllocString would stop
  // after "a".
  BSTR with_nul = SysAllocStringLen(u"a\0b", 3);
  ASSERT_NE(with_nul, nullptr);
  EXPECT_EQ(SysStringLen(with_nul), 3u);
  EXPECT_EQ(with_nul[2], u'b');
  // A null source reserves room for five characters without defined contents, so the test looks at
  // the length and the terminator alone.
  BSTR uninitialised = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(uninitialised, nullptr);
  EXPECT_EQ(SysStringLen(uninitialised), 5u);
  EXPECT_EQ(uninitialised[5], u'\0');
  // The null source at the top made no string, which leaves the three allocated since.
  EXPECT_EQ(host::live_bstrs(), 3u);
  for (BSTR text : {empty, with_nul, uninitialised}) SysFreeString(text);
}

TEST_F(strings, an_injected_failure_hits_the_chosen_allocation_once) {
  // The number is how many allocations still succeed: with 2, the first and second pass, the third
  // fails and the fourth is normal again. The null call between them must not use up a place.
  host::fail_allocation_after(host::allocation::bstr, 2);
  BSTR first = SysAllocString(u"1");
  BSTR second = SysAllocStringLen(u"2", 1);
  EXPECT_EQ(SysAllocString(nullptr), nullptr) << "no allocation, nothing counted";
  BSTR third = SysAllocString(u"3");
  BSTR fourth = SysAllocString(u"4");
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(host::live_bstrs(), 3u);
  for (BSTR text : {first, second, fourth}) SysFreeString(text);
}

using variants = com_test;

TEST_F(variants, clear_frees_a_string_an_array_and_its_strings) {
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = 7;
  // VariantInit sets the type without freeing what was there, so it is tried on an integer, which
  // owns nothing.
  VariantInit(&value);
  EXPECT_EQ(value.vt, VT_EMPTY);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"x");
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(array, nullptr);
  LONG index = 1;
  BSTR element = SysAllocString(u"y");
  ASSERT_EQ(SafeArrayPutElement(array, &index, element), S_OK);
  // The array stored its own copy, so the caller still owns `element` and frees it. The one live
  // string counted below is the array's copy; element 0 stays null.
  SysFreeString(element);
  value.vt = VT_ARRAY | VT_BSTR;
  // From here the variant owns the array, and VariantClear must free both it and the string
  // inside. A separate SafeArrayDestroy would free it twice.
  value.parray = array;
  EXPECT_EQ(host::live_bstrs(), 1u);
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(host::live_safearrays(), 0u);
  EXPECT_EQ(host::live_bstrs(), 0u);
}

TEST_F(variants, clear_releases_an_interface_and_refuses_a_bad_type) {
  com_scope com;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UNKNOWN;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&value.punkVal)),
            S_OK);
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(host::live_interfaces(), 0u);
  // The interface is already released, so the variant owns nothing when it gets this invalid type.
  // The refusal must leave the type as it was instead of setting VT_EMPTY.
  value.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&value), DISP_E_BADVARTYPE);
  EXPECT_EQ(value.vt, 0x0FFF);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

struct vector_case {
  const char* name;
  LONG lower;
  ULONG count;
};

// The negative lower bound gives indexes -2 to 1. The empty rows matter because their upper bound
// lies one below the lower one: -1 for a start at 0, and 4 for a start at 5.
const vector_case vector_cases[] = {
    {"from_zero", 0, 3}, {"from_three", 3, 2},      {"from_minus_two", -2, 4},
    {"empty", 0, 0},     {"empty_from_five", 5, 0}, {"one", 1, 1},
};

void PrintTo(const vector_case& row, std::ostream* out) { *out << row.name; }

using string_vector = com_table_test<vector_case>;

TEST_P(string_vector, bounds_are_inclusive_and_elements_are_copied_out) {
  const vector_case& row = GetParam();
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, row.lower, row.count);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  EXPECT_EQ(array->fFeatures, FADF_HAVEVARTYPE | FADF_BSTR | FADF_CREATEVECTOR);
  LONG lower = 77, upper = 77;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, row.lower);
  EXPECT_EQ(upper, row.lower + static_cast<LONG>(row.count) - 1);
  // Dimensions count from 1, so for a one-dimensional array both 0 and 2 are out of range.
  for (UINT dimension : {0u, 2u}) {
    EXPECT_EQ(SafeArrayGetLBound(array, dimension, &lower), DISP_E_BADINDEX) << dimension;
    EXPECT_EQ(SafeArrayGetUBound(array, dimension, &upper), DISP_E_BADINDEX) << dimension;
  }
  for (LONG index = row.lower; index < row.lower + static_cast<LONG>(row.count); ++index) {
    BSTR fetched = reinterpret_cast<BSTR>(0xdeadbeef);
    EXPECT_EQ(SafeArrayGetElement(array, &index, &fetched), S_OK);
    EXPECT_EQ(fetched, nullptr) << "a new array holds null strings";
    // The text is built from the offset, not the index, so it stays a digit for negative bounds:
    // index -2 in the row that starts there gives "e0".
    std::u16string text = u"e" + std::u16string(1, static_cast<char16_t>(u'0' + (index - row.lower)));
    BSTR given = SysAllocString(text.c_str());
    EXPECT_EQ(SafeArrayPutElement(array, &index, given), S_OK);
    EXPECT_EQ(SafeArrayGetElement(array, &index, &fetched), S_OK);
    ASSERT_NE(fetched, nullptr);
    EXPECT_NE(fetched, given) << "a copy, the caller's to free";
    EXPECT_EQ(std::u16string(fetched, SysStringLen(fetched)), text);
    SysFreeString(fetched);
    SysFreeString(given);
  }
  // One index below the first element and one past the last: 2 and 5 for the row with two elements
  // from 3. For an empty array both neighbours of the gap are tried.
  for (LONG outside : {row.lower - 1, row.lower + static_cast<LONG>(row.count)}) {
    BSTR fetched = reinterpret_cast<BSTR>(0xdeadbeef);
    EXPECT_EQ(SafeArrayGetElement(array, &outside, &fetched), DISP_E_BADINDEX) << outside;
    // A bad index leaves the out pointer as it was, so a caller must not free it after this
    // failure.
    EXPECT_EQ(fetched, reinterpret_cast<BSTR>(0xdeadbeef)) << "untouched";
    EXPECT_EQ(SafeArrayPutElement(array, &outside, nullptr), DISP_E_BADINDEX) << outside;
  }
  // Both `given` and `fetched` were freed in the loop, so what remains is one copy per element,
  // held by the array until it is destroyed.
  EXPECT_EQ(host::live_bstrs(), row.count);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

INSTANTIATE_TEST_SUITE_P(shapes, string_vector, testing::ValuesIn(vector_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using safe_arrays = com_test;

TEST_F(safe_arrays, bad_arguments_and_a_locked_array) {
  LONG bound = 77;
  LONG index = 0;
  BSTR fetched = nullptr;
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &bound), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(nullptr, &index, &fetched), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 1);
  ASSERT_NE(array, nullptr);
  // The lock count is set by hand to stand for a user of the data. It must go back to 0, or the
  // array could not be destroyed.
  array->cLocks = 1;
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  array->cLocks = 0;
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(safe_arrays, integer_elements_are_copied_by_value) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 10, 2);
  ASSERT_NE(array, nullptr);
  // Indexes start at the lower bound, so with two elements from 10 this is the last one.
  LONG index = 11;
  LONG value = -5;
  // An integer is passed by its address, whereas a BSTR is passed as the pointer itself, as in the
  // string tests above.
  EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
  LONG fetched = 0;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &fetched), S_OK);
  EXPECT_EQ(fetched, -5);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(safe_arrays, injected_failures_hit_creation_and_element_copies) {
  // With 0 the very next creation fails and the one after it works.
  host::fail_allocation_after(host::allocation::safearray, 0);
  EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(array, nullptr);
  LONG index = 0;
  BSTR given = SysAllocString(u"x");
  ASSERT_EQ(SafeArrayPutElement(array, &index, given), S_OK);
  // Armed after the put, since storing a string copies it too and would have used up the failure.
  host::fail_allocation_after(host::allocation::bstr, 0);
  BSTR fetched = reinterpret_cast<BSTR>(0xdeadbeef);
  EXPECT_EQ(SafeArrayGetElement(array, &index, &fetched), E_OUTOFMEMORY);
  LONG null_index = 1;
  EXPECT_EQ(SafeArrayGetElement(array, &null_index, &fetched), S_OK) << "a null element needs no copy";
  EXPECT_EQ(fetched, nullptr);
  SysFreeString(given);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
