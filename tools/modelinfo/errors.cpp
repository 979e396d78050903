#include "errors.h"

#include <new>

#include <nlohmann/json.hpp>

#include "com_errors.h"

namespace modelinfo::tool {

std::string current_exception_text() {
  try {
    throw;
  } catch (const nlohmann::detail::parse_error& error) {
    return "json parse_error " + std::to_string(error.id) + ": " + error.what();
  } catch (const nlohmann::detail::type_error& error) {
    return "json type_error " + std::to_string(error.id) + ": " + error.what();
  } catch (const nlohmann::detail::out_of_range& error) {
    return "json out_of_range " + std::to_string(error.id) + ": " + error.what();
  } catch (const nlohmann::detail::exception& error) {
    return "json exception " + std::to_string(error.id) + ": " + error.what();
  } catch (const _com_error& error) {
    return "_com_error 0x" + hresult_digits(error.Error());
  } catch (const CAtlException& error) {
    return "CAtlException 0x" + hresult_digits(error.m_hr);
  } catch (const std::bad_alloc&) {
    return "out of memory (std::bad_alloc)";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

int current_type_error_id() {
  try {
    throw;
  } catch (const nlohmann::detail::type_error& error) {
    return error.id;
  } catch (...) {
    return 0;
  }
}

}  // namespace modelinfo::tool
