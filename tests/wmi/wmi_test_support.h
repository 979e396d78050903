// Shared by the GetWmiValue tests: one call with its output captured, and a
// thread of its own in a chosen COM apartment.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace modelinfo::test {

struct wmi_call {
  const char* namespace_path;
  const char* class_name;
  const char* property_name;
  bool is_array;
};

struct wmi_outcome {
  std::vector<std::string> entries;
  std::string output;  // what the call wrote to standard output
};

// Calls GetWmiValue on this thread with a list that already holds `entries`.
wmi_outcome run_wmi_query(const wmi_call& call, std::vector<std::string> entries = {});

// The line GetWmiValue writes for a failed step, as it reaches standard output.
std::string failure_line(const std::string& message, const char* hresult_digits);

// Runs `body` on a new thread, which first joins a single-threaded apartment
// when `single_threaded` is set; exceptions are passed back.
void on_new_thread(bool single_threaded, const std::function<void()>& body);

}  // namespace modelinfo::test
