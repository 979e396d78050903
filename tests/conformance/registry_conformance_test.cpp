// The registry: keys, values, their enumeration and handles.
#include "conformance/conformance.h"

#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)
#  include <process.h>
#  define getpid _getpid
#else
#  include <unistd.h>
#endif

namespace modelinfo::conformance {
namespace {

// A key of this process's own under HKEY_LOCAL_MACHINE, removed at the end.
std::basic_string<WCHAR> own_key() {
  // The process id keeps runs going on at the same time from sharing a key.
  std::string narrow = "SOFTWARE\\ORVA-conformance-" + std::to_string(getpid());
  return std::basic_string<WCHAR>(narrow.begin(), narrow.end());
}

// Creates the key, or opens it if it is there, and closes the handle at the end of the scope. It
// never deletes the key, so each test calls remove_own_key itself.
class scoped_key {
 public:
  scoped_key(REGSAM access, DWORD* disposition = nullptr) {
    result_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, nullptr, 0, access | KEY_WOW64_64KEY, nullptr,
                              &key_, disposition);
  }
  ~scoped_key() {
    // key_ holds an open handle only when the creation succeeded.
    if (result_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  scoped_key(const scoped_key&) = delete;
  scoped_key& operator=(const scoped_key&) = delete;
  HKEY get() const { return key_; }
  LONG result() const { return result_; }

 private:
  HKEY key_ = nullptr;
  LONG result_;
};

// The result is ignored because the key is often absent when a test starts. Deleting the tree also
// takes the subkeys enumerate_key makes.
void remove_own_key() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, own_key().c_str()); }

const BYTE* bytes_of(const WCHAR* text) { return reinterpret_cast<const BYTE*>(text); }

// Registry

std::string create_twice() {
  // A key left by an earlier run with the same process id would make the first creation report 2
  // (opened existing) instead of 1 (created new).
  remove_own_key();
  DWORD first = 0, second = 0;
  std::string out;
  {
    scoped_key key(KEY_ALL_ACCESS, &first);
    out += std::to_string(key.result()) + " " + std::to_string(first);
  }
  {
    // The first handle is closed by now but the key remains, so this creation succeeds with
    // disposition 2.
    scoped_key key(KEY_ALL_ACCESS, &second);
    out += ", " + std::to_string(key.result()) + " " + std::to_string(second);
  }
  remove_own_key();
  return out;
}

std::string open_missing() {
  remove_own_key();
  // Starts as a value that is not null, so that "null" in the result proves the failed open
  // cleared it.
  HKEY key = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0xdeadbeef));
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  return std::to_string(result) + (key == nullptr ? " null" : " set");
}

std::string set_through_a_query_handle() {
  remove_own_key();
  { scoped_key made(KEY_ALL_ACCESS); }
  HKEY key = nullptr;
  LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  // The rights are those asked for when the handle was opened, so this gives 5 (access denied)
  // even though the process could create the key. The 4 bytes are x and its terminator, two bytes
  // each.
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
    // The name differs in case from the one stored, yet the delete gives 0. The next delete and
    // the query of "Value" then both give 2 (not found), while "Other" still gives 0.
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
    // set_size may count fewer bytes than data holds, which fixes what lies in memory right after
    // the counted text. It must not exceed data.size(), or the call would read past the string.
    LONG set = RegSetValueExW(key.get(), WIDE("Value"), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(set_size < 0 ? data.size() : static_cast<std::size_t>(set_size)));
    std::string name_narrow(query_name);
    std::basic_string<WCHAR> name(name_narrow.begin(), name_narrow.end());
    BYTE buffer[64];
    // The fill shows which bytes the query left alone: the 6 bytes of "ab" with its terminator,
    // read into 8, leave ab ab at the end.
    std::memset(buffer, 0xAB, sizeof buffer);
    DWORD size = offered < 0 ? 0 : static_cast<DWORD>(offered);
    // 0xdead is 57005, the type the missing-value case expects, since a failed lookup leaves it as
    // it was.
    DWORD got_type = 0xdead;
    // With a null buffer the query succeeds and only reports the size needed. With a buffer too
    // small it gives 234 (more data) and still reports the full size, 8 for "abc" and its
    // terminator offered 4.
    LONG query = RegQueryValueExW(key.get(), name.c_str(), nullptr, &got_type, offered < 0 ? nullptr : buffer, &size);
    out = std::to_string(set) + " " + std::to_string(query) + " type " + std::to_string(got_type) + " size " +
          std::to_string(size);
    if (query == ERROR_SUCCESS && offered > 0) {
      out += " bytes";
      // Runs to the bytes offered, not to the size returned, so that anything written after the
      // value shows too. offered must not exceed the 64 bytes of buffer.
      for (int i = 0; i < offered && i < 12; ++i) out += " " + hex(buffer[i]).substr(6);
    }
  }
  remove_own_key();
  return out;
}

// Keeps the low byte of each unit, which is enough for the ASCII names used here.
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
    // Created in this order, they are expected back as Alpha, then beta.
    for (const WCHAR* name : {WIDE("beta"), WIDE("Alpha")}) {
      HKEY child = nullptr;
      RegCreateKeyExW(key.get(), name, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &child, nullptr);
      RegCloseKey(child);
    }
    DWORD number = 7;
    RegSetValueExW(key.get(), WIDE("Value"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    WCHAR name[16];
    // One index more than there are subkeys, so the last call shows the end of the enumeration,
    // 259 (no more items).
    for (DWORD index = 0; index < 3; ++index) {
      // Goes in as the room in characters, terminator included, and comes out as the name's length
      // without it, 5 for Alpha. It has to be set again for each call.
      DWORD length = 16;
      LONG status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
      out += " " + std::to_string(status);
      if (status == ERROR_SUCCESS) out += " " + narrow_of(name, length) + " " + std::to_string(length) + ",";
    }
    // Alpha needs 6 characters with its terminator, so room for 5 gives 234.
    DWORD small = 5;
    out += "; small " + std::to_string(RegEnumKeyExW(key.get(), 0, name, &small, nullptr, nullptr, nullptr, nullptr));
    out += "; values:";
    for (DWORD index = 0; index < 2; ++index) {
      DWORD length = 16;
      DWORD type = 0xdead;
      BYTE data[8];
      // Counts bytes, unlike length, and is also overwritten by each call. The DWORD 7 is stored
      // low byte first, so data[0] is 7.
      DWORD size = sizeof data;
      LONG status = RegEnumValueW(key.get(), index, name, &length, nullptr, &type, data, &size);
      out += " " + std::to_string(status);
      if (status == ERROR_SUCCESS)
        out += " " + narrow_of(name, length) + " " + std::to_string(length) + " type " + std::to_string(type) +
               " size " + std::to_string(size) + " first " + std::to_string(data[0]) + ",";
    }
    DWORD length = 16;
    // The name has room here and only the data does not: 2 bytes for a 4-byte DWORD give 234, with
    // size set to the 4 needed.
    BYTE data[2];
    DWORD size = sizeof data;
    LONG status = RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, data, &size);
    out += "; small data " + std::to_string(status) + " size " + std::to_string(size);
  }
  HKEY query = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &query);
  WCHAR name[16];
  DWORD length = 16;
  // Listing subkeys needs a right of its own, which KEY_QUERY_VALUE does not include, so the
  // result is 5.
  out += "; without the right " +
         std::to_string(RegEnumKeyExW(query, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(query);
  remove_own_key();
  return out;
}

// Two values of one key in one query, into a buffer of `offered` bytes: the
// result, the total, and each value's size, type and place ("-" where the
// call left it unset).
std::string query_two_values(const WCHAR* second, DWORD offered, REGSAM access = KEY_QUERY_VALUE) {
  remove_own_key();
  {
    scoped_key key(KEY_ALL_ACCESS);
    RegSetValueExW(key.get(), WIDE("Name"), 0, REG_SZ, bytes_of(WIDE("abcd")), 10);
    RegSetValueExW(key.get(), WIDE("Serial"), 0, REG_BINARY, reinterpret_cast<const BYTE*>("xyz"), 3);
  }
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, access | KEY_WOW64_64KEY, &key);
  VALENTW values[] = {{const_cast<WCHAR*>(WIDE("NAME")), 0xdead, 0, 0xdead},
                      {const_cast<WCHAR*>(second), 0xdead, 0, 0xdead}};
  BYTE buffer[32];
  std::memset(buffer, 0xAB, sizeof buffer);
  DWORD total = offered;
  LONG status = RegQueryMultipleValuesW(key, values, 2, reinterpret_cast<WCHAR*>(buffer), &total);
  RegCloseKey(key);
  remove_own_key();
  std::string out = std::to_string(status) + " total " + std::to_string(total);
  for (const VALENTW& value : values) {
    out += value.ve_valuelen == 0xdead ? " | -" : " | " + std::to_string(value.ve_valuelen);
    out += value.ve_type == 0xdead ? " -" : " type " + std::to_string(value.ve_type);
    out += value.ve_valueptr == 0 ? " -"
                                  : " at " + std::to_string(reinterpret_cast<const BYTE*>(value.ve_valueptr) - buffer);
  }
  if (status == ERROR_SUCCESS) {
    out += " bytes";
    for (DWORD i = 0; i < total && i < sizeof buffer; ++i) out += " " + hex(buffer[i]).substr(6);
  }
  return out;
}

std::string close_twice() {
  remove_own_key();
  // A plain handle, because the destructor of scoped_key would add a close of its own.
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, own_key().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                  nullptr);
  LONG first = RegCloseKey(key);
  // Nothing is opened between the two closes, so the old handle value cannot have been given out
  // again, and the result is 6 (invalid handle).
  LONG second = RegCloseKey(key);
  remove_own_key();
  return std::to_string(first) + " " + std::to_string(second);
}

// Gives the UTF-16 bytes low byte first, so u"ab" becomes 61 00 62 00. No terminator is added;
// callers that want one append two zero bytes.
std::string sz_bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

const conformance_case cases[] = {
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
    // The identification reads its two values in one query.
    {"registry_query_two_values", [] { return query_two_values(WIDE("serial"), 32); },
     "0 total 13 | 10 type 1 at 0 | 3 type 3 at 10 bytes 61 00 62 00 63 00 64 00 00 00 78 79 7a"},
    {"registry_query_two_values_too_small_for_the_second", [] { return query_two_values(WIDE("Serial"), 12); },
     "234 total 13 | 10 type 1 at 0 | 3 - -"},
    {"registry_query_two_values_too_small_for_either", [] { return query_two_values(WIDE("Serial"), 9); },
     "234 total 13 | 10 - - | 3 - -"},
    {"registry_query_two_values_second_missing", [] { return query_two_values(WIDE("Other"), 32); },
     "2 total 10 | 10 type 1 at 0 | 0 - -"},
    {"registry_query_two_values_without_the_right", [] { return query_two_values(WIDE("Serial"), 32, KEY_SET_VALUE); },
     "5 total 0 | 0 - - | - - -"},
    {"registry_enumerate_subkeys_and_values", enumerate_key,
     "keys: 0 Alpha 5, 0 beta 4, 259; small 234; values: 0 Value 5 type 4 size 4 first 7, 259; small data 234 size 4;"
     " without the right 5"},
};

INSTANTIATE_CONFORMANCE(registry, cases);

}  // namespace
}  // namespace modelinfo::conformance
