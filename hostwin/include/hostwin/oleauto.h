// OLE Automation's strings, variants and safe arrays (oleaut32), laid out as
// on 64-bit Windows.
#pragma once

#include <hostwin/types.h>

struct IUnknown;

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// Length-prefixed: the 32-bit byte length sits just before the characters,
// which are followed by a terminator.
using BSTR = OLECHAR*;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0fff,
};

constexpr HRESULT DISP_E_BADVARTYPE = MAKE_HRESULT_VALUE(0x80020008);
constexpr HRESULT DISP_E_BADINDEX = MAKE_HRESULT_VALUE(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MAKE_HRESULT_VALUE(0x8002000D);

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_CREATEVECTOR = 0x2000;

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

// Members reached as v.vt, v.bstrVal, v.parray...: anonymous struct and
// unions, as the Windows headers give them to C++.
struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        PVOID byref;
        struct {
          PVOID pvRecord;
          PVOID pRecInfo;
        } record;
      };
    };
  };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit Windows");

// Strings. SysAllocString(nullptr) gives nullptr; a null BSTR has length 0.
HOSTWIN_API BSTR SysAllocString(const OLECHAR* text);
HOSTWIN_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
HOSTWIN_API void SysFreeString(BSTR text);
HOSTWIN_API UINT SysStringLen(BSTR text);

// Variants. VariantClear frees what the value owns (a string, an array and
// its strings, an interface reference) and leaves it VT_EMPTY.
HOSTWIN_API void VariantInit(VARIANT* value);
HOSTWIN_API HRESULT VariantClear(VARIANT* value);

// Safe arrays. Bounds are inclusive and dimensions count from 1; an index
// outside them gives DISP_E_BADINDEX. SafeArrayGetElement of a string array
// hands out a new copy of the element (nullptr for a null element).
HOSTWIN_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count);
HOSTWIN_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
HOSTWIN_API UINT SafeArrayGetDim(SAFEARRAY* array);
HOSTWIN_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
HOSTWIN_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HOSTWIN_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HOSTWIN_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element);
HOSTWIN_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);
