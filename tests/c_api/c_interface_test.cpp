// The C interface's own behaviour, beyond the table of cases: its argument
// checks, the registry read's size protocol, the failures only the host
// layer can inject (a COM step, an allocation), that every exception kind
// becomes its status with what the caller would have caught, and that what
// the library printed has left the C run-time's buffer when a call returns.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <hostwin/test_controls.h>

#include "c_api/c_status.h"
#include "common/platform.h"
#include "modelinfo_c.h"
#include "modelinfo_errors.h"
#include "support/host_layer.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/wmi_repository.h"

#if !defined(_WIN32)
#  include <stdio_ext.h>
#endif

namespace {

using modelinfo::test::capture_stdout;

// An error structure poisoned, so that a field the call did not fill shows.
struct poisoned_error : modelinfo_error {
  // Fills through a pointer to the C structure and with its size. Every byte becomes 0x5A, so an
  // untouched number is not 0 and an untouched text has neither an empty start nor a terminator.
  poisoned_error() : modelinfo_error() {
    std::memset(static_cast<modelinfo_error*>(this), 0x5A, sizeof(modelinfo_error));
  }
};

// Only reinterprets the pointer, so the literal's units must have the size and layout of
// modelinfo_utf16.
const modelinfo_utf16* utf16(const char16_t* text) { return reinterpret_cast<const modelinfo_utf16*>(text); }

// The name becomes the test's name. The call is a plain function pointer, which only a lambda
// without captures converts to.
struct argument_case {
  const char* name;
  modelinfo_status (*call)(modelinfo_error* error);
};

void PrintTo(const argument_case& row, std::ostream* out) { *out << row.name; }

// Arguments for the calls below. They are at namespace scope because the lambdas cannot capture,
// and are shared by the cases, so no case may rely on their contents.
char name_buffer[MODELINFO_NAME_SIZE];
char serial_buffer[MODELINFO_SERIAL_SIZE];
int32_t value;
char* text;
char** values;
size_t count;
modelinfo_utf16 identity_buffer[8];
uint32_t type;

// A new case should spoil one argument and keep the others acceptable, or the refusal may come
// from another check. The two identify length cases sit one below their limits: 20 bytes for a
// name that needs 21, and 2 for a serial that needs 3.
const argument_case argument_cases[] = {
    {"identify_null_name", [](modelinfo_error* e) { return modelinfo_identify(nullptr, 21, serial_buffer, 3, e); }},
    {"identify_name_shorter_than_21_bytes",
     [](modelinfo_error* e) { return modelinfo_identify(name_buffer, 20, serial_buffer, 3, e); }},
    {"identify_serial_shorter_than_3_bytes",
     [](modelinfo_error* e) { return modelinfo_identify(name_buffer, 21, serial_buffer, 2, e); }},
    {"get_int_null_key", [](modelinfo_error* e) { return modelinfo_get_int(nullptr, "config.json", &value, e); }},
    {"get_int_null_path", [](modelinfo_error* e) { return modelinfo_get_int("Key", nullptr, &value, e); }},
    {"get_int_null_value", [](modelinfo_error* e) { return modelinfo_get_int("Key", "config.json", nullptr, e); }},
    {"read_json_null_path", [](modelinfo_error* e) { return modelinfo_read_json(nullptr, &text, nullptr, e); }},
    {"read_json_null_text", [](modelinfo_error* e) { return modelinfo_read_json("a.json", nullptr, nullptr, e); }},
    {"wmi_null_namespace",
     [](modelinfo_error* e) {
       return modelinfo_wmi_values(nullptr, "Win32_BaseBoard", "Product", 0, &values, &count, e);
     }},
    {"wmi_null_class",
     [](modelinfo_error* e) { return modelinfo_wmi_values("ROOT\\CIMV2", nullptr, "Product", 0, &values, &count, e); }},
    {"wmi_null_property",
     [](modelinfo_error* e) {
       return modelinfo_wmi_values("ROOT\\CIMV2", "Win32_BaseBoard", nullptr, 0, &values, &count, e);
     }},
    {"wmi_null_count",
     [](modelinfo_error* e) {
       return modelinfo_wmi_values("ROOT\\CIMV2", "Win32_BaseBoard", "Product", 0, &values, nullptr, e);
     }},
    {"read_identity_unknown_value",  // an id no identity value has
     [](modelinfo_error* e) { return modelinfo_read_identity(0x7FFF, identity_buffer, 8, e); }},
    {"read_identity_null_buffer", [](modelinfo_error* e) { return modelinfo_read_identity(0, nullptr, 8, e); }},
    {"read_identity_negative_length",
     [](modelinfo_error* e) { return modelinfo_read_identity(0, identity_buffer, -1, e); }},
    {"model_name_has_no_writer",
     [](modelinfo_error* e) { return modelinfo_write_identity(MODELINFO_MODEL_NAME, identity_buffer, 1, e); }},
    {"write_identity_null_text",
     [](modelinfo_error* e) { return modelinfo_write_identity(MODELINFO_SERIAL_NUMBER, nullptr, 1, e); }},
    {"write_identity_negative_length",
     [](modelinfo_error* e) { return modelinfo_write_identity(MODELINFO_SERIAL_NUMBER, identity_buffer, -2, e); }},
    {"registry_read_data_without_size",
     [](modelinfo_error* e) {
       // A buffer without a size: the call has no way to learn how much room the buffer has.
       return modelinfo_registry_read(utf16(u"SOFTWARE\\ORVA"), utf16(u"X"), identity_buffer, &type, nullptr, e);
     }},
    {"registry_write_size_without_data",
     [](modelinfo_error* e) {
       // The reverse: four bytes are announced, but the pointer to them is null.
       return modelinfo_registry_write(utf16(u"SOFTWARE\\ORVA"), utf16(u"X"), nullptr, REG_BINARY, 4, e);
     }},
};

class c_interface : public testing::Test {
 protected:
  void SetUp() override { modelinfo::test::clear_identity_store(); }
  // googletest runs this even when an ASSERT ends the test early, so a COM failure forced by one
  // test does not reach the next.
  void TearDown() override {
    hostwin::test::clear_com_faults();
    modelinfo::test::clear_identity_store();
  }
};

// WithParamInterface adds the parameter to a fixture that has none, so each case also gets the
// clearing of c_interface.
class refused_argument : public c_interface, public testing::WithParamInterface<argument_case> {};

// Refused before any work: nothing printed, nothing stored; the error names
// the function, and a caller without an error structure gets the same status.
TEST_P(refused_argument, is_an_argument_error_with_a_text) {
  poisoned_error error;
  std::string printed = capture_stdout([&] { EXPECT_EQ(GetParam().call(&error), MODELINFO_E_ARGUMENT); });
  EXPECT_EQ(error.status, MODELINFO_E_ARGUMENT);
  // Zero shows that the call wrote these fields, since the poison would have left them nonzero.
  EXPECT_EQ(error.json_id, 0);
  EXPECT_EQ(error.hresult, 0);
  // Ten is the length of "modelinfo_", the prefix shared by the function names.
  EXPECT_EQ(std::strncmp(error.text, "modelinfo_", 10), 0) << error.text;
  EXPECT_EQ(printed, "");
  EXPECT_EQ(GetParam().call(nullptr), MODELINFO_E_ARGUMENT);
  // Catches a write that stores the serial number and reports the bad argument only afterwards.
  EXPECT_FALSE(modelinfo::test::stored_identity_value(MODELINFO_SERIAL_NUMBER));
}

INSTANTIATE_TEST_SUITE_P(checks, refused_argument, testing::ValuesIn(argument_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks through the three uses of the size argument with one value of 8 bytes: no buffer, one of 4
// bytes and one of 16.
TEST_F(c_interface, registry_read_tells_the_size_then_that_a_buffer_is_too_small) {
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const modelinfo_utf16* key = utf16(u"SOFTWARE\\ORVA");
  const modelinfo_utf16* name = utf16(u"Blob");
  ASSERT_EQ(modelinfo_registry_write(key, name, bytes, REG_BINARY, sizeof bytes, nullptr), MODELINFO_OK);

  poisoned_error error;
  uint32_t kind = 0;
  uint32_t needed = 0;
  EXPECT_EQ(modelinfo_registry_read(key, name, nullptr, &kind, &needed, &error), MODELINFO_OK);
  // A success has to fill the structure too: status OK and an empty text in place of the poison.
  EXPECT_EQ(error.status, MODELINFO_OK);
  EXPECT_EQ(error.text[0], '\0');
  EXPECT_EQ(kind, static_cast<uint32_t>(REG_BINARY));
  EXPECT_EQ(needed, sizeof bytes);

  unsigned char small[4] = {};
  // The size goes in as the room, 4, and comes back as the need, 8, so a caller can allocate that
  // much and call again.
  uint32_t small_size = sizeof small;
  EXPECT_EQ(modelinfo_registry_read(key, name, small, &kind, &small_size, &error), MODELINFO_E_MORE_DATA);
  EXPECT_EQ(small_size, sizeof bytes);

  unsigned char whole[16] = {};
  // Goes in as 16 and comes back as 8, the bytes really stored, so a caller must take the length
  // from here and not from its buffer.
  uint32_t whole_size = sizeof whole;
  EXPECT_EQ(modelinfo_registry_read(key, name, whole, &kind, &whole_size, &error), MODELINFO_OK);
  EXPECT_EQ(whole_size, sizeof bytes);
  EXPECT_EQ(std::memcmp(whole, bytes, sizeof bytes), 0);
}

// Ten letters and the terminator make 11 units, against room for 4. Unlike
// modelinfo_registry_read, the identity read reports this as a REGISTRY failure, not as MORE_DATA.
TEST_F(c_interface, identity_longer_than_the_buffer_is_not_read) {
  ASSERT_EQ(modelinfo_write_identity(MODELINFO_SYSTEM_CONFIGURATION, utf16(u"ABCDEFGHIJ"), 11, nullptr), MODELINFO_OK);
  modelinfo_utf16 buffer[4];
  std::memset(buffer, 0x5A, sizeof buffer);
  EXPECT_EQ(modelinfo_read_identity(MODELINFO_SYSTEM_CONFIGURATION, buffer, 4, nullptr), MODELINFO_E_REGISTRY);
}

TEST_F(c_interface, document_length_is_optional_and_the_text_is_released_with_modelinfo_free) {
  modelinfo::test::temp_dir dir;
  std::string path = dir.write("doc.json", R"({"b": [1, 2], "a": "x"})");
  char* document = nullptr;
  ASSERT_EQ(modelinfo_read_json(path.c_str(), &document, nullptr, nullptr), MODELINFO_OK);
  // The text is the parsed document written anew, not the file's bytes: nlohmann::json keeps
  // object keys sorted, so "a" comes before "b", and the blanks are gone.
  EXPECT_STREQ(document, R"({"a":"x","b":[1,2]})");
  modelinfo_free(document);
  // A null pointer must be accepted, so that a caller can release without asking whether the call
  // gave a text.
  modelinfo_free(nullptr);
}

TEST_F(c_interface, failed_com_step_gives_its_hresult_and_prints_its_line) {
  MODELINFO_REQUIRE_HOST_LAYER("forcing a COM step's result is a host layer control");
  modelinfo::test::wmi_repository board(modelinfo::test::board_repository(nlohmann::json{"SKU"}, nlohmann::json("M")));
  hostwin::test::fail_com_step(hostwin::test::com_step::co_create_instance, static_cast<std::int32_t>(0x80040154));
  poisoned_error error;
  char** found = nullptr;
  // Starts at 7 so that the 0 expected below proves the failed call reset the count.
  size_t found_count = 7;
  std::string printed = capture_stdout([&] {
    EXPECT_EQ(modelinfo_wmi_values("ROOT\\CIMV2", "Win32_BaseBoard", "Product", 0, &found, &found_count, &error),
              MODELINFO_E_COM);
  });
  // The same code has to reach the caller twice, as a number in the structure and as text in the
  // printed line.
  EXPECT_EQ(static_cast<uint32_t>(error.hresult), 0x80040154u);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(found_count, 0u);
  EXPECT_EQ(printed, "Failed to create IWbemLocator object. Err code = 0x80040154\n");
  // The failure path must release each COM interface it had obtained before the failed step.
  EXPECT_EQ(hostwin::test::live_interfaces(), 0u);
}

TEST_F(c_interface, failed_text_allocation_is_out_of_memory_with_its_hresult) {
  MODELINFO_REQUIRE_HOST_LAYER("failing a BSTR allocation is a host layer control");
  modelinfo::test::wmi_repository board(modelinfo::test::board_repository(nlohmann::json{"SKU"}, nlohmann::json("M")));
  hostwin::test::fail_allocation_after(hostwin::test::allocation::bstr, 0);
  poisoned_error error;
  char** found = nullptr;
  size_t found_count = 0;
  EXPECT_EQ(modelinfo_wmi_values("ROOT\\CIMV2", "Win32_BaseBoard", "Product", 0, &found, &found_count, &error),
            MODELINFO_E_NO_MEMORY);
  // 0x8007000E is E_OUTOFMEMORY. The status is NO_MEMORY and not COM although an HRESULT is
  // present, so a caller should decide by the status first.
  EXPECT_EQ(static_cast<uint32_t>(error.hresult), 0x8007000Eu);
  EXPECT_NE(error.text[0], '\0');
  // Running out of memory midway must leave neither a string nor an interface behind.
  EXPECT_EQ(hostwin::test::live_bstrs(), 0u);
  EXPECT_EQ(hostwin::test::live_interfaces(), 0u);
}

// What SetSerialNumberToRegistry printed with printf has left the C
// run-time's buffer when the call returns: a caller of another run-time could
// not flush it.
TEST_F(c_interface, printed_line_is_flushed_before_the_call_returns) {
#if defined(_WIN32)
  GTEST_SKIP() << "reads glibc's count of pending output bytes";
#else
  std::string printed = capture_stdout([&] {
    EXPECT_EQ(modelinfo_write_identity(MODELINFO_SERIAL_NUMBER, utf16(u"K"), 2, nullptr), MODELINFO_OK);
    // Asked inside the capture and straight after the call, because a later flush of stdout would
    // hide bytes the call had left pending.
    EXPECT_EQ(__fpending(stdout), 0u);
  });
  // Shows that a line was printed at all; without it, a call that printed nothing would also leave
  // 0 bytes pending.
  EXPECT_EQ(printed, "SetRegistryValue success\n");
#endif
}

// Every exception kind the library may raise, as the C interface reports it.
struct exception_case {
  const char* name;
  void (*raise)();
  modelinfo_status status;
  // This, byte and hresult are 0 for a kind that does not carry them, and the test expects that 0
  // to be written over the poison.
  int json_id;
  std::uint64_t byte;
  std::uint32_t hresult;
  // Compared as a prefix only, so the wording after it is left open.
  const char* text_start;
};

void PrintTo(const exception_case& row, std::ostream* out) { *out << row.name; }

// This function and the five after it provoke the JSON library's own exceptions by misuse instead
// of constructing them, so ids and messages are the real ones. The abort keeps the noreturn
// promise should the expression ever stop throwing, since returning would be undefined.
[[noreturn]] void raise_parse_error() {
  // The closing brace stands where a value must follow the comma. It is the fifth character, which
  // gives the byte 5 expected in the table.
  nlohmann::json parsed = nlohmann::json::parse("[1, }");
  std::abort();
}
// Error 302 with a message ending in "but is null", which is reported as MISSING.
[[noreturn]] void raise_missing() {
  (void)nlohmann::json(nullptr).get<int>();
  std::abort();
}
// The same id 302 as for null, but the value is a string, so it must be reported as TYPE. The pair
// guards the distinction that the id alone cannot make.
[[noreturn]] void raise_wrong_type() {
  (void)nlohmann::json("x").get<int>();
  std::abort();
}
// Looking up a key in a number raises type error 305.
[[noreturn]] void raise_no_object() {
  (void)nlohmann::json(5)["a"];
  std::abort();
}
[[noreturn]] void raise_out_of_range() {
  // Well-formed JSON, but 1e400 is beyond the largest double, about 1.8e308, so the parser raises
  // out_of_range 406 and not a parse error.
  nlohmann::json parsed = nlohmann::json::parse("1e400");
  std::abort();
}
[[noreturn]] void raise_invalid_iterator() {
  nlohmann::json a = {1};
  nlohmann::json b = {2};
  // The iterator belongs to another document, which raises invalid_iterator 202. That is none of
  // the JSON kinds with a status of their own, so it must end as INTERNAL while keeping its id.
  a.erase(b.begin());
  std::abort();
}

// Both HRESULT exceptions appear twice, once with E_OUTOFMEMORY and once with another code,
// because the code and not the type decides between NO_MEMORY and COM. A bad_alloc is NO_MEMORY as
// well, but with hresult 0.
const exception_case exception_cases[] = {
    {"parse_error_with_its_byte", raise_parse_error, MODELINFO_E_PARSE, 101, 5, 0, "[json.exception.parse_error.101]"},
    {"null_where_a_number_is_missing", raise_missing, MODELINFO_E_MISSING, 302, 0, 0,
     "[json.exception.type_error.302]"},
    {"text_where_a_number_is_a_type_error", raise_wrong_type, MODELINFO_E_TYPE, 302, 0, 0,
     "[json.exception.type_error.302]"},
    {"level_that_is_no_object", raise_no_object, MODELINFO_E_TYPE, 305, 0, 0, "[json.exception.type_error.305]"},
    {"number_out_of_range", raise_out_of_range, MODELINFO_E_RANGE, 406, 0, 0, "[json.exception.out_of_range.406]"},
    {"other_json_exception_is_internal", raise_invalid_iterator, MODELINFO_E_INTERNAL, 202, 0, 0,
     "[json.exception.invalid_iterator.202]"},
    {"bad_alloc", [] { throw std::bad_alloc(); }, MODELINFO_E_NO_MEMORY, 0, 0, 0, "out of memory"},
    {"invalid_argument", [] { throw std::invalid_argument("GetIntJson: the setting key is null"); },
     MODELINFO_E_ARGUMENT, 0, 0, 0, "GetIntJson: the setting key is null"},
    {"other_standard_exception", [] { throw std::runtime_error("something else"); }, MODELINFO_E_INTERNAL, 0, 0, 0,
     "something else"},
    {"com_error_with_its_hresult", [] { throw _com_error(static_cast<HRESULT>(0x80070057)); }, MODELINFO_E_COM, 0, 0,
     0x80070057, "_com_error"},
    {"com_error_out_of_memory", [] { throw _com_error(E_OUTOFMEMORY); }, MODELINFO_E_NO_MEMORY, 0, 0, 0x8007000E,
     "_com_error"},
    {"atl_exception_with_its_hresult", [] { throw CAtlException(static_cast<std::int32_t>(0x80004005)); },
     MODELINFO_E_COM, 0, 0, 0x80004005, "CAtlException"},
    {"atl_exception_out_of_memory", [] { throw CAtlException(E_OUTOFMEMORY); }, MODELINFO_E_NO_MEMORY, 0, 0, 0x8007000E,
     "CAtlException"},
    {"unknown_type", [] { throw 42; }, MODELINFO_E_INTERNAL, 0, 0, 0, "an exception of unknown type"},
};

// Needs no clearing of the store: the cases only throw inside guarded and never reach the
// registry.
class raised : public testing::TestWithParam<exception_case> {};

TEST_P(raised, becomes_its_status_and_what_the_caller_would_catch) {
  const exception_case& row = GetParam();
  poisoned_error error;
  // Calls the guard directly, so that a kind can be tested without an export that raises it. A
  // raise that returned would give OK and fail the status check.
  modelinfo_status status = modelinfo::c_api::guarded(&error, [&]() -> modelinfo_status {
    row.raise();
    return MODELINFO_OK;
  });
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(error.status, row.status);
  EXPECT_EQ(error.json_id, row.json_id);
  EXPECT_EQ(error.byte, row.byte);
  EXPECT_EQ(static_cast<std::uint32_t>(error.hresult), row.hresult);
  EXPECT_EQ(std::string(error.text).rfind(row.text_start, 0), 0u) << error.text;
  // Without a structure there is nowhere to write the details, but the status must be the same.
  EXPECT_EQ(modelinfo::c_api::guarded(nullptr,
                                      [&]() -> modelinfo_status {
                                        row.raise();
                                        return MODELINFO_OK;
                                      }),
            row.status);
}

INSTANTIATE_TEST_SUITE_P(kinds, raised, testing::ValuesIn(exception_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(error_text, longer_than_its_field_is_cut_and_terminated) {
  poisoned_error error;
  // Far longer than the field: the structure has 512 bytes and the text starts at 20, which leaves
  // at most 492, or 491 characters and a terminator. The poison holds no NUL, so strlen finds the
  // right end only if report writes one.
  std::string long_text(2000, 'x');
  modelinfo::c_api::report(&error, MODELINFO_E_INTERNAL, long_text.c_str());
  EXPECT_EQ(std::strlen(error.text), sizeof error.text - 1);
}

// Callers that declare the structure themselves, outside the C header, depend on these numbers;
// moving or resizing a field breaks them without a compile error.
TEST(error_structure, has_the_layout_the_header_states) {
  EXPECT_EQ(sizeof(modelinfo_error), 512u);
  EXPECT_EQ(offsetof(modelinfo_error, byte), 8u);
  EXPECT_EQ(offsetof(modelinfo_error, hresult), 16u);
  EXPECT_EQ(offsetof(modelinfo_error, text), 20u);
}

}  // namespace
