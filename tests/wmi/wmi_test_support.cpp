/*
 * Runs GetWmiValue for the tests and gathers what it appended and printed. A test that needs a
 * certain COM apartment calls run_wmi_query inside on_new_thread, which joins the worker before
 * returning, so results the body stored in the caller's variables can then be read.
 */
#include "wmi/wmi_test_support.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/com_initialization.h"
#include "common/platform.h"
#include "modelinfo.h"
#include "support/stdout_capture.h"

namespace modelinfo::test {

wmi_outcome run_wmi_query(const wmi_call& call, std::vector<std::string> entries) {
  wmi_outcome outcome;
  outcome.entries = std::move(entries);
  outcome.output = capture_stdout(
      [&] { GetWmiValue(call.namespace_path, call.class_name, call.property_name, call.is_array, &outcome.entries); });
  return outcome;
}

std::string failure_line(const std::string& message, const char* hresult_digits) {
  return message + hresult_digits + line_end;
}

void on_new_thread(bool single_threaded, const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      // Declared outside the if so that the apartment lasts until body has returned.
      std::optional<com_initialization> apartment;
      if (single_threaded) {
        apartment.emplace(COINIT_APARTMENTTHREADED);
        if (apartment->result() != S_OK)
          throw std::runtime_error("the thread did not join a single-threaded apartment");
      }
      body();
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is carried over and
      // rethrown after the join.
      failure = std::current_exception();
    }
  });
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace modelinfo::test
