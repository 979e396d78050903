// GetWmiValue over a repository of its own for each case, on both builds: on
// the host through the host layer's WMI, under Wine through the test WMI
// provider and Wine's own COM and OLE Automation. A fault injected at each COM
// step (under Wine, from CoCreateInstance on) and, on the host, at each
// allocation; every live object given back after every call, whatever its
// outcome (on the host BSTRs, SAFEARRAYs, interfaces and COM initialisations,
// under Wine the provider's interfaces).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <hostwin/test_controls.h>

#include "common/platform.h"
#include "modelinfo.h"
#include "modelinfo_errors.h"
#include "support/host_layer.h"
#include "support/wmi_repository.h"
#include "wmi/wmi_test_support.h"

namespace {

namespace host = hostwin::test;
using nlohmann::json;
using modelinfo::test::failure_line;
using modelinfo::test::run_wmi_query;
using modelinfo::test::wmi_call;
using modelinfo::test::wmi_outcome;
using strings = std::vector<std::string>;

constexpr const char* test_namespace = "ROOT\\TEST";
constexpr const char* test_class = "Test_Class";

json repository_of(const json& instances, const std::string& class_name = test_class) {
  return {{test_namespace, {{class_name, instances}}}};
}

class wmi_host : public testing::Test {
 protected:
  void SetUp() override { use(repository_of(json::array({{{"Value", "A"}}, {{"Value", "B"}}}))); }
  void TearDown() override { host::clear_com_faults(); }

  void use(const json& content) {
    repository_.reset();
    repository_.emplace(content);
  }
  void use_path(const std::string& path) {
    repository_.reset();
    repository_.emplace(modelinfo::test::wmi_repository::existing_path{path});
  }

  static void expect_everything_given_back(const std::string& context) {
    EXPECT_EQ(host::live_interfaces(), 0u) << context;
    if (!modelinfo::test::host_layer) return;
    EXPECT_EQ(host::live_bstrs(), 0u) << context;
    EXPECT_EQ(host::live_safearrays(), 0u) << context;
    EXPECT_EQ(host::com_init_depth(), 0u) << context;
  }

 private:
  std::optional<modelinfo::test::wmi_repository> repository_;
};

// What one instance list gives for property "Value" of the test class.
struct value_case {
  const char* name;
  json instances;
  bool is_array;
  strings appended;
  std::optional<strings> appended_in_windows_1252 = std::nullopt;  // where the system ANSI code page is 1252 instead
};

// The system ANSI code page: UTF-8 on the host; under Wine it follows the
// prefix's locale (Windows-1252 here).
bool ansi_code_page_is_1252() {
#if defined(_WIN32)
  return GetACP() == 1252;
#else
  return false;
#endif
}

const value_case value_cases[] = {
    {"scalar_over_two_instances_in_delivery_order",
     json::array({{{"Value", "A"}}, {{"Value", "B"}}}),
     false,
     {"A", "B"}},
    {"array_with_lower_bound_zero_in_index_order", json::array({{{"Value", {"x", "y", "z"}}}}), true, {"x", "y", "z"}},
    {"array_with_lower_bound_three",
     json::array({{{"Value", {{"lbound", 3}, {"values", {"x", "y", "z"}}}}}}),
     true,
     {"x", "y", "z"}},
    {"arrays_of_two_instances_one_after_the_other",
     json::array({{{"Value", {"a", "b"}}}, {{"Value", {"c"}}}}),
     true,
     {"a", "b", "c"}},
    {"empty_array_adds_nothing_and_the_walk_goes_on",
     json::array({{{"Value", json::array()}}, {{"Value", {"after"}}}}),
     true,
     {"after"}},
    {"empty_array_with_lower_bound_three",
     json::array({{{"Value", {{"lbound", 3}, {"values", json::array()}}}}}),
     true,
     {}},
    {"null_element_is_an_empty_entry", json::array({{{"Value", {"a", nullptr, "b"}}}}), true, {"a", "", "b"}},
    {"empty_string_is_an_empty_entry", json::array({{{"Value", ""}}}), false, {""}},
    {"nul_inside_a_value_ends_the_entry", json::array({{{"Value", std::string("ab\0cd", 5)}}}), false, {"ab"}},
    {"nul_inside_an_element_ends_the_entry",
     json::array({{{"Value", {std::string("ab\0cd", 5), "e"}}}}),
     true,
     {"ab", "e"}},
    // The host's ANSI code page is UTF-8: more bytes than characters.
    {"every_byte_of_the_ansi_form",
     json::array({{{"Value", "Caf\xC3\xA9 \xE2\x82\xAC"}}}),
     false,
     {"Caf\xC3\xA9 \xE2\x82\xAC"},
     strings{"Caf\xE9 \x80"}},
    {"null_value_adds_nothing", json::array({{{"Value", nullptr}}, {{"Value", "after"}}}), false, {"after"}},
    {"null_value_in_array_mode_adds_nothing",
     json::array({{{"Value", nullptr}}, {{"Value", {"after"}}}}),
     true,
     {"after"}},
    {"integer_adds_nothing", json::array({{{"Value", 7}}}), false, {}},
    {"boolean_adds_nothing", json::array({{{"Value", true}}}), false, {}},
    {"number_in_array_mode_adds_nothing", json::array({{{"Value", 7}}}), true, {}},
    {"missing_property_adds_nothing", json::array({{{"Other", "x"}}, {{"Value", "after"}}}), false, {"after"}},
    {"array_read_as_a_scalar_adds_nothing", json::array({{{"Value", {"x"}}}}), false, {}},
    {"string_read_as_an_array_adds_nothing", json::array({{{"Value", "x"}}}), true, {}},
    {"class_without_instances_adds_nothing", json::array(), false, {}},
};

void PrintTo(const value_case& row, std::ostream* out) { *out << row.name; }

class wmi_host_values : public wmi_host, public testing::WithParamInterface<value_case> {};

TEST_P(wmi_host_values, appends_what_the_instances_hold_and_gives_everything_back) {
  const value_case& row = GetParam();
  use(repository_of(row.instances));
  wmi_outcome outcome = run_wmi_query({test_namespace, test_class, "Value", row.is_array}, {"earlier"});
  strings expected = {"earlier"};
  const strings& appended = ansi_code_page_is_1252() && row.appended_in_windows_1252 ? *row.appended_in_windows_1252
                                                                                     : row.appended;
  expected.insert(expected.end(), appended.begin(), appended.end());
  EXPECT_EQ(outcome.entries, expected) << row.name;
  EXPECT_EQ(outcome.output, "") << row.name;
  expect_everything_given_back(row.name);
}

INSTANTIATE_TEST_SUITE_P(values, wmi_host_values, testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each failing step: its line (or none, for the steps whose result is not a
// failure of the call), what the list then holds, and nothing left behind.
struct step_case {
  const char* name;
  host::com_step step;
  std::uint32_t hr;
  const char* line;  // the message before the digits; null: no line
  strings appended;
};

const step_case step_cases[] = {
    {"co_initialize_ex",
     host::com_step::co_initialize_ex,
     0x80004005,
     "Failed to initialize COM library. Error code = 0x",
     {}},
    {"co_initialize_security",
     host::com_step::co_initialize_security,
     0x80070005,
     "Failed to initialize security. Error code = 0x",
     {}},
    {"co_initialize_security_too_late_goes_on",
     host::com_step::co_initialize_security,
     0x80010119,
     nullptr,
     {"A", "B"}},
    {"co_create_instance",
     host::com_step::co_create_instance,
     0x800401f0,
     "Failed to create IWbemLocator object. Err code = 0x",
     {}},
    {"connect_server", host::com_step::connect_server, 0x8004100e, "Could not connect. Error code = 0x", {}},
    {"co_set_proxy_blanket",
     host::com_step::co_set_proxy_blanket,
     0x80070005,
     "Could not set proxy blanket. Error code = 0x",
     {}},
    {"exec_query",
     host::com_step::exec_query,
     0x80041017,
     "Query for operating system name failed. Error code = 0x",
     {}},
    {"enum_next_ends_the_walk_without_a_line", host::com_step::enum_next, 0x8004100a, nullptr, {}},
    {"get_property_of_one_instance_adds_nothing_for_it", host::com_step::get_property, 0x80041002, nullptr, {"B"}},
};

void PrintTo(const step_case& row, std::ostream* out) { *out << row.name; }

std::string hex_digits(std::uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
  return digits;
}

class wmi_host_failing_step : public wmi_host, public testing::WithParamInterface<step_case> {};

TEST_P(wmi_host_failing_step, prints_its_line_and_gives_everything_back) {
  const step_case& row = GetParam();
  MODELINFO_REQUIRE_COM_FAULT(row.step);
  host::fail_com_step(row.step, static_cast<std::int32_t>(row.hr));
  wmi_outcome outcome = run_wmi_query({test_namespace, test_class, "Value", false}, {"kept"});
  EXPECT_EQ(outcome.output, row.line ? failure_line(row.line, hex_digits(row.hr).c_str()) : "") << row.name;
  strings expected = {"kept"};
  expected.insert(expected.end(), row.appended.begin(), row.appended.end());
  EXPECT_EQ(outcome.entries, expected) << row.name;
  expect_everything_given_back(row.name);
}

INSTANTIATE_TEST_SUITE_P(steps, wmi_host_failing_step, testing::ValuesIn(step_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device named as the repository is refused at once, never read: there is
// no namespace to connect to.
TEST_F(wmi_host, device_named_as_the_repository_holds_no_namespace) {
#if defined(_WIN32)
  const char* device = "NUL";
#else
  const char* device = "/dev/zero";
#endif
  use_path(device);
  wmi_outcome outcome = run_wmi_query({test_namespace, test_class, "Value", false}, {"kept"});
  EXPECT_EQ(outcome.output, failure_line("Could not connect. Error code = 0x", "8004100e"));
  EXPECT_EQ(outcome.entries, strings{"kept"});
  expect_everything_given_back(device);
}

// A query that returns at once learns of an unknown class through Next,
// which ends the walk: no line, nothing appended.
TEST_F(wmi_host, unknown_class_appends_nothing_and_prints_no_line) {
  wmi_outcome outcome = run_wmi_query({test_namespace, "No_Such_Class", "Value", false}, {"kept"});
  EXPECT_EQ(outcome.entries, strings{"kept"});
  EXPECT_EQ(outcome.output, "");
  expect_everything_given_back("unknown class");
}

TEST_F(wmi_host, class_name_of_113_characters_is_queried_whole) {
  const std::string longest = "T" + std::string(112, '_');
  use(repository_of(json::array({{{"Value", "found"}}}), longest));
  wmi_outcome outcome = run_wmi_query({test_namespace, longest.c_str(), "Value", false});
  EXPECT_EQ(outcome.entries, strings{"found"});
  EXPECT_EQ(outcome.output, "");
  expect_everything_given_back("113 characters");
}

TEST_F(wmi_host, null_namespace_reaches_connect_server_as_a_null_string) {
  wmi_outcome outcome = run_wmi_query({nullptr, test_class, "Value", false});
  EXPECT_EQ(outcome.output.rfind("Could not connect. Error code = 0x", 0), 0u) << outcome.output;
  EXPECT_EQ(outcome.entries, strings{});
  expect_everything_given_back("null namespace");
}

TEST_F(wmi_host, null_property_name_reaches_get_as_a_null_string_and_adds_nothing) {
  wmi_outcome outcome = run_wmi_query({test_namespace, test_class, nullptr, false});
  EXPECT_EQ(outcome.entries, strings{});
  EXPECT_EQ(outcome.output, "");
  expect_everything_given_back("null property");
}

// One BSTR allocation after another fails, until the call gets through. Each
// failure either raises the exception of its conversion (after which the
// entries appended so far stay) or, for a string element whose copy cannot be
// made, leaves that element out; nothing is ever left behind.
struct sweep_case {
  const char* name;
  json instances;
  bool is_array;
  strings full;
};

const sweep_case sweep_cases[] = {
    {"scalar", json::array({{{"Value", "A"}}, {{"Value", "B"}}}), false, {"A", "B"}},
    {"array", json::array({{{"Value", {"x", nullptr, "z"}}}, {{"Value", {"w"}}}}), true, {"x", "", "z", "w"}},
};

void PrintTo(const sweep_case& row, std::ostream* out) { *out << row.name; }

class wmi_host_bstr_exhaustion : public wmi_host, public testing::WithParamInterface<sweep_case> {};

bool is_prefix(const strings& part, const strings& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST_P(wmi_host_bstr_exhaustion, raises_the_conversion_exception_or_leaves_the_element_out) {
  const sweep_case& row = GetParam();
  MODELINFO_REQUIRE_HOST_LAYER("failing a BSTR allocation inside OLE Automation");
  use(repository_of(row.instances));
  int com_errors = 0;
  int atl_exceptions = 0;
  bool got_through = false;
  for (std::size_t count = 0; count < 200 && !got_through; ++count) {
    const std::string context = std::string(row.name) + ", allocation " + std::to_string(count);
    host::fail_allocation_after(host::allocation::bstr, count);
    strings entries;
    std::optional<std::int32_t> raised;
    try {
      GetWmiValue(test_namespace, test_class, "Value", row.is_array, &entries);
      got_through = entries == row.full;
    } catch (const _com_error& error) {
      ++com_errors;
      raised = error.Error();
    } catch (const CAtlException& error) {
      ++atl_exceptions;
      raised = error.m_hr;
      EXPECT_EQ(static_cast<std::int32_t>(error), error.m_hr) << context;
    }
    host::clear_com_faults();
    // Entries appended before an exception stay; an element left out shortens the list.
    if (raised) {
      EXPECT_EQ(static_cast<std::uint32_t>(*raised), 0x8007000Eu) << context;
      EXPECT_TRUE(is_prefix(entries, row.full)) << context;
    } else if (!got_through) {
      EXPECT_LT(entries.size(), row.full.size()) << context;
    }
    expect_everything_given_back(context);
  }
  EXPECT_TRUE(got_through) << row.name;
  EXPECT_GT(com_errors, 0) << row.name << ": no _com_error raised";
  EXPECT_GT(atl_exceptions, 0) << row.name << ": no CAtlException raised";
}

INSTANTIATE_TEST_SUITE_P(modes, wmi_host_bstr_exhaustion, testing::ValuesIn(sweep_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
