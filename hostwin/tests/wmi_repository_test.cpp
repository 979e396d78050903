// The WMI data behind ConnectServer: repository files (good, malformed,
// unreadable), the example boards, and this machine's SMBIOS without a file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "wmi_session.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef HOSTWIN_EXAMPLE_BOARDS
#  error "HOSTWIN_EXAMPLE_BOARDS names the folder of the example boards"
#endif

namespace {

using namespace hostwin_test;
namespace host = hostwin::test;

// A property's value as a test compares it: its type and its text form.
struct seen_value {
  // A default-built value is VT_EMPTY, which differs from the VT_NULL of null(), so a value that
  // was not obtained cannot pass for a null property.
  VARTYPE vt = VT_EMPTY;
  // Stays empty for types that get does not decode, so those compare by type alone.
  std::string text;                   // VT_BSTR, VT_I4, VT_BOOL
  // The index of the first element; it stays 0 for scalars, which keeps them comparable with
  // text() and null().
  LONG lower = 0;                     // arrays
  std::vector<std::string> elements;  // "<null>" for a null element
  // The lower bound counts even for an empty array: an empty array starting at -1 is not equal to
  // one starting at 0.
  bool operator==(const seen_value& other) const {
    return vt == other.vt && text == other.text && lower == other.lower && elements == other.elements;
  }
};

// GoogleTest prints values through this operator when a comparison fails. A comma follows each
// element, so one empty element shows as [,] and no elements as [].
std::ostream& operator<<(std::ostream& out, const seen_value& value) {
  out << "vt " << value.vt << " '" << value.text << "' lower " << value.lower << " [";
  for (const auto& element : value.elements) out << element << ",";
  return out << "]";
}

// Returns nullopt when Get fails, which keeps a property the class does not have apart from one
// that is present but VT_NULL. A nullopt equals no seen_value, so the tests can compare the result
// directly with text(), null() or strings().
std::optional<seen_value> get(IWbemClassObject* instance, const char16_t* property) {
  variant value;
  if (FAILED(instance->Get(property, 0, &value.value, nullptr, nullptr))) return std::nullopt;
  seen_value seen;
  seen.vt = value.value.vt;
  switch (value.value.vt) {
    case VT_BSTR:
      seen.text = narrow(value.value.bstrVal);
      break;
    case VT_I4:
      // lVal is signed, so the bits 0xFFFFFFFF give "-1", not "4294967295".
      seen.text = std::to_string(value.value.lVal);
      break;
    case VT_BOOL:
      // VARIANT_TRUE is -1, not 1. A boolean that holds neither defined value becomes "?", so it
      // matches neither expectation instead of passing as true.
      seen.text = value.value.boolVal == VARIANT_TRUE ? "true" : value.value.boolVal == VARIANT_FALSE ? "false" : "?";
      break;
    case VT_ARRAY | VT_BSTR: {
      LONG upper = 0;
      // SafeArray dimensions are numbered from 1. The upper bound is inclusive, lower + count - 1,
      // so an empty array has an upper bound one below its lower bound and the loop does not run:
      // for a lower bound of -1 it is -2.
      SafeArrayGetLBound(value.value.parray, 1, &seen.lower);
      SafeArrayGetUBound(value.value.parray, 1, &upper);
      // Counted in 64 bits, so that an upper bound of LONG's largest ends the loop.
      for (std::int64_t at = seen.lower; at <= upper; ++at) {
        // SafeArrayGetElement takes the address of a LONG. The narrowing loses nothing, because at
        // lies between two bounds that are LONGs themselves.
        LONG index = static_cast<LONG>(at);
        BSTR element = nullptr;
        EXPECT_EQ(SafeArrayGetElement(value.value.parray, &index, &element), S_OK);
        // SafeArrayGetElement hands out a copy of the string that the caller owns, so the text is
        // taken first and the BSTR is freed afterwards. Freeing a null BSTR does nothing.
        seen.elements.push_back(narrow(element));
        SysFreeString(element);
      }
      break;
    }
    // VT_NULL ends here with just its type recorded, which is exactly what null() builds.
    default:
      break;
  }
  return seen;
}

seen_value text(const char* value) { return {VT_BSTR, value, 0, {}}; }
seen_value null() { return {VT_NULL, "", 0, {}}; }
seen_value strings(LONG lower, std::vector<std::string> elements) { return {VT_ARRAY | VT_BSTR, "", lower, elements}; }

using repository = com_test;

TEST_F(repository, values_arrive_with_their_variant_types) {
  // In the raw string a double backslash is JSON's escape for one, so the namespace is ROOT\CIMV2.
  // The second instance gives only Name, to show what becomes of the properties that only the
  // first one gives.
  auto file = scoped_repository::with_text(R"({
    "_about": "notes are ignored",
    "ROOT\\CIMV2": {
      "Win32_Thing": [
        {"Name": "first", "Count": 3, "Big": 4294967295, "Negative": -2147483648, "On": true, "Off": false,
         "Nothing": null, "List": ["a", null, ""], "Empty": [], "Shifted": {"lbound": 3, "values": ["x", "y"]},
         "Below": {"lbound": -1, "values": []}, "Nul": "a\u0000b",
         "Lowest": {"lbound": -2147483648, "values": ["a"]}, "Highest": {"lbound": 2147483646, "values": ["y", "z"]}},
        {"Name": "second"}
      ]
    }
  })");
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  auto instances = session.instances(u"Win32_Thing");
  ASSERT_EQ(instances.size(), 2u);
  IWbemClassObject* first = instances[0]->get();
  EXPECT_EQ(get(first, u"Name"), text("first"));
  EXPECT_EQ(get(first, u"Count"), (seen_value{VT_I4, "3", 0, {}}));
  // 4294967295 is 0xFFFFFFFF, the largest unsigned 32-bit value; the same bits read as a signed
  // LONG are -1.
  EXPECT_EQ(get(first, u"Big"), (seen_value{VT_I4, "-1", 0, {}})) << "a uint32 arrives as VT_I4";
  EXPECT_EQ(get(first, u"Negative"), (seen_value{VT_I4, "-2147483648", 0, {}}));
  EXPECT_EQ(get(first, u"On"), (seen_value{VT_BOOL, "true", 0, {}}));
  EXPECT_EQ(get(first, u"Off"), (seen_value{VT_BOOL, "false", 0, {}}));
  EXPECT_EQ(get(first, u"Nothing"), null());
  EXPECT_EQ(get(first, u"List"), strings(0, {"a", "<null>", ""}));
  EXPECT_EQ(get(first, u"Empty"), strings(0, {}));
  EXPECT_EQ(get(first, u"Shifted"), strings(3, {"x", "y"}));
  // The upper bound is -1 + 0 - 1 = -2, which still fits a LONG, so this empty array is accepted.
  EXPECT_EQ(get(first, u"Below"), strings(-1, {}));
  EXPECT_EQ(get(first, u"Lowest"), strings(-2147483648, {"a"}));
  // The upper bound is 2147483646 + 2 - 1 = 2147483647.
  EXPECT_EQ(get(first, u"Highest"), strings(2147483646, {"y", "z"})) << "the last index is LONG's largest";
  variant nul;
  ASSERT_EQ(first->Get(u"Nul", 0, &nul.value, nullptr, nullptr), S_OK);
  // SysStringLen reads the stored length, so it counts a, NUL and b. A scan for the terminator
  // would stop at 1.
  EXPECT_EQ(SysStringLen(nul.value.bstrVal), 3u) << "the NUL inside is kept";
  IWbemClassObject* second = instances[1]->get();
  EXPECT_EQ(get(second, u"Name"), text("second"));
  // Get has to succeed here: had it failed, get would return nullopt, which is not equal to
  // null().
  EXPECT_EQ(get(second, u"List"), null()) << "a property of the class the instance does not give";
}

TEST_F(repository, names_compare_without_case_and_local_paths_name_the_same_namespace) {
  // Namespace, class and property are each spelled in another case than the one used to ask for
  // them below, so all three lookups are covered.
  auto file = scoped_repository::with_text(R"({"Root\\CimV2": {"win32_baseboard": [{"Product": "B1"}]}})");
  for (const char16_t* path :
       {u"ROOT\\CIMV2", u"root\\cimv2", u"\\\\.\\root\\cimv2", u"//./root/cimv2", u"root/cimv2"}) {
    // A new session for each path, so that the services of an earlier spelling cannot answer for a
    // later one.
    wmi_session session;
    ASSERT_EQ(session.connect(path), S_OK) << narrow(path, std::char_traits<char16_t>::length(path));
    auto instances = session.instances(u"WIN32_BASEBOARD");
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(get(instances[0]->get(), u"product"), text("B1"));
  }
}

TEST_F(repository, is_read_anew_at_each_connection) {
  auto first = scoped_repository::with_text(R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"Product": "one"}]}})");
  wmi_session before;
  ASSERT_EQ(before.connect(u"ROOT\\CIMV2"), S_OK);
  {
    // Replaces the first repository for connections made inside this block, while the session
    // opened before it stays connected.
    auto second = scoped_repository::with_text(R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"Product": "two"}]}})");
    wmi_session during;
    ASSERT_EQ(during.connect(u"ROOT\\CIMV2"), S_OK);
    auto instances = during.instances(u"Win32_BaseBoard");
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(get(instances[0]->get(), u"Product"), text("two"));
  }
  // The query itself, not just the connection, comes after the second file was in use. Were the
  // data loaded at query time or shared between connections, this session could see "two".
  auto instances = before.instances(u"Win32_BaseBoard");
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(get(instances[0]->get(), u"Product"), text("one")) << "a connection keeps what it read";
}

TEST_F(repository, an_unknown_namespace_cannot_be_connected) {
  auto file = scoped_repository::with_text(R"({"ROOT\\CIMV2": {}})");
  wmi_session session;
  EXPECT_EQ(session.connect(u"ROOT\\NOPE"), static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE));
  // A refused connection must leave no services pointer behind, since a caller might query through
  // it.
  EXPECT_EQ(session.services(), nullptr);
  EXPECT_EQ(session.connect(u""), static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE));
  EXPECT_EQ(session.connect(u"_about"), static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE));
}

TEST_F(repository, null_arguments_are_refused) {
  auto file = scoped_repository::with_text(R"({"ROOT\\CIMV2": {}})");
  // Declared before the locator so that it is destroyed after it: the interface has to be released
  // while COM is still initialised. The locator is used directly because wmi_session::connect
  // cannot pass a null path or a null result pointer.
  com_scope com;
  ref<IWbemLocator> locator;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.put_void()),
            S_OK);
  bstr path(u"ROOT\\CIMV2");
  // Wine's locator crashes on both; Windows documents the error.
  IWbemServices* services = reinterpret_cast<IWbemServices*>(0xdeadbeef);
  EXPECT_EQ(locator->ConnectServer(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
            static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
  // The pointer started out non-null, so null here proves that the failed call wrote to it.
  EXPECT_EQ(services, nullptr);
  EXPECT_EQ(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
}

// Captures what the host layer writes to standard error.
std::string capture_stderr(const std::function<void()>& body) {
  // Text already buffered for stderr must go to the real descriptor before the switch, or it would
  // be captured as well.
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  // Keeps a second descriptor for the real standard error, the only way back once descriptor 2
  // points to the temporary file.
  int saved = ::dup(2);
  ::dup2(::fileno(sink), 2);
  std::ostringstream captured;
  // Two routes are captured: std::cerr goes to the string stream by swapping its buffer, and
  // anything written through stderr or descriptor 2 goes to the temporary file.
  std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
  body();
  std::cerr.rdbuf(previous);
  // Pushes what the body left buffered in stderr into the temporary file while descriptor 2 still
  // points there.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string raw;
  // Descriptor 2 was a duplicate of the sink's and shared its file offset, which now stands after
  // the captured text; reading has to start again from the front.
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) raw += static_cast<char>(c);
  std::fclose(sink);
  // Text from std::cerr comes first whatever the real order of writing was, so callers cannot rely
  // on the order between the two routes.
  return captured.str() + raw;
}

struct malformed_case {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
};

// The numeric rows sit just past the accepted limits. 4294967296 is one more than the largest
// unsigned 32-bit value and -2147483649 one less than the smallest signed one. Two elements from
// 2147483647 would end at index 2147483648. An empty array at -2147483648 would need the upper
// bound -2147483649, while one element at that same lower bound is valid. The 64-bit rows catch a
// bounds check whose own arithmetic would overflow.
const malformed_case malformed_cases[] = {
    {"not_json", "{\"ROOT\\\\CIMV2\": "},
    {"empty_file", ""},
    {"top_level_array", "[]"},
    {"namespace_not_an_object", R"({"ROOT\\CIMV2": []})"},
    {"class_not_a_list", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": {}}})"},
    {"instance_not_an_object", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": ["x"]}})"},
    {"floating_value", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"Speed": 2.5}]}})"},
    {"integer_beyond_32_bits", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"Size": 4294967296}]}})"},
    {"integer_below_32_bits", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"Size": -2147483649}]}})"},
    {"array_of_integers", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": [1]}]}})"},
    {"object_value", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"a": 1}}]}})"},
    {"lbound_without_values", R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": 1}}]}})"},
    {"lbound_not_an_integer",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": "1", "values": []}}]}})"},
    {"indices_beyond_32_bits",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": 2147483647, "values": ["a", "b"]}}]}})"},
    {"lbound_beyond_32_bits",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": 2147483648, "values": []}}]}})"},
    {"lbound_below_32_bits",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": -2147483649, "values": ["a"]}}]}})"},
    {"lbound_at_the_64_bit_limit",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": 9223372036854775807, "values": ["a", "b"]}}]}})"},
    {"lbound_beyond_64_signed_bits",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": 18446744073709551615, "values": ["a"]}}]}})"},
    {"lbound_at_the_64_bit_floor",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": -9223372036854775808, "values": []}}]}})"},
    {"empty_array_whose_upper_bound_is_below_32_bits",
     R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": {"lbound": -2147483648, "values": []}}]}})"},
    {"namespace_twice_in_other_case", R"({"ROOT\\CIMV2": {}, "root\\cimv2": {}})"},
    {"class_twice_in_other_case", R"({"ROOT\\CIMV2": {"A": [], "a": []}})"},
    {"property_twice_in_other_case", R"({"ROOT\\CIMV2": {"A": [{"P": "1", "p": "2"}]}})"},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes.
void PrintTo(const malformed_case& row, std::ostream* out) { *out << row.name; }

using malformed_repository = com_table_test<malformed_case>;

TEST_P(malformed_repository, connects_to_no_namespace_and_says_which_file) {
  const malformed_case& row = GetParam();
  auto file = scoped_repository::with_text(row.text);
  wmi_session session;
  HRESULT hr = S_OK;
  // The result is assigned through the captured reference, and the assertions wait until standard
  // error is restored, so that their own output is not swallowed.
  std::string errors = capture_stderr([&] { hr = session.connect(u"ROOT\\CIMV2"); });
  EXPECT_EQ(hr, static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE)) << row.name;
  EXPECT_EQ(session.services(), nullptr);
  // rfind with position 0 can match only at the start, so this tests for a prefix: nothing may be
  // printed before the message.
  EXPECT_EQ(errors.rfind("hostwin: WMI repository " + file.path() + ": ", 0), 0u) << errors;
  // Exactly one line for each refused file, even where the parser's own message might span
  // several.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(files, malformed_repository, testing::ValuesIn(malformed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(repository, a_file_that_cannot_be_read_holds_no_namespace) {
  // Three ways to be unreadable: a missing file in an existing folder, a path that is a folder,
  // and a missing file in a missing folder.
  auto folder = std::filesystem::temp_directory_path();
  for (const std::string& path :
       {(folder / "hostwin-no-such-repository.json").string(), folder.string(), std::string("/nonexistent/x.json")}) {
    auto file = scoped_repository::at_path(path);
    wmi_session session;
    HRESULT hr = S_OK;
    std::string errors = capture_stderr([&] { hr = session.connect(u"ROOT\\CIMV2"); });
    EXPECT_EQ(hr, static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE)) << path;
    EXPECT_EQ(errors.rfind("hostwin: WMI repository " + path + ": ", 0), 0u) << errors;
  }
}

// A FIFO, a device or a socket is refused at once: a connection never waits
// for a writer or reads without end.
TEST_F(repository, a_path_that_is_not_a_regular_file_is_refused_without_blocking) {
  // The process id keeps test runs at the same time apart; mkfifo and bind both fail when their
  // path already exists.
  auto folder = std::filesystem::temp_directory_path() / ("hostwin-special-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "fifo").string();
  // Nobody opens the writing end, so an ordinary blocking open for reading would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = (folder / "socket").string();
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The strict comparison leaves room for the terminator that
  // strcpy copies too.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  // Binding alone creates the socket's entry in the file system; no listen is needed, as nothing
  // is to connect.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The device paths cover both extremes of reading: /dev/zero never reaches an end, and /dev/null
  // ends at once and could pass for an empty file.
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), socket_path}) {
    auto file = scoped_repository::at_path(path);
    wmi_session session;
    HRESULT hr = S_OK;
    std::string errors = capture_stderr([&] { hr = session.connect(u"ROOT\\CIMV2"); });
    EXPECT_EQ(hr, static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE)) << path;
    EXPECT_EQ(session.services(), nullptr) << path;
    EXPECT_NE(errors.find("hostwin: WMI repository " + path + ": "), std::string::npos) << errors;
  }
  ::close(listener);
  // Closing a bound socket does not remove its path, so the folder is deleted with everything in
  // it.
  std::filesystem::remove_all(folder);
}

// Without a repository file ROOT\CIMV2 holds this machine's board and system,
// one instance each, with every property Windows fills (VT_NULL where the
// machine does not say).
TEST_F(repository, without_a_file_the_machine_gives_root_cimv2) {
  auto none = scoped_repository::none();
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  struct expected_class {
    const char16_t* name;
    std::vector<const char16_t*> properties;
  } classes[] = {
      {u"Win32_BaseBoard", {u"ConfigOptions", u"Manufacturer", u"Product", u"SerialNumber", u"Version"}},
      {u"Win32_ComputerSystem", {u"Manufacturer", u"Model"}},
  };
  for (const auto& expected : classes) {
    auto instances = session.instances(expected.name);
    ASSERT_EQ(instances.size(), 1u);
    for (const char16_t* property : expected.properties) {
      // The values depend on the machine, so only presence and type are checked: a property that
      // Get does not know fails the test, while VT_NULL passes.
      std::optional<seen_value> value = get(instances[0]->get(), property);
      ASSERT_TRUE(value.has_value());
      EXPECT_TRUE(value->vt == VT_NULL || value->vt == VT_BSTR || value->vt == (VT_ARRAY | VT_BSTR)) << *value;
    }
  }
  wmi_session other;
  // The fallback offers no ROOT\WMI, so asking for it fails as an unknown namespace does with a
  // file.
  EXPECT_EQ(other.connect(u"ROOT\\WMI"), static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE));
}

// The example boards load and give what their notes promise.
struct board_case {
  const char* file;
  // Compared whole, so the order of the options and the lower bound of 0 matter too; null() stands
  // for a board whose property has no value.
  seen_value config_options;
  const char* model;
};

const board_case board_cases[] = {
    {"identity.json", strings(0, {"SKU0", "ORV2045PROK", "Type12 Option 3"}), "ORVA Pro 2045 Desktop"},
    {"placeholder.json", strings(0, {"Type12 Equipment Manufacturer", "ConfigOptions"}),
     "ORVA Slim 15 Notebook Edition"},
    {"no-options.json", null(), "ORVA Compact 3"},
};

void PrintTo(const board_case& row, std::ostream* out) { *out << row.file; }

using example_board = com_table_test<board_case>;

TEST_P(example_board, loads_and_gives_its_options_and_model) {
  const board_case& row = GetParam();
  std::string path = std::string(HOSTWIN_EXAMPLE_BOARDS) + "/" + row.file;
  std::ifstream in(path);
  // The file is parsed here independently of the repository, because its notes are not visible
  // through a session. A missing file or a missing "_about" raises an exception, which fails the
  // test.
  nlohmann::json document = nlohmann::json::parse(in);
  EXPECT_TRUE(document.at("_about").is_string()) << path;
  auto file = scoped_repository::at_path(path);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK) << path;
  auto boards = session.instances(u"Win32_BaseBoard");
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(get(boards[0]->get(), u"ConfigOptions"), row.config_options) << path;
  auto systems = session.instances(u"Win32_ComputerSystem");
  ASSERT_EQ(systems.size(), 1u);
  EXPECT_EQ(get(systems[0]->get(), u"Model"), text(row.model)) << path;
  // A failed Get turns into a default seen_value, whose VT_EMPTY fails the comparison, so no empty
  // optional is dereferenced. Only the type is checked, not the manufacturer's text.
  EXPECT_EQ(get(systems[0]->get(), u"Manufacturer").value_or(seen_value{}).vt, VT_BSTR) << path;
}

INSTANTIATE_TEST_SUITE_P(boards, example_board, testing::ValuesIn(board_cases), [](const auto& info) {
  // GoogleTest allows only letters, digits and underscores in these names, so no-options.json
  // becomes no_options_json.
  std::string name = info.param.file;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name;
});

}  // namespace
