// How the tool reports a failure: a line on standard error (an exception's
// kind and id in it), exit code 1, and under --json one object on standard
// output, {"error": {kind, id, byte, file, message}}, so that a script that
// parses the output learns of the failure too.
#pragma once

#include <cstddef>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "tool.h"

namespace modelinfo::tool {

// A failure the tool finds itself, with the kind --json names it by
// ("cannot-open", "not-a-board") and the file it is about, when one.
class tool_error : public std::runtime_error {
 public:
  tool_error(std::string kind, const std::string& message, std::string file = "")
      : std::runtime_error(message), kind_(std::move(kind)), file_(std::move(file)) {}
  const std::string& kind() const { return kind_; }
  const std::string& file() const { return file_; }

 private:
  std::string kind_;
  std::string file_;
};

// The kind, id and text of the exception being handled; call inside a catch.
std::string current_exception_text();

// The JSON library's type error id of the exception being handled, or 0.
int current_type_error_id();

struct failure {
  std::string kind;                 // an exception's kind ("parse_error", "_com_error", ...) or the tool's
  std::optional<long long> id;      // the exception's id, HRESULT or system error code
  std::optional<std::size_t> byte;  // where in the file, for a parse error
  std::string file;                 // the file or store concerned; empty when none
  std::string message;              // the line standard error shows
};

// The exception being handled as a failure; a parse error of `file` names
// the place in it (FILE:LINE:COLUMN) before the library's text.
failure current_failure(const std::string& file = "");

// "the file is empty: " when FILE holds nothing the library reads (a parse
// error at 1:1 says no more), else nothing.
std::string empty_file_note(const std::string& file);

// A usage error of COMMAND found by the command itself: MESSAGE on standard
// error, kept for the error object that --json then prints. Returns
// exit_usage.
int usage_error(const std::string& command, const std::string& message);
// The message of the last usage_error, if any.
const std::optional<std::string>& last_usage_error();

// {"error": {...}} on one line.
std::string failure_json(const failure& what);

// The message on standard error after "modelinfo[ COMMAND]: ", and with
// `json_output` the object on standard output. Returns exit_failed.
int report_failure(const failure& what, bool json_output, const std::string& command = "");

template <class Body>
int report_exceptions(Body&& body) {
  try {
    return body();
  } catch (...) {
    std::cerr << "modelinfo: " << current_exception_text() << "\n";
  }
  return exit_failed;
}

// The same, for a command with --json, whose failures also go to standard
// output as one object; a parse error names its place in `file`.
template <class Body>
int report_exceptions(bool json_output, const std::string& file, Body&& body) {
  try {
    return body();
  } catch (...) {
    return report_failure(current_failure(file), json_output);
  }
}

}  // namespace modelinfo::tool
