// One table of the platform operations the library relies on, run against the
// host layer natively and against Wine's own advapi32, kernel32, ole32,
// oleaut32, WMI and msvcrt in the Windows build. Each case turns what the
// platform answered into text; both must give what Windows gives, except
// where a case names a known difference and which side it is on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "common/platform.h"
#include "support/temp_dir.h"

#if defined(_WIN32)
#  include <process.h>
#  define getpid _getpid
#else
#  include <unistd.h>
#endif

namespace {

using text_fn = std::function<std::string()>;

// run turns the platform's answers into one line of text, which the test compares with windows
// unless the side it runs on has an override. An override replaces the expected text, so a side
// that comes to answer as Windows fails its row until the override is dropped.
struct conformance_case {
  const char* name;
  text_fn run;
  std::string windows;  // what Windows answers
  // A known difference: what Wine or the host layer answers instead, and why
  // it stays.
  const char* wine = nullptr;
  // Shown only when the row fails; it has no part in the comparison.
  const char* why = nullptr;
  const char* host = nullptr;
};

void PrintTo(const conformance_case& row, std::ostream* out) { *out << row.name; }

// Pads to at least eight digits, which callers cut down from the left: substr(4) leaves a 16-bit
// unit and substr(6) a byte, so 0xE9 gives 000000e9 and then e9. No caller passes more than 32
// bits.
std::string hex(unsigned long value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lx", value);
  return digits;
}
// The step through 32 bits keeps a failure code from being sign-extended where long has 64 bits:
// 0x80010106 prints as 80010106 and not with eight f before it.
std::string hr_text(HRESULT hr) { return hex(static_cast<unsigned long>(static_cast<std::uint32_t>(hr))); }

// A key of this process's own under HKEY_LOCAL_MACHINE, removed at the end.
std::basic_string<WCHAR> own_key() {
  // The process id keeps test processes that run side by side off each other's key. The text is
  // ASCII, so widening it character by character is exact.
  std::string narrow = "SOFTWARE\\ORVA-conformance-" + std::to_string(getpid());
  return std::basic_string<WCHAR>(narrow.begin(), narrow.end());
}

// Owns the handle and not the key: the key stays in the registry after the scope, and the cases
// remove it with remove_own_key once their handles are closed.
class scoped_key {
 public:
  scoped_key(REGSAM access, DWORD* disposition = nullptr) {
    // Creates the key or opens the one that is there; the disposition says which, 1 for created
    // and 2 for opened. KEY_WOW64_64KEY picks the 64-bit view, as the plain opens in the cases do,
    // so both meet the same key in a 32-bit build too.
    result_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, nullptr, 0, access | KEY_WOW64_64KEY, nullptr,
                              &key_, disposition);
  }
  ~scoped_key() {
    if (result_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  scoped_key(const scoped_key&) = delete;
  scoped_key& operator=(const scoped_key&) = delete;
  HKEY get() const { return key_; }
  LONG result() const { return result_; }

 private:
  HKEY key_ = nullptr;
  LONG result_;
};

// The registry cases call this first as well as last, so a key left by a run that broke off does
// not change their answers. The result is ignored, because at the start of a case there is
// normally no key to delete.
void remove_own_key() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, own_key().c_str()); }

const BYTE* bytes_of(const WCHAR* text) { return reinterpret_cast<const BYTE*>(text); }

// Registry

std::string create_twice() {
  remove_own_key();
  DWORD first = 0, second = 0;
  std::string out;
  {
    scoped_key key(KEY_ALL_ACCESS, &first);
    out += std::to_string(key.result()) + " " + std::to_string(first);
  }
  {
    scoped_key key(KEY_ALL_ACCESS, &second);
    out += ", " + std::to_string(key.result()) + " " + std::to_string(second);
  }
  remove_own_key();
  return out;
}

std::string open_missing() {
  remove_own_key();
  // A value other than null beforehand shows that the failed open writes null.
  HKEY key = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0xdeadbeef));
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  return std::to_string(result) + (key == nullptr ? " null" : " set");
}

std::string set_through_a_query_handle() {
  remove_own_key();
  { scoped_key made(KEY_ALL_ACCESS); }
  HKEY key = nullptr;
  // The key exists and the open succeeds, so the 5 that follows comes from the handle's rights
  // alone.
  LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  LONG set = RegSetValueExW(key, WIDE("V"), 0, REG_SZ, bytes_of(WIDE("x")), 4);
  RegCloseKey(key);
  remove_own_key();
  return std::to_string(opened) + " " + std::to_string(set);
}

// Deletes a value that is there, the same value again, and one through a
// handle that may only query (the tool's identity clear relies on the codes).
std::string delete_value() {
  remove_own_key();
  std::string out;
  {
    scoped_key key(KEY_ALL_ACCESS);
    RegSetValueExW(key.get(), WIDE("Value"), 0, REG_SZ, bytes_of(WIDE("x")), 4);
    RegSetValueExW(key.get(), WIDE("Other"), 0, REG_SZ, bytes_of(WIDE("y")), 4);
    // The stored name is Value, so this delete succeeds only if names ignore case. The second
    // delete and the query then give 2, not found, and Other still gives 0, which shows that one
    // value alone went.
    out += std::to_string(RegDeleteValueW(key.get(), WIDE("VALUE")));
    out += " " + std::to_string(RegDeleteValueW(key.get(), WIDE("Value")));
    DWORD size = 0;
    out += " " + std::to_string(RegQueryValueExW(key.get(), WIDE("Value"), nullptr, nullptr, nullptr, &size));
    out += " " + std::to_string(RegQueryValueExW(key.get(), WIDE("Other"), nullptr, nullptr, nullptr, &size));
  }
  HKEY query = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &query);
  out += ", " + std::to_string(RegDeleteValueW(query, WIDE("Other")));
  RegCloseKey(query);
  remove_own_key();
  return out;
}

// Sets "Value" to `data` (bytes) through a handle with every right, then
// queries it with `offered` bytes (a null buffer when negative).
std::string query_after_set(DWORD type, const std::string& data, int offered, const char* query_name = "Value",
                            int set_size = -1) {
  remove_own_key();
  std::string out;
  {
    scoped_key key(KEY_ALL_ACCESS);
    // A negative set_size stores all of data. Otherwise only the first set_size bytes are declared
    // while the rest lies behind them in memory: with ab, a terminator and set_size 4, the unit
    // after the declared text is a NUL the platform may look at.
    LONG set = RegSetValueExW(key.get(), WIDE("Value"), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(set_size < 0 ? data.size() : static_cast<std::size_t>(set_size)));
    std::string name_narrow(query_name);
    std::basic_string<WCHAR> name(name_narrow.begin(), name_narrow.end());
    BYTE buffer[64];
    std::memset(buffer, 0xAB, sizeof buffer);
    DWORD size = offered < 0 ? 0 : static_cast<DWORD>(offered);
    // Kept when the query does not report a type: the row for a missing value expects 57005, which
    // is 0xdead.
    DWORD got_type = 0xdead;
    LONG query = RegQueryValueExW(key.get(), name.c_str(), nullptr, &got_type, offered < 0 ? nullptr : buffer, &size);
    out = std::to_string(set) + " " + std::to_string(query) + " type " + std::to_string(got_type) + " size " +
          std::to_string(size);
    if (query == ERROR_SUCCESS && offered > 0) {
      out += " bytes";
      // Runs to the offered size and not the returned one, so bytes past the value show as well:
      // with 8 offered and 6 returned the last two print as ab.
      for (int i = 0; i < offered && i < 12; ++i) out += " " + hex(buffer[i]).substr(6);
    }
  }
  remove_own_key();
  return out;
}

// Keeps the low byte of each unit, which is exact for the ASCII names used here. The length is the
// one the enumeration returned, without the terminator.
std::string narrow_of(const WCHAR* text, DWORD length) {
  std::string narrow;
  for (DWORD i = 0; i < length; ++i) narrow += static_cast<char>(text[i]);
  return narrow;
}

// Subkeys made out of their order and one value, enumerated to the end, into
// buffers too small, and through a handle without the right (modelinfo reg
// list relies on these).
std::string enumerate_key() {
  remove_own_key();
  std::string out = "keys:";
  {
    scoped_key key(KEY_ALL_ACCESS);
    // Made as beta, then Alpha, and expected back as Alpha, then beta: the order is that of the
    // names, not that of creation.
    for (const WCHAR* name : {WIDE("beta"), WIDE("Alpha")}) {
      HKEY child = nullptr;
      RegCreateKeyExW(key.get(), name, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &child, nullptr);
      RegCloseKey(child);
    }
    DWORD number = 7;
    RegSetValueExW(key.get(), WIDE("Value"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    WCHAR name[16];
    for (DWORD index = 0; index < 3; ++index) {
      // Set anew each round, because the call takes the room in the buffer here and puts the
      // name's length in its place, 5 for Alpha.
      DWORD length = 16;
      LONG status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
      out += " " + std::to_string(status);
      if (status == ERROR_SUCCESS) out += " " + narrow_of(name, length) + " " + std::to_string(length) + ",";
    }
    // Alpha has five letters, so five units leave no room for its terminator and the call answers
    // 234.
    DWORD small = 5;
    out += "; small " + std::to_string(RegEnumKeyExW(key.get(), 0, name, &small, nullptr, nullptr, nullptr, nullptr));
    out += "; values:";
    for (DWORD index = 0; index < 2; ++index) {
      DWORD length = 16;
      DWORD type = 0xdead;
      BYTE data[8];
      DWORD size = sizeof data;
      LONG status = RegEnumValueW(key.get(), index, name, &length, nullptr, &type, data, &size);
      out += " " + std::to_string(status);
      if (status == ERROR_SUCCESS)
        out += " " + narrow_of(name, length) + " " + std::to_string(length) + " type " + std::to_string(type) +
               " size " + std::to_string(size) + " first " + std::to_string(data[0]) + ",";
    }
    DWORD length = 16;
    // Two bytes for a value of four: the call fails with 234 and still reports the size it needs,
    // 4.
    BYTE data[2];
    DWORD size = sizeof data;
    LONG status = RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, data, &size);
    out += "; small data " + std::to_string(status) + " size " + std::to_string(size);
  }
  HKEY query = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &query);
  WCHAR name[16];
  DWORD length = 16;
  out += "; without the right " +
         std::to_string(RegEnumKeyExW(query, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(query);
  remove_own_key();
  return out;
}

std::string close_twice() {
  remove_own_key();
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                  nullptr);
  // The variable keeps its value after the close, so the second call passes a handle that has
  // ended and gets 6.
  LONG first = RegCloseKey(key);
  LONG second = RegCloseKey(key);
  remove_own_key();
  return std::to_string(first) + " " + std::to_string(second);
}

// Low byte first, as the registry holds UTF-16 text: a becomes 61 00. No terminator is added; a
// caller that wants one appends two NUL bytes.
std::string sz_bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Code pages

std::string to_wide(UINT code_page, DWORD flags, const std::string& text, int offered) {
  WCHAR buffer[16];
  for (WCHAR& unit : buffer) unit = 0xABAB;
  SetLastError(0);
  // The length -1 makes the terminator part of the conversion, so Caf and U+00E9 count 5. With
  // offered 0 the call gets no buffer and only measures. offered may not exceed the 16 units of
  // the buffer.
  int result = MultiByteToWideChar(code_page, flags, text.c_str(), -1, offered == 0 ? nullptr : buffer, offered);
  std::string out = std::to_string(result) + " error " + std::to_string(GetLastError());
  for (int i = 0; i < result && offered > 0; ++i) out += " " + hex(buffer[i]).substr(4);
  return out;
}

std::string to_narrow(UINT code_page, const std::u16string& text, int offered) {
  char buffer[16];
  std::memset(buffer, 0xAB, sizeof buffer);
  std::basic_string<WCHAR> wide(text.begin(), text.end());
  SetLastError(0);
  // The last two arguments must be null for UTF-8, which takes no default character.
  int result =
      WideCharToMultiByte(code_page, 0, wide.c_str(), -1, offered == 0 ? nullptr : buffer, offered, nullptr, nullptr);
  std::string out = std::to_string(result) + " error " + std::to_string(GetLastError());
  for (int i = 0; i < result && offered > 0; ++i) out += " " + hex(static_cast<unsigned char>(buffer[i])).substr(6);
  return out;
}

// The run-time's conversions in the "C" locale a process starts with.
std::string c_locale_to_wide(const char* text) {
  WCHAR buffer[8];
  for (WCHAR& unit : buffer) unit = 0xABAB;
  std::size_t result = mbstowcs(buffer, text, 8);
  if (result == static_cast<std::size_t>(-1)) return "invalid";
  std::string out = std::to_string(result);
  // Goes one past the count to show the terminator, which is there only when the text has fewer
  // than eight units. Texts passed here must stay below that.
  for (std::size_t i = 0; i <= result; ++i) out += " " + hex(buffer[i]).substr(4);
  return out;
}

std::string c_locale_to_narrow(const std::u16string& text) {
  std::basic_string<WCHAR> wide(text.begin(), text.end());
  char buffer[8];
  std::memset(buffer, 0xAB, sizeof buffer);
  std::size_t result = wcstombs(buffer, wide.c_str(), 8);
  if (result == static_cast<std::size_t>(-1)) return "invalid";
  std::string out = std::to_string(result);
  for (std::size_t i = 0; i <= result; ++i) out += " " + hex(static_cast<unsigned char>(buffer[i])).substr(6);
  return out;
}

// OLE Automation

std::string bstr_with_nul() {
  const WCHAR text[] = {'a', 'b', 0, 'c', 'd'};
  // The length is given, so the NUL in the middle is copied and all five units count; made[5] is
  // the terminator the call adds. SysAllocString below has no length to go by, stops at that NUL
  // and copies 2.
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

std::string vector_bounds(LONG lower, ULONG count) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, lower, count);
  if (array == nullptr) return "no array";
  LONG lbound = 77, ubound = 77, beyond = 77;
  // The upper bound is lower plus count less 1: -2 and 3 give 0, and 5 and 0 give 4, below the
  // lower bound, which is how an empty vector looks.
  HRESULT l = SafeArrayGetLBound(array, 1, &lbound);
  HRESULT u = SafeArrayGetUBound(array, 1, &ubound);
  // Dimensions are counted from 1 and a vector has one, so asking for the second is a bad index.
  HRESULT second = SafeArrayGetLBound(array, 2, &beyond);
  std::string out = "dim " + std::to_string(SafeArrayGetDim(array)) + " lbound " + hr_text(l) + " " +
                    std::to_string(lbound) + " ubound " + hr_text(u) + " " + std::to_string(ubound) + " dim2 " +
                    hr_text(second);
  SafeArrayDestroy(array);
  return out;
}

std::string vector_elements() {
  // Valid indexes are -2 to 0, so -3 and 1 lie just outside on either side.
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, -2, 3);
  BSTR value = SysAllocString(WIDE("x"));
  LONG at = -1;
  // Putting copies the string, so the original can be freed next and the element read back at -1
  // still has length 1.
  HRESULT put = SafeArrayPutElement(array, &at, value);
  SysFreeString(value);
  std::string out = "put " + hr_text(put);
  for (LONG index : {-3, -2, -1, 1}) {
    // Starts as a value other than null, so that null for the element at -2, which was never set,
    // must come from the call.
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
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(WIDE("text"));
  // VariantClear frees the string it holds and sets the type back to 0, so the string must not be
  // freed here as well.
  HRESULT hr = VariantClear(&value);
  out += ", clear " + hr_text(hr) + " " + std::to_string(value.vt);
  return out;
}

// COM

std::string on_thread(const text_fn& body) {
  // COM is initialised per thread, so a new thread starts a case without an apartment of its own
  // and leaves the test's thread untouched. The join comes before out is read, and it also keeps
  // the references the worker holds valid.
  std::string out;
  std::thread worker([&] { out = body(); });
  worker.join();
  return out;
}

std::string initialize_twice() {
  return on_thread([] {
    HRESULT first = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The second call gives 1, S_FALSE, which counts as success and needs its own CoUninitialize.
    HRESULT second = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(second)) CoUninitialize();
    if (SUCCEEDED(first)) CoUninitialize();
    return hr_text(first) + " " + hr_text(second);
  });
}

std::string apartment_switch() {
  return on_thread([] {
    HRESULT single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Fails because the thread already has an apartment of the other kind. A failed call must not
    // be paired with CoUninitialize, or it would undo the first one.
    HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(multi)) CoUninitialize();
    if (SUCCEEDED(single)) CoUninitialize();
    return hr_text(single) + " " + hr_text(multi);
  });
}

std::string security_twice() {
  return on_thread([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto set = [] {
      return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                  nullptr, EOAC_NONE, nullptr);
    };
    set();  // whether this one is the first in the process depends on what ran before
    // Windows lets a process set its security once, so there this call comes too late whether the
    // one above or an earlier one set it.
    HRESULT again = set();
    CoUninitialize();
    return hr_text(again);
  });
}

// The locator, its services with a proxy blanket, and a query of an unknown
// class (the repository holds none, so both sides read their own WMI).
std::string unknown_class_query() {
  return on_thread([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string out;
    IWbemLocator* locator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(&locator));
    out = "create " + hr_text(hr);
    if (SUCCEEDED(hr)) {
      IWbemServices* services = nullptr;
      BSTR path = SysAllocString(WIDE("ROOT\\CIMV2"));
      hr = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
      SysFreeString(path);
      out += ", connect " + hr_text(hr);
      if (SUCCEEDED(hr)) {
        hr = CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        out += ", blanket " + hr_text(hr);
        BSTR language = SysAllocString(WIDE("WQL"));
        BSTR query = SysAllocString(WIDE("SELECT * FROM NoSuchClass"));
        IEnumWbemClassObject* result = nullptr;
        // WBEM_FLAG_RETURN_IMMEDIATELY lets the call return before the query is carried out, so it
        // succeeds even for the unknown class, and the outcome shows only when Next is called.
        hr = services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 &result);
        SysFreeString(query);
        SysFreeString(language);
        out += ", query " + hr_text(hr);
        if (SUCCEEDED(hr)) {
          IWbemClassObject* instance = nullptr;
          ULONG returned = 77;
          // Only the count is put in the text, 0 in place of 77; the code that Next returns is
          // not.
          hr = result->Next(WBEM_INFINITE, 1, &instance, &returned);
          out += ", next returned " + std::to_string(returned);
          if (instance != nullptr) instance->Release();
          result->Release();
        }
        services->Release();
      }
      // The interfaces are released from the inside out and before CoUninitialize, after which
      // they could not be used.
      locator->Release();
    }
    CoUninitialize();
    return out;
  });
}

// The C run-time's text-mode open with a share flag.
std::string text_mode_read() {
  modelinfo::test::temp_dir dir;
  std::string path = dir.write("text.txt", std::string("a\r\nb\rc\x1a"
                                                       "after"));
  std::FILE* file = _fsopen(path.c_str(), "r", _SH_DENYNO);
  if (file == nullptr) return "not opened";
  std::string content;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) content += static_cast<char>(c);
  std::fclose(file);
  std::string out;
  for (char c : content) out += hex(static_cast<unsigned char>(c)).substr(6) + " ";
  return out;
}

std::string folder_open() {
  modelinfo::test::temp_dir dir;
  std::FILE* file = _fsopen(dir.file("").c_str(), "r", _SH_DENYNO);
  if (file != nullptr) std::fclose(file);
  return file == nullptr ? "refused" : "opened";
}

// Functions that take arguments are wrapped in a lambda, and fields left out stay null. A row with
// a difference on the host alone passes null for wine to reach host, which comes last.
const conformance_case cases[] = {
    // Registry
    {"registry_create_then_open_existing", create_twice, "0 1, 0 2"},
    {"registry_open_missing_key", open_missing, "2 null"},
    {"registry_set_through_a_query_handle_is_denied", set_through_a_query_handle, "0 5"},
    {"registry_query_whole_value", [] { return query_after_set(REG_SZ, sz_bytes(u"ab") + std::string(2, '\0'), 8); },
     "0 0 type 1 size 6 bytes 61 00 62 00 00 00 ab ab"},
    {"registry_query_size_only", [] { return query_after_set(REG_SZ, sz_bytes(u"abc") + std::string(2, '\0'), -1); },
     "0 0 type 1 size 8"},
    {"registry_query_too_small_is_more_data",
     [] { return query_after_set(REG_SZ, sz_bytes(u"abc") + std::string(2, '\0'), 4); }, "0 234 type 1 size 8"},
    // Text that lacks its terminator, set from memory whose next unit is NUL:
    // NT takes that NUL for the forgotten terminator and stores it too.
    {"registry_set_text_without_terminator_before_a_nul",
     [] { return query_after_set(REG_SZ, sz_bytes(u"ab") + std::string(2, '\0'), -1, "Value", 4); },
     "0 0 type 1 size 6", nullptr, nullptr, "0 0 type 1 size 4"},
    // An unterminated value read into a buffer with room gets a NUL after it.
    {"registry_query_unterminated_text_with_room",
     [] { return query_after_set(REG_SZ, sz_bytes(u"ab") + "c", 8, "Value", 4); },
     "0 0 type 1 size 4 bytes 61 00 62 00 00 00 ab ab"},
    {"registry_query_missing_value", [] { return query_after_set(REG_SZ, sz_bytes(u"a"), 8, "Other"); },
     "0 2 type 57005 size 8"},
    {"registry_value_names_ignore_case",
     [] { return query_after_set(REG_DWORD, std::string("\x07\0\0\0", 4), 4, "VALUE"); },
     "0 0 type 4 size 4 bytes 07 00 00 00"},
    {"registry_delete_value", delete_value, "0 2 2 0, 5"},
    {"registry_close_twice", close_twice, "0 6"},
    {"registry_enumerate_subkeys_and_values", enumerate_key,
     "keys: 0 Alpha 5, 0 beta 4, 259; small 234; values: 0 Value 5 type 4 size 4 first 7, 259; small data 234 size 4;"
     " without the right 5"},
    // Code pages
    {"utf8_to_wide", [] { return to_wide(CP_UTF8, 0, "Caf\xC3\xA9", 8); }, "5 error 0 0043 0061 0066 00e9 0000"},
    {"utf8_to_wide_size_only", [] { return to_wide(CP_UTF8, 0, "Caf\xC3\xA9", 0); }, "5 error 0"},
    {"utf8_ill_formed_becomes_replacement", [] { return to_wide(CP_UTF8, 0, "a\xFF", 8); }, "3 error 0 0061 fffd 0000"},
    {"utf8_ill_formed_refused_when_strict", [] { return to_wide(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 8); },
     "0 error 1113"},
    {"utf8_to_wide_buffer_too_small", [] { return to_wide(CP_UTF8, 0, "abcd", 2); }, "0 error 122"},
    // SMBIOS text reaches WMI through the ANSI code page. A Windows with a
    // single-byte page (1252, as in a Wine prefix) gives each byte back.
    {"ansi_code_page_gives_a_byte_from_0x80_up_back",
     [] {
       // The literal is split because B is a hex digit. In UTF-8 0xC4 opens a sequence of two
       // bytes and B cannot continue it, so the host gives U+FFFD, B and the terminator, three
       // units.
       return to_wide(CP_ACP, 0,
                      "\xC4"
                      "B",
                      8);
     },
     "3 error 0 00c4 0042 0000", nullptr,
     "the host's ANSI code page is UTF-8: a board's SMBIOS byte from 0x80 up that is no UTF-8 becomes U+FFFD (3 "
     "bytes narrowed), which moves the identity's ten-byte cut; the tool warns of such a board",
     "3 error 0 fffd 0042 0000"},
    // Code page 1252, a Windows computer's usual ANSI code page: bytes 0x80 to
    // 0x9F are its own characters (an undefined byte, 0x81, the control
    // character of its value), the rest those of the same value; and back.
    {"windows_1252_to_wide", [] { return to_wide(1252, 0, "\x80\x81\x9F\xC4", 8); },
     "5 error 0 20ac 0081 0178 00c4 0000"},
    {"wide_to_windows_1252", [] { return to_narrow(1252, u"\u20ac\u0081\u0178\u00c4", 8); },
     "5 error 0 80 81 9f c4 00"},
    {"wide_to_utf8", [] { return to_narrow(CP_UTF8, u"\u00e9\u20ac", 8); }, "6 error 0 c3 a9 e2 82 ac 00"},
    {"wide_to_utf8_lone_surrogate", [] { return to_narrow(CP_UTF8, u"a\xD800", 8); }, "5 error 0 61 ef bf bd 00"},
    {"wide_to_utf8_buffer_too_small", [] { return to_narrow(CP_UTF8, u"abcd", 2); }, "0 error 122"},
    // The "C" locale maps each byte to the unit of the same value and back.
    {"c_locale_mbstowcs_high_byte", [] { return c_locale_to_wide("Caf\xE9"); }, "4 0043 0061 0066 00e9 0000"},
    {"c_locale_wcstombs_unit_up_to_0xff", [] { return c_locale_to_narrow(u"Caf\u00e9"); }, "4 43 61 66 e9 00"},
    {"c_locale_wcstombs_unit_beyond_0xff", [] { return c_locale_to_narrow(u"\u20ac"); }, "invalid"},
    // OLE Automation
    {"bstr_length_counts_an_embedded_nul", bstr_with_nul, "5 terminated, copy 2"},
    {"bstr_of_null", null_bstr, "null 0"},
    {"vector_bounds", [] { return vector_bounds(-2, 3); }, "dim 1 lbound 00000000 -2 ubound 00000000 0 dim2 8002000b"},
    {"empty_vector_upper_bound_below_lower", [] { return vector_bounds(5, 0); },
     "dim 1 lbound 00000000 5 ubound 00000000 4 dim2 8002000b"},
    {"vector_elements_null_copy_and_bad_index", vector_elements,
     "put 00000000, -3 8002000b, -2 00000000 null, -1 00000000 len 1, 1 8002000b"},
    {"variant_init_and_clear", variant_clear, "init 0, clear 00000000 0"},
    // COM
    {"initialize_twice_in_the_multithreaded_apartment", initialize_twice, "00000000 00000001"},
    {"multithreaded_after_single_threaded_is_changed_mode", apartment_switch, "00000000 80010106"},
    {"security_set_again_is_too_late", security_twice, "80010119", "00000000",
     "Wine 8 answers S_OK a second time; the library counts both as success"},
    {"unknown_class_ends_the_walk_through_next", unknown_class_query,
     "create 00000000, connect 00000000, blanket 00000000, query 00000000, next returned 0"},
    // C run-time
    {"text_mode_reads_cr_lf_as_lf_and_stops_at_0x1a", text_mode_read, "61 0a 62 0d 63 "},
    {"folder_cannot_be_opened", folder_open, "refused"},
};

class platform_conformance : public testing::TestWithParam<conformance_case> {};

TEST_P(platform_conformance, answers_as_windows) {
  const conformance_case& row = GetParam();
#if defined(_WIN32)
  const std::string expected = row.wine ? row.wine : row.windows;
#else
  const std::string expected = row.host ? row.host : row.windows;
#endif
  EXPECT_EQ(row.run(), expected) << row.name << (row.why ? std::string(" (known difference: ") + row.why + ")" : "");
}

// The row names become parts of the test names and so must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(operations, platform_conformance, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
