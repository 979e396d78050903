// ExecQuery, Next and Get over a repository: the WQL form hostwin answers,
// the forward-only walk and the property read, with Wine's outcomes where it
// has them.
#include "wmi_session.h"

namespace {

using namespace hostwin_test;
namespace host = hostwin::test;

// The raw literal passes both backslashes on to JSON, where they are the escape for one: the
// namespace is ROOT\CIMV2. Only the first board has ConfigOptions, so the second shows a property
// its class knows but it has no value for. Win32_Empty is a known class without instances, unlike
// a name that is absent.
const char* const two_boards = R"({"ROOT\\CIMV2": {
  "Win32_BaseBoard": [{"Product": "A", "ConfigOptions": ["x"]}, {"Product": "B"}],
  "Win32_Empty": []
}})";

// The fields instances and end count only when expected is a success; after a failed ExecQuery the
// test returns before it looks at them.
struct query_case {
  const char* name;
  const char16_t* language;
  const char16_t* query;
  HRESULT expected;
  std::size_t instances;
  HRESULT end = static_cast<HRESULT>(WBEM_S_FALSE);  // what Next answers after the last instance
};

constexpr HRESULT invalid_query = static_cast<HRESULT>(WBEM_E_INVALID_QUERY);

// The accepted rows vary letter case and white space, including no space after the star and none
// but tabs and line breaks between words. The refused rows fail in ExecQuery itself, while the
// unknown class succeeds there and brings its error with the first Next.
const query_case query_cases[] = {
    {"plain", u"WQL", u"SELECT * FROM Win32_BaseBoard", S_OK, 2},
    {"keywords_and_class_in_any_case", u"wql", u"select * from win32_baseboard", S_OK, 2},
    {"no_space_around_the_star", u"WQL", u"SELECT *FROM Win32_BaseBoard", S_OK, 2},
    {"white_space_of_any_kind", u"WQL", u"  SELECT\t*\nFROM\r\nWin32_BaseBoard  ", S_OK, 2},
    {"class_without_instances", u"WQL", u"SELECT * FROM Win32_Empty", S_OK, 0},
    // A query that returns at once has started before the class is looked
    // up: the unknown class reaches the caller through Next, as on Windows.
    {"unknown_class", u"WQL", u"SELECT * FROM NoSuchClass", S_OK, 0, static_cast<HRESULT>(WBEM_E_INVALID_CLASS)},
    {"other_language", u"SQL", u"SELECT * FROM Win32_BaseBoard", static_cast<HRESULT>(WBEM_E_INVALID_QUERY_TYPE), 0},
    {"empty_query", u"WQL", u"", static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER), 0},
    {"not_a_query", u"WQL", u"garbage", invalid_query, 0},
    {"no_class", u"WQL", u"SELECT * FROM", invalid_query, 0},
    {"words_after_the_class", u"WQL", u"SELECT * FROM Win32_BaseBoard extra", invalid_query, 0},
    {"semicolon", u"WQL", u"SELECT * FROM Win32_BaseBoard;", invalid_query, 0},
    // Wine also answers property lists and WHERE clauses; hostwin only SELECT *.
    {"property_list", u"WQL", u"SELECT Product FROM Win32_BaseBoard", invalid_query, 0},
    {"where_clause", u"WQL", u"SELECT * FROM Win32_BaseBoard WHERE Product = 'A'", invalid_query, 0},
    {"star_as_class", u"WQL", u"SELECT * FROM *", invalid_query, 0},
    {"class_starting_with_a_digit", u"WQL", u"SELECT * FROM 9Board", invalid_query, 0},
};

void PrintTo(const query_case& row, std::ostream* out) { *out << row.name; }

using exec_query = com_table_test<query_case>;

// Runs each query and, when it is accepted, walks the result to its end, checking the number of
// instances and the code that ends the walk.
TEST_P(exec_query, answers_select_star_from_a_class_only) {
  const query_case& row = GetParam();
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  bstr language(row.language), query(row.query);
  // A pointer that is neither null nor valid, so the check after a failure proves that ExecQuery
  // wrote null to it.
  auto* raw = reinterpret_cast<IEnumWbemClassObject*>(0xdeadbeef);
  HRESULT hr = session.services()->ExecQuery(language.get(), query.get(),
                                             WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &raw);
  EXPECT_EQ(hr, row.expected) << row.name;
  if (FAILED(hr)) {
    EXPECT_EQ(raw, nullptr) << row.name;
    return;
  }
  ref<IEnumWbemClassObject> result(raw);
  ASSERT_NE(result.get(), nullptr);
  std::size_t count = 0;
  // The walk ends on a count of zero and not on the result code, so both ways of ending pass
  // through the same check: WBEM_S_FALSE after the last instance, or WBEM_E_INVALID_CLASS on the
  // first call.
  while (true) {
    ref<IWbemClassObject> instance;
    // Starts at a value that Next has no reason to return for one requested object, so the loop
    // depends on Next writing the count itself.
    ULONG returned = 77;
    HRESULT next = result->Next(WBEM_INFINITE, 1, instance.put(), &returned);
    if (returned == 0) {
      EXPECT_EQ(next, row.end) << row.name;
      break;
    }
    EXPECT_EQ(next, S_OK);
    ++count;
  }
  EXPECT_EQ(count, row.instances) << row.name;
}

// Without WBEM_FLAG_RETURN_IMMEDIATELY the class is looked up before ExecQuery returns, so the
// same query that succeeds in the unknown_class row fails here.
TEST_F(com_test, synchronous_query_of_an_unknown_class_fails_at_once) {
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  bstr language(u"WQL"), query(u"SELECT * FROM NoSuchClass");
  auto* raw = reinterpret_cast<IEnumWbemClassObject*>(0xdeadbeef);
  EXPECT_EQ(session.services()->ExecQuery(language.get(), query.get(), 0, nullptr, &raw),
            static_cast<HRESULT>(WBEM_E_INVALID_CLASS));
  EXPECT_EQ(raw, nullptr);
}

INSTANTIATE_TEST_SUITE_P(queries, exec_query, testing::ValuesIn(query_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using walk = com_test;

// Each call passes one null and keeps its other arguments valid, so the error can come from that
// null alone. The 48 is the sum of the forward-only flag, 32, and the return-immediately flag, 16.
TEST_F(walk, null_arguments_are_refused) {
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  bstr wql(u"WQL"), query(u"SELECT * FROM Win32_BaseBoard");
  ref<IEnumWbemClassObject> result;
  EXPECT_EQ(session.services()->ExecQuery(wql.get(), nullptr, 48, nullptr, result.put()),
            static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
  EXPECT_EQ(session.services()->ExecQuery(nullptr, query.get(), 48, nullptr, result.put()),
            static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
  EXPECT_EQ(session.services()->ExecQuery(wql.get(), query.get(), 48, nullptr, nullptr),
            static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
  // The checks of Next need a working enumerator, which the refused calls above did not give.
  ASSERT_EQ(session.query(u"SELECT * FROM Win32_BaseBoard", &result), S_OK);
  IWbemClassObject* instance = nullptr;
  // The count is required even for a single object.
  EXPECT_EQ(result->Next(WBEM_INFINITE, 1, &instance, nullptr), static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
  ULONG returned = 77;
  EXPECT_EQ(result->Next(WBEM_INFINITE, 1, nullptr, &returned), static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
}

// Fetches one instance at a time and expects repository order, then checks that the end is a
// lasting state.
TEST_F(walk, delivers_in_order_then_says_false_and_leaves_the_slot_alone) {
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  ref<IEnumWbemClassObject> result;
  ASSERT_EQ(session.query(u"SELECT * FROM Win32_BaseBoard", &result), S_OK);
  const char* expected[] = {"A", "B"};
  for (const char* product : expected) {
    ref<IWbemClassObject> instance;
    ULONG returned = 77;
    ASSERT_EQ(result->Next(WBEM_INFINITE, 1, instance.put(), &returned), S_OK);
    ASSERT_EQ(returned, 1u);
    variant value;
    ASSERT_EQ(instance->Get(u"Product", 0, &value.value, nullptr, nullptr), S_OK);
    EXPECT_EQ(narrow(value.value.bstrVal), product);
  }
  // The second round shows that asking again after the end gives the same answer. Next leaves the
  // object slot untouched here, whereas a failed ExecQuery sets its pointer to null, so callers
  // must go by the count.
  for (int again = 0; again < 2; ++again) {
    IWbemClassObject* slot = reinterpret_cast<IWbemClassObject*>(0xdeadbeef);
    ULONG returned = 77;
    EXPECT_EQ(result->Next(WBEM_INFINITE, 1, &slot, &returned), static_cast<HRESULT>(WBEM_S_FALSE));
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(slot, reinterpret_cast<IWbemClassObject*>(0xdeadbeef));
  }
}

TEST_F(walk, asking_for_more_than_remain_gives_what_there_is) {
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  ref<IEnumWbemClassObject> result;
  ASSERT_EQ(session.query(u"SELECT * FROM Win32_BaseBoard", &result), S_OK);
  IWbemClassObject* objects[3] = {};
  ULONG returned = 77;
  // Three are asked for and two remain, so the code is WBEM_S_FALSE although two objects were
  // delivered. A caller that took this code for "nothing returned" would leak both.
  EXPECT_EQ(result->Next(WBEM_INFINITE, 3, objects, &returned), static_cast<HRESULT>(WBEM_S_FALSE));
  // Stops the test unless there are exactly two, because the releases below go through both
  // pointers.
  ASSERT_EQ(returned, 2u);
  EXPECT_EQ(host::live_interfaces(), 5u) << "locator, services, enumerator and two instances";
  objects[0]->Release();
  objects[1]->Release();
  // The array started out zeroed, so null here means that the slot beyond the delivered objects
  // was not filled.
  EXPECT_EQ(objects[2], nullptr);
}

TEST_F(walk, instances_outlive_the_enumerator_services_and_locator) {
  auto file = scoped_repository::with_text(two_boards);
  // Declared before kept and therefore destroyed after it, so this scope still stands when the
  // instance is released. It also outlasts the session in the inner block.
  com_scope com;
  ref<IWbemClassObject> kept;
  {
    // The enumerator and the session are destroyed at the end of this block, while kept lies
    // outside it.
    wmi_session session;
    ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
    ref<IEnumWbemClassObject> result;
    ASSERT_EQ(session.query(u"SELECT * FROM Win32_BaseBoard", &result), S_OK);
    ULONG returned = 0;
    ASSERT_EQ(result->Next(WBEM_INFINITE, 1, kept.put(), &returned), S_OK);
  }
  // One interface is left, the instance itself: it neither keeps the others alive nor depends on
  // them for the property read below.
  EXPECT_EQ(host::live_interfaces(), 1u);
  variant value;
  EXPECT_EQ(kept->Get(u"Product", 0, &value.value, nullptr, nullptr), S_OK);
  EXPECT_EQ(narrow(value.value.bstrVal), "A");
}

using get_property = com_test;

// A failed Get must not touch the caller's variant, both for an unknown name and for a null one.
TEST_F(get_property, a_missing_property_fails_and_leaves_the_value_alone) {
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  auto instances = session.instances(u"Win32_BaseBoard");
  ASSERT_EQ(instances.size(), 2u);
  // A plain VARIANT is enough, because an integer owns nothing that would have to be freed. Its
  // type and number are the marks that show whether Get wrote to it.
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = static_cast<LONG>(0xdeadbeef);
  EXPECT_EQ(instances[0]->get()->Get(u"NoSuchProperty", 0, &value, nullptr, nullptr),
            static_cast<HRESULT>(WBEM_E_NOT_FOUND));
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, static_cast<LONG>(0xdeadbeef));
  // Wine crashes on a null name; Windows documents the error.
  EXPECT_EQ(instances[0]->get()->Get(nullptr, 0, &value, nullptr, nullptr),
            static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER));
  EXPECT_EQ(value.vt, VT_I4);
}

// Uses the second board, which has no ConfigOptions, to separate a property without a value from
// one that does not exist: the first succeeds with VT_NULL, the second gives WBEM_E_NOT_FOUND.
TEST_F(get_property, gives_type_and_flavor_and_a_fresh_value_each_time) {
  auto file = scoped_repository::with_text(two_boards);
  wmi_session session;
  ASSERT_EQ(session.connect(u"ROOT\\CIMV2"), S_OK);
  auto instances = session.instances(u"Win32_BaseBoard");
  ASSERT_EQ(instances.size(), 2u);
  IWbemClassObject* second = instances[1]->get();
  // Type and flavor start at values that are not expected back, so the checks prove that Get wrote
  // them.
  CIMTYPE type = 0xdead;
  LONG flavor = 0xdead;
  variant options;
  EXPECT_EQ(second->Get(u"configoptions", 0, &options.value, &type, &flavor), S_OK);
  EXPECT_EQ(options.value.vt, VT_NULL) << "the class has the property, this instance no value";
  // The type is an array of strings although this instance has no value, so it comes from the
  // class and not from the value.
  EXPECT_EQ(type, CIM_STRING | CIM_FLAG_ARRAY);
  EXPECT_EQ(flavor, 0);
  EXPECT_EQ(second->Get(u"Product", 0, nullptr, &type, nullptr), S_OK) << "no value wanted, only the type";
  EXPECT_EQ(type, CIM_STRING);
  // Neither the VT_NULL answer nor the call without a value may leave a string allocated. This
  // zero is also the base for the count of two below.
  EXPECT_EQ(host::live_bstrs(), 0u);
  variant first, again;
  ASSERT_EQ(second->Get(u"Product", 0, &first.value, nullptr, nullptr), S_OK);
  ASSERT_EQ(second->Get(u"Product", 0, &again.value, nullptr, nullptr), S_OK);
  // Equal text in two separate strings: each caller frees its own, and a shared one would be freed
  // twice.
  EXPECT_NE(first.value.bstrVal, again.value.bstrVal);
  EXPECT_EQ(host::live_bstrs(), 2u);
}

}  // namespace
