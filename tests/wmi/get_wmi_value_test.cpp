// GetWmiValue against a real WMI: Wine's on the Windows build, and on the host
// a repository holding what Wine's WMI answers for the classes used here. What
// each call appends, what it prints, and that it leaves the thread's COM as it
// found it.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <locale>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/com_initialization.h"
#include "common/platform.h"
#include "modelinfo.h"
#include "support/host_layer.h"
#include "support/stdout_capture.h"
#include "support/wmi_repository.h"
#include "wmi/wmi_test_support.h"

namespace {

using modelinfo::test::capture_stdout;
using modelinfo::test::failure_line;
using modelinfo::test::on_new_thread;
using modelinfo::test::run_wmi_query;
using modelinfo::test::wmi_call;
using modelinfo::test::wmi_outcome;
using strings = std::vector<std::string>;

constexpr const char* cimv2 = "ROOT\\CIMV2";
constexpr const char* query_failed = "Query for operating system name failed. Error code = 0x";

// What Wine 8's WMI holds for these classes: a computer whose Model is "Wine"
// and whose NumberOfProcessors is a number, a board without ConfigOptions.
nlohmann::json wine_like_repository() {
  return {{cimv2,
           {{"Win32_ComputerSystem",
             {{{"Manufacturer", "The Wine Project"}, {"Model", "Wine"}, {"NumberOfProcessors", 4}}}},
            {"Win32_BaseBoard", {{{"Manufacturer", "The Wine Project"}, {"Product", "Base Board"}}}}}}};
}

// Under Wine no repository is named, so the test WMI provider hands every
// request to Wine's own WMI.
class wmi_query : public testing::Test {
 protected:
  void SetUp() override {
    if (modelinfo::test::host_layer) repository_.emplace(wine_like_repository());
  }
  std::optional<modelinfo::test::wmi_repository> repository_;
};

struct answer_case {
  const char* name;
  wmi_call call;
  strings appended;
};

const answer_case answer_cases[] = {
    {"model_is_one_string", {cimv2, "Win32_ComputerSystem", "Model", false}, {"Wine"}},
    {"board_product", {cimv2, "Win32_BaseBoard", "Product", false}, {"Base Board"}},
    {"string_read_in_array_mode_adds_nothing", {cimv2, "Win32_ComputerSystem", "Model", true}, {}},
    {"property_the_class_lacks_adds_nothing", {cimv2, "Win32_BaseBoard", "ConfigOptions", false}, {}},
    {"array_property_the_class_lacks_adds_nothing", {cimv2, "Win32_BaseBoard", "ConfigOptions", true}, {}},
    {"number_adds_nothing", {cimv2, "Win32_ComputerSystem", "NumberOfProcessors", false}, {}},
    {"number_read_in_array_mode_adds_nothing", {cimv2, "Win32_ComputerSystem", "NumberOfProcessors", true}, {}},
    // The query of a class that does not exist starts, and Next ends it.
    {"unknown_class_adds_nothing", {cimv2, "NoSuchClass", "Name", false}, {}},
};

void PrintTo(const answer_case& row, std::ostream* out) { *out << row.name; }

class wmi_query_answers : public wmi_query, public testing::WithParamInterface<answer_case> {};

TEST_P(wmi_query_answers, appends_after_the_entries_the_list_held_and_prints_nothing) {
  const answer_case& row = GetParam();
  wmi_outcome outcome = run_wmi_query(row.call, {"earlier", ""});
  strings expected = {"earlier", ""};
  expected.insert(expected.end(), row.appended.begin(), row.appended.end());
  EXPECT_EQ(outcome.entries, expected) << row.name;
  EXPECT_EQ(outcome.output, "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(properties, wmi_query_answers, testing::ValuesIn(answer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(wmi_query, namespace_that_does_not_exist_prints_the_connect_line) {
  wmi_outcome outcome = run_wmi_query({"ROOT\\NO_SUCH_NAMESPACE", "Win32_ComputerSystem", "Model", false}, {"kept"});
  EXPECT_EQ(outcome.output, failure_line("Could not connect. Error code = 0x", "8004100e"));
  EXPECT_EQ(outcome.entries, strings{"kept"});
}

TEST_F(wmi_query, thread_in_a_single_threaded_apartment_prints_the_com_line_and_appends_nothing) {
  wmi_outcome outcome;
  on_new_thread(true, [&] { outcome = run_wmi_query({cimv2, "Win32_ComputerSystem", "Model", false}, {"kept"}); });
  EXPECT_EQ(outcome.output, failure_line("Failed to initialize COM library. Error code = 0x", "80010106"));
  EXPECT_EQ(outcome.entries, strings{"kept"});
}

// Security is set once per process; every later call goes on without a line.
TEST_F(wmi_query, second_call_runs_as_the_first_without_a_security_line) {
  for (int call = 1; call <= 2; ++call) {
    wmi_outcome outcome = run_wmi_query({cimv2, "Win32_ComputerSystem", "Model", false});
    EXPECT_EQ(outcome.entries, strings{"Wine"}) << "call " << call;
    EXPECT_EQ(outcome.output, "") << "call " << call;
  }
}

// Served from a repository on both builds (through the test WMI provider under
// Wine): Wine 8's own WMI faults inside wbemprox now and then (2 runs in 40)
// when several threads make their first queries at once, and what is tested
// here is the library's calls, not that.
TEST_F(wmi_query, calls_on_several_threads_at_once_each_fill_their_own_list) {
  if (!repository_) repository_.emplace(wine_like_repository());
  constexpr int thread_count = 4;
  std::vector<strings> lists(thread_count);
  std::string output = capture_stdout([&] {
    std::vector<std::thread> threads;
    for (strings& list : lists)
      threads.emplace_back([&list] { GetWmiValue(cimv2, "Win32_ComputerSystem", "Model", false, &list); });
    for (std::thread& each : threads) each.join();
  });
  for (const strings& list : lists) EXPECT_EQ(list, strings{"Wine"});
  EXPECT_EQ(output, "");
}

// Whatever the call's outcome, COM is undone on the thread: it can then join a
// single-threaded apartment, which a leftover multithreaded one would refuse.
struct outcome_case {
  const char* name;
  wmi_call call;
};

const outcome_case outcome_cases[] = {
    {"answered", {cimv2, "Win32_ComputerSystem", "Model", false}},
    {"property_missing", {cimv2, "Win32_BaseBoard", "ConfigOptions", true}},
    {"connect_failed", {"ROOT\\NO_SUCH_NAMESPACE", "Win32_ComputerSystem", "Model", false}},
    {"class_name_refused", {cimv2, "Win32 ComputerSystem", "Model", false}},
};

void PrintTo(const outcome_case& row, std::ostream* out) { *out << row.name; }

class wmi_query_undoes_com : public wmi_query, public testing::WithParamInterface<outcome_case> {};

TEST_P(wmi_query_undoes_com, thread_can_join_a_single_threaded_apartment_afterwards) {
  const outcome_case& row = GetParam();
  HRESULT afterwards = E_FAIL;
  on_new_thread(false, [&] {
    run_wmi_query(row.call);
    modelinfo::com_initialization apartment(COINIT_APARTMENTTHREADED);
    afterwards = apartment.result();
  });
  EXPECT_EQ(afterwards, S_OK) << row.name;
}

INSTANTIATE_TEST_SUITE_P(outcomes, wmi_query_undoes_com, testing::ValuesIn(outcome_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A class name goes into the query text, so anything but a plain identifier
// that fits is refused before COM is touched. Run on a thread in a
// single-threaded apartment, a call that reached COM would print the COM line.
struct class_name_case {
  const char* name;
  std::string class_name;
  bool is_null;
};

const class_name_case refused_class_names[] = {
    {"null", "", true},
    {"empty", "", false},
    {"leading_digit", "32_ComputerSystem", false},
    {"space", "Win32 ComputerSystem", false},
    {"where_clause", "Win32_ComputerSystem WHERE Model='Wine'", false},
    {"hyphen", "Win32-ComputerSystem", false},
    {"dot", "Win32.ComputerSystem", false},
    {"semicolon", "Win32_ComputerSystem;", false},
    {"quote", "Win32_ComputerSystem'", false},
    {"non_ascii_letter", "Win32_Caf\xC3\xA9", false},
    {"one_character_too_long", "A" + std::string(113, 'x'), false},
    {"far_too_long", std::string(4096, 'A'), false},
};

void PrintTo(const class_name_case& row, std::ostream* out) { *out << row.name; }

class wmi_query_refuses_class_name : public wmi_query, public testing::WithParamInterface<class_name_case> {};

TEST_P(wmi_query_refuses_class_name, with_the_query_line_before_touching_com) {
  const class_name_case& row = GetParam();
  wmi_outcome outcome;
  on_new_thread(true, [&] {
    outcome = run_wmi_query({cimv2, row.is_null ? nullptr : row.class_name.c_str(), "Model", false}, {"kept"});
  });
  EXPECT_EQ(outcome.output, failure_line(query_failed, "80041017")) << row.name;
  EXPECT_EQ(outcome.entries, strings{"kept"}) << row.name;
}

INSTANTIATE_TEST_SUITE_P(names, wmi_query_refuses_class_name, testing::ValuesIn(refused_class_names),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(wmi_query, class_name_of_113_characters_is_not_refused) {
  const std::string longest = "A" + std::string(112, '_');
  wmi_outcome outcome;
  on_new_thread(true, [&] { outcome = run_wmi_query({cimv2, longest.c_str(), "Model", false}); });
  // Past the check, the call reaches COM, which this thread's apartment refuses.
  EXPECT_EQ(outcome.output, failure_line("Failed to initialize COM library. Error code = 0x", "80010106"));
}

// A caller's numeric punctuation that would group the digits if they were
// formatted through the stream.
struct grouping_punctuation : std::numpunct<char> {
  char do_thousands_sep() const override { return '\''; }
  std::string do_grouping() const override { return "\3"; }
};

// Restores std::cout's whole formatting state, whatever a test left.
class saved_stream_state {
 public:
  saved_stream_state() : saved_(nullptr) { saved_.copyfmt(std::cout); }
  ~saved_stream_state() { std::cout.copyfmt(saved_); }

 private:
  std::ios saved_;
};

TEST_F(wmi_query, diagnostic_line_ignores_and_keeps_the_callers_stream_state) {
  saved_stream_state restore;
  std::locale grouping(std::locale::classic(), new grouping_punctuation);
  std::cout.imbue(grouping);
  std::cout << std::oct << std::uppercase << std::showbase << std::left << std::setfill('*') << std::setw(70);
  const std::ios_base::fmtflags flags = std::cout.flags();
  std::string output;
  std::ios_base::fmtflags flags_after{};
  char fill_after = ' ';
  std::streamsize width_after = 0;
  std::locale locale_after;
  output = capture_stdout([&] {
    // The refused class name fails before COM is touched, on both builds.
    strings entries;
    GetWmiValue(cimv2, "Win32 ComputerSystem", "Model", false, &entries);
    flags_after = std::cout.flags();
    fill_after = std::cout.fill();
    width_after = std::cout.width();
    locale_after = std::cout.getloc();
  });
  EXPECT_EQ(output, failure_line(query_failed, "80041017"));
  EXPECT_EQ(flags_after, flags);
  EXPECT_EQ(fill_after, '*');
  EXPECT_EQ(width_after, 70);
  EXPECT_TRUE(locale_after == grouping);
}

// Lines of calls on several threads at once never mix: each arrives whole.
TEST_F(wmi_query, diagnostic_lines_of_concurrent_calls_arrive_whole) {
  constexpr int thread_count = 8;
  constexpr int calls_per_thread = 250;
  std::string output = capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
      threads.emplace_back([] {
        strings entries;
        for (int call = 0; call < calls_per_thread; ++call)
          GetWmiValue(cimv2, "Win32 ComputerSystem", "Model", false, &entries);
      });
    for (std::thread& each : threads) each.join();
  });
  const std::string line = failure_line(query_failed, "80041017");
  std::string expected;
  for (int i = 0; i < thread_count * calls_per_thread; ++i) expected += line;
  EXPECT_EQ(output, expected);
}

}  // namespace
