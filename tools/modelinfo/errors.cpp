#include "errors.h"

#include <new>

#include <nlohmann/json.hpp>

#include "com_errors.h"
#include "source_text.h"
#include "text.h"

namespace modelinfo::tool {

// The order of the handlers matters: the JSON library's specific exceptions come before their
// common base, and that base and std::bad_alloc before std::exception, or the kind and id would be
// lost.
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

namespace {

// The place of a parse error or number overflow in the file, when the file can be read again.
std::string place_prefix(const std::string& file, std::optional<std::size_t> offset) {
  if (file.empty() || !offset) return "";
  // An exception from reading the file again costs the place prefix only; the parse error itself
  // is still reported.
  try {
    return file_place(file, *offset) + ": ";
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

std::string empty_file_note(const std::string& file) {
  if (file.empty()) return "";
  try {
    return read_library_text(file).content.empty() ? "the file is empty: " : "";
  } catch (const std::exception&) {
    return "";
  }
}

failure current_failure(const std::string& file) {
  failure what;
  what.message = current_exception_text();
  try {
    throw;
  } catch (const nlohmann::detail::parse_error& error) {
    what = {"parse_error", error.id, error.byte, file, ""};
    what.message = place_prefix(file, error.byte > 0 ? error.byte - 1 : 0) + empty_file_note(file) +
                   current_exception_text();
  } catch (const nlohmann::detail::type_error& error) {
    what = {"type_error", error.id, std::nullopt, file, what.message};
  } catch (const nlohmann::detail::out_of_range& error) {
    what = {"out_of_range", error.id, std::nullopt, file, what.message};
    if (error.id == 406 && !file.empty()) {  // a number too large, met while parsing the file
      try {
        if (std::optional<std::size_t> at = overflow_offset(read_library_text(file).content)) {
          what.byte = *at + 1;
          what.message = place_prefix(file, *at) + what.message;
        }
      } catch (const std::exception&) {
      }
    }
  } catch (const nlohmann::detail::exception& error) {
    what = {"exception", error.id, std::nullopt, file, what.message};
  } catch (const _com_error& error) {
    what = {"_com_error", static_cast<long long>(static_cast<unsigned long>(error.Error())), std::nullopt, file,
            what.message};
  } catch (const CAtlException& error) {
    what = {"CAtlException", static_cast<long long>(static_cast<unsigned long>(error.m_hr)), std::nullopt, file,
            what.message};
  } catch (const tool_error& error) {
    what = {error.kind(), std::nullopt, std::nullopt, error.file().empty() ? file : error.file(), what.message};
  } catch (const std::bad_alloc&) {
    what = {"bad_alloc", std::nullopt, std::nullopt, file, what.message};
  } catch (...) {
    what = {"exception", std::nullopt, std::nullopt, file, what.message};
  }
  return what;
}

namespace {

std::optional<std::string>& noted_usage_error() {
  static std::optional<std::string> message;
  return message;
}

}  // namespace

int usage_error(const std::string& command, const std::string& message) {
  std::cerr << "modelinfo " << command << ": " << shown_text(message) << "\n";
  noted_usage_error() = message;
  return exit_usage;
}

const std::optional<std::string>& last_usage_error() { return noted_usage_error(); }

std::string failure_json(const failure& what) {
  using json = nlohmann::json;
  // What is absent is written as null, not left out, so a script finds the same five keys in every
  // failure.
  return json_line({{"error",
                     {{"kind", what.kind},
                      {"id", what.id ? json(*what.id) : json(nullptr)},
                      {"byte", what.byte ? json(*what.byte) : json(nullptr)},
                      {"file", what.file.empty() ? json(nullptr) : json(what.file)},
                      {"message", what.message}}}});
}

int report_failure(const failure& what, bool json_output, const std::string& command) {
  std::cerr << "modelinfo" << (command.empty() ? "" : " " + command) << ": " << shown_text(what.message) << "\n";
  if (json_output) std::cout << failure_json(what) << "\n";
  return exit_failed;
}

}  // namespace modelinfo::tool
