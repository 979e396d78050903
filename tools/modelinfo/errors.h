// How the tool reports an exception that leaves an export: its kind and id
// on standard error, exit code 1.
#pragma once

#include <iostream>
#include <string>

#include "tool.h"

namespace modelinfo::tool {

// The kind, id and text of the exception being handled; call inside a catch.
std::string current_exception_text();

// The JSON library's type error id of the exception being handled, or 0.
int current_type_error_id();

template <class Body>
int report_exceptions(Body&& body) {
  try {
    return body();
  } catch (...) {
    std::cerr << "modelinfo: " << current_exception_text() << "\n";
  }
  return exit_failed;
}

}  // namespace modelinfo::tool
