// Apartments, process security, object creation and reference counts, as
// ole32 gives them (outcomes probed under Wine where Wine and Windows agree).
#include <thread>

#include "com_test_support.h"

namespace {

using namespace hostwin_test;
namespace host = hostwin::test;

using apartment = com_test;

TEST_F(apartment, same_model_nests_and_each_success_is_balanced) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(host::com_init_depth(), 2u);
  // The refused call leaves nothing to undo, so two CoUninitialize calls, not three, bring the
  // depth back to 0.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(host::com_init_depth(), 2u) << "a refused model is not counted";
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(host::com_init_depth(), 0u);
  CoUninitialize();  // unbalanced: nothing to undo
  EXPECT_EQ(host::com_init_depth(), 0u);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "a thread whose COM ended may choose anew";
  CoUninitialize();
}

TEST_F(apartment, each_thread_has_its_own) {
  com_scope multithreaded;
  ASSERT_EQ(multithreaded.result(), S_OK);
  // The starting values differ from the expected results, so a call that was skipped in the thread
  // would show up in the checks below.
  HRESULT sta = E_FAIL, mta_on_sta = E_FAIL, sta_again = E_FAIL;
  std::size_t depth_inside = 99, depth_after = 99;
  std::thread([&] {
    // The extra flag is given here and left out of the third call, which still expects S_FALSE:
    // the threading model is what has to match.
    sta = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    mta_on_sta = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    sta_again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    depth_inside = host::com_init_depth();
    // Three calls were made but the middle one was refused, so two are owed. The outer thread's
    // own depth of 1 must survive them.
    CoUninitialize();
    CoUninitialize();
    depth_after = host::com_init_depth();
  }).join();
  EXPECT_EQ(sta, S_OK);
  EXPECT_EQ(mta_on_sta, RPC_E_CHANGED_MODE);
  EXPECT_EQ(sta_again, S_FALSE);
  EXPECT_EQ(depth_inside, 2u);
  EXPECT_EQ(depth_after, 0u);
  EXPECT_EQ(host::com_init_depth(), 1u);
}

// The only test of this program that sets the process's security.
TEST_F(apartment, security_is_set_once_per_process) {
  // COM is not yet up on this thread, so the call must fail, and it must fail without using up the
  // one setting: the same call expects S_OK once com_scope exists.
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE, nullptr),
            CO_E_NOTINITIALIZED);
  com_scope com;
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE, nullptr),
            S_OK);
  EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE, nullptr),
            RPC_E_TOO_LATE);
  HRESULT other_thread = E_FAIL;
  std::thread([&] {
    // The second thread enters COM itself, so its refusal comes from the setting already made for
    // the process and not from a thread without COM.
    com_scope own;
    other_thread = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                        RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  }).join();
  EXPECT_EQ(other_thread, RPC_E_TOO_LATE);
}

struct creation_case {
  const char* name;
  const CLSID* clsid;
  DWORD context;
  bool aggregated;
  const IID* iid;
  HRESULT expected;
};

// The unregistered row passes an interface id where a class id belongs: a well-formed GUID with no
// class behind it. The IUnknown row offers two contexts, and the in-process one is enough;
// offering the local server alone fails.
const creation_case creation_cases[] = {
    {"locator", &CLSID_WbemLocator, CLSCTX_INPROC_SERVER, false, &IID_IWbemLocator, S_OK},
    {"locator_as_iunknown", &CLSID_WbemLocator, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, false, &IID_IUnknown, S_OK},
    {"unregistered_class", &IID_IWbemLocator, CLSCTX_INPROC_SERVER, false, &IID_IWbemLocator, REGDB_E_CLASSNOTREG},
    {"locator_is_not_a_local_server", &CLSID_WbemLocator, CLSCTX_LOCAL_SERVER, false, &IID_IWbemLocator,
     REGDB_E_CLASSNOTREG},
    {"interface_the_locator_lacks", &CLSID_WbemLocator, CLSCTX_INPROC_SERVER, false, &IID_IWbemServices, E_NOINTERFACE},
    {"aggregation", &CLSID_WbemLocator, CLSCTX_INPROC_SERVER, true, &IID_IWbemLocator, CLASS_E_NOAGGREGATION},
};

// googletest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes.
void PrintTo(const creation_case& row, std::ostream* out) { *out << row.name; }

using creation = com_table_test<creation_case>;

TEST_P(creation, gives_the_object_or_the_error_and_a_null_pointer) {
  const creation_case& row = GetParam();
  com_scope com;
  ref<IUnknown> outer_owner;
  IUnknown* outer = nullptr;
  if (row.aggregated) {
    // The outer object is a real locator, so the refusal expected below is due to the aggregation
    // itself and not to a bad outer pointer.
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, outer_owner.put_void()),
              S_OK);
    outer = outer_owner.get();
  }
  // The pointer starts out non-null, so the null check after a failure proves that the call
  // cleared it.
  void* object = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CoCreateInstance(*row.clsid, outer, row.context, *row.iid, &object), row.expected) << row.name;
  if (SUCCEEDED(row.expected)) {
    ASSERT_NE(object, nullptr);
    // The successful rows ask for IWbemLocator or IUnknown. The first derives from the second, so
    // this cast of the untyped pointer fits both.
    static_cast<IUnknown*>(object)->Release();
  } else {
    EXPECT_EQ(object, nullptr) << row.name;
  }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(classes, creation, testing::ValuesIn(creation_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(apartment, creation_needs_com_and_an_out_pointer) {
  void* object = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  // COM is brought up before the null out pointer is tried, so that E_POINTER is not hidden behind
  // CO_E_NOTINITIALIZED.
  com_scope com;
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, nullptr), E_POINTER);
}

TEST_F(apartment, references_are_counted_and_the_last_release_frees) {
  com_scope com;
  IWbemLocator* locator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  EXPECT_EQ(host::live_interfaces(), 1u);
  EXPECT_EQ(locator->AddRef(), 2u);
  void* again = reinterpret_cast<void*>(0xdeadbeef);
  // The count goes 1 at creation, 2 after AddRef and 3 here. The two failing QueryInterface calls
  // below add nothing, so the three releases give 2, 1 and 0.
  EXPECT_EQ(locator->QueryInterface(IID_IUnknown, &again), S_OK);
  // Both interfaces share one pointer, so the reference held by `again` can be given back through
  // `locator`.
  EXPECT_EQ(again, static_cast<void*>(locator));
  void* services = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(locator->QueryInterface(IID_IWbemServices, &services), E_NOINTERFACE);
  EXPECT_EQ(services, nullptr);
  EXPECT_EQ(locator->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(locator->Release(), 2u);
  EXPECT_EQ(locator->Release(), 1u);
  EXPECT_EQ(host::live_interfaces(), 1u) << "one object, however many references";
  EXPECT_EQ(locator->Release(), 0u);
  EXPECT_EQ(host::live_interfaces(), 0u);
}

TEST_F(apartment, a_release_after_uninitialize_is_counted) {
  // The counter is compared with its value at the start, so calls counted earlier in the process
  // do not disturb the test.
  std::size_t before = host::interface_calls_without_com();
  IWbemLocator* locator = nullptr;
  {
    com_scope com;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(&locator)),
              S_OK);
    // This pair runs while COM is up and must leave the counter alone. It also leaves the
    // creation's single reference in place for the release after the scope.
    locator->AddRef();
    locator->Release();
  }
  EXPECT_EQ(host::interface_calls_without_com(), before);
  // The thread's COM has ended with the scope above, so this last release is the one call that
  // gets counted.
  locator->Release();
  EXPECT_EQ(host::interface_calls_without_com(), before + 1);
}

TEST_F(apartment, proxy_blanket_is_for_the_service_proxies) {
  ref<IWbemLocator> locator;
  // This runs before com_scope, so a null proxy is refused with E_INVALIDARG even on a thread that
  // has not entered COM.
  EXPECT_EQ(CoSetProxyBlanket(nullptr, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
            E_INVALIDARG);
  com_scope com;
  // One instance without properties is enough, since the test queries the class but reads no value
  // from it.
  auto repository = scoped_repository::with_text(R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{}]}})");
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.put_void()),
            S_OK);
  bstr path(u"ROOT\\CIMV2");
  ref<IWbemServices> services;
  ASSERT_EQ(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put()), S_OK);
  auto blanket = [](IUnknown* proxy) {
    return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  };
  EXPECT_EQ(blanket(services.get()), S_OK);
  EXPECT_EQ(blanket(locator.get()), E_NOINTERFACE) << "the locator is an in-process object";
  bstr wql(u"WQL"), query(u"SELECT * FROM Win32_BaseBoard");
  ref<IEnumWbemClassObject> result;
  ASSERT_EQ(services->ExecQuery(wql.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                result.put()),
            S_OK);
  EXPECT_EQ(blanket(result.get()), S_OK);
}

// Each step's injected fault is returned once, with nothing done; the next
// call behaves normally.
struct fault_case {
  const char* name;
  host::com_step step;
};

// The rows follow the order in which `run` below makes the calls. A row whose step is never passed
// to `outcome` would meet no fault check.
const fault_case fault_cases[] = {
    {"co_initialize_ex", host::com_step::co_initialize_ex},
    {"co_initialize_security", host::com_step::co_initialize_security},
    {"co_create_instance", host::com_step::co_create_instance},
    {"connect_server", host::com_step::connect_server},
    {"co_set_proxy_blanket", host::com_step::co_set_proxy_blanket},
    {"exec_query", host::com_step::exec_query},
    {"enum_next", host::com_step::enum_next},
    {"get_property", host::com_step::get_property},
};

void PrintTo(const fault_case& row, std::ostream* out) { *out << row.name; }

using injected_fault = com_table_test<fault_case>;

TEST_P(injected_fault, fails_the_step_once_and_leaves_nothing_behind) {
  const fault_case& row = GetParam();
  // The top bit marks this as a failure, and it differs from the S_OK that the steps normally
  // give, so it can be told apart from an ordinary result.
  const HRESULT injected = static_cast<HRESULT>(0x80041234u);
  auto repository = scoped_repository::with_text(R"({"ROOT\\CIMV2": {"Win32_BaseBoard": [{"Product": "B1"}]}})");
  // Runs the query's steps up to and including `step` twice: the first run
  // must meet the fault at `step`, the second must pass it.
  auto run = [&](bool expect_fault) {
    // Returns false at the step under test in both runs, which ends the run there, and otherwise
    // says whether to go on. For connect_server, the three steps before it must give S_OK twice,
    // while the fourth gives the injected code in the first run and S_OK in the second.
    auto outcome = [&](host::com_step step, HRESULT hr, HRESULT normal) {
      if (step == row.step) {
        EXPECT_EQ(hr, expect_fault ? injected : normal) << row.name;
        return false;
      }
      EXPECT_EQ(hr, normal) << row.name;
      return SUCCEEDED(hr);
    };
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!outcome(host::com_step::co_initialize_ex, init, S_OK)) {
      // In the second run this step succeeds and still ends the run, so it must be balanced by
      // hand: the guard below does not exist yet.
      if (SUCCEEDED(init)) CoUninitialize();
      return;
    }
    // Declared before the interface holders, so it is destroyed after them and their references
    // are released while COM is still up.
    struct uninit {
      ~uninit() { CoUninitialize(); }
    } balance;
    HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 0, 3, nullptr, 0, nullptr);
    // Security can be set once per process, and an earlier run or row may have done it. That
    // answer therefore counts as the normal one; an injected code is not changed.
    if (security == RPC_E_TOO_LATE) security = S_OK;
    if (!outcome(host::com_step::co_initialize_security, security, S_OK)) return;
    ref<IWbemLocator> locator;
    void* raw = reinterpret_cast<void*>(0xdeadbeef);
    HRESULT created = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &raw);
    // The holder takes over the reference, while `raw` keeps the plain result so that the check
    // below can see whether a failed creation nulled it.
    if (SUCCEEDED(created)) *locator.put() = static_cast<IWbemLocator*>(raw);
    if (!outcome(host::com_step::co_create_instance, created, S_OK)) {
      // One comparison serves both runs: the pointer must be null with the fault and non-null
      // without it.
      EXPECT_EQ(raw == nullptr, expect_fault);
      return;
    }
    bstr path(u"ROOT\\CIMV2");
    ref<IWbemServices> services;
    if (!outcome(host::com_step::connect_server,
                 locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put()),
                 S_OK)) {
      EXPECT_EQ(services.get() == nullptr, expect_fault);
      return;
    }
    if (!outcome(host::com_step::co_set_proxy_blanket,
                 CoSetProxyBlanket(services.get(), 10, 0, nullptr, 3, 3, nullptr, 0), S_OK))
      return;
    bstr wql(u"WQL"), query(u"SELECT * FROM Win32_BaseBoard");
    ref<IEnumWbemClassObject> result;
    if (!outcome(host::com_step::exec_query, services->ExecQuery(wql.get(), query.get(), 48, nullptr, result.put()),
                 S_OK)) {
      EXPECT_EQ(result.get() == nullptr, expect_fault);
      return;
    }
    ref<IWbemClassObject> instance;
    // Starts at a value that neither run expects, so a failing Next must write the 0 itself.
    ULONG returned = 77;
    HRESULT next = result->Next(WBEM_INFINITE, 1, instance.put(), &returned);
    if (!outcome(host::com_step::enum_next, next, S_OK)) {
      EXPECT_EQ(returned, expect_fault ? 0u : 1u);
      return;
    }
    variant value;
    HRESULT got = instance->Get(u"Product", 0, &value.value, nullptr, nullptr);
    outcome(host::com_step::get_property, got, S_OK);
    // A failed Get must leave the variant empty. The normal one gives a string, because Product is
    // a JSON string in the repository above.
    EXPECT_EQ(value.value.vt, expect_fault ? VT_EMPTY : VT_BSTR) << row.name;
  };
  // Armed once for both runs: the first has to use it up, or the second would fail at the same
  // step.
  host::fail_com_step(row.step, injected);
  run(true);
  run(false);
}

INSTANTIATE_TEST_SUITE_P(steps, injected_fault, testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
