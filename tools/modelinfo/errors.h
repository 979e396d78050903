// How the tool reports an exception that leaves an export: its kind and id on
// standard error, exit code 2.
#pragma once

#include <iostream>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "com_errors.h"

namespace modelinfo::tool {

template <class Body>
int report_exceptions(Body&& body) {
  try {
    return body();
  } catch (const nlohmann::detail::parse_error& error) {
    std::cerr << "modelinfo: json parse_error " << error.id << ": " << error.what() << "\n";
  } catch (const nlohmann::detail::type_error& error) {
    std::cerr << "modelinfo: json type_error " << error.id << ": " << error.what() << "\n";
  } catch (const nlohmann::detail::out_of_range& error) {
    std::cerr << "modelinfo: json out_of_range " << error.id << ": " << error.what() << "\n";
  } catch (const nlohmann::detail::exception& error) {
    std::cerr << "modelinfo: json exception " << error.id << ": " << error.what() << "\n";
  } catch (const _com_error& error) {
    std::cerr << "modelinfo: _com_error 0x" << hresult_digits(error.Error()) << "\n";
  } catch (const CAtlException& error) {
    std::cerr << "modelinfo: CAtlException 0x" << hresult_digits(error.m_hr) << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "modelinfo: out of memory (std::bad_alloc)\n";
  } catch (const std::exception& error) {
    std::cerr << "modelinfo: " << error.what() << "\n";
  }
  return 2;
}

}  // namespace modelinfo::tool
