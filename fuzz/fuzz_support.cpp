#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <set>
#include <vector>

#include "common/platform.h"
#include "common/unique_hkey.h"
#include "identity/identity_key.h"
#include "identity/identity_values.h"

namespace modelinfo::fuzz {
namespace {

std::string& scratch() {
  static std::string folder;
  return folder;
}

std::u16string wide_of(std::string_view text) {
  std::u16string wide;
  for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

void set_string(HKEY key, const char16_t* name, std::string_view text) {
  std::u16string wide = wide_of(text);
  DWORD size = static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t));
  if (RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), size) != ERROR_SUCCESS)
    std::abort();
}

}  // namespace

void set_up() {
  if (!scratch().empty()) return;
  char folder[] = "/tmp/modelinfo-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  scratch() = folder;
  ::setenv("MODELINFO_REGISTRY", (scratch() + "/registry.db").c_str(), 1);
  std::fflush(stdout);
  int null = ::open("/dev/null", O_WRONLY);
  if (null < 0 || ::dup2(null, 1) < 0) std::abort();
  ::close(null);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
  });
}

std::string write_file(const std::string& name, std::string_view content) {
  std::string path = scratch() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) std::abort();
  return path;
}

void store_identity(std::string_view name, std::string_view serial) {
  LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, identity_key_path);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) std::abort();
  unique_hkey key = create_key(HKEY_LOCAL_MACHINE, identity_key_path, write_access);
  if (!key) std::abort();
  set_string(key.get(), identity_value_of(MODELINFO_SYSTEM_CONFIGURATION).wide_name, name);
  set_string(key.get(), identity_value_of(MODELINFO_SERIAL_NUMBER).wide_name, serial);
  set_string(key.get(), identity_value_of(MODELINFO_MODEL_NAME).wide_name, "Fuzz Model");
}

std::string text_mode(std::string_view raw) {
  std::string text;
  for (std::size_t at = 0; at < raw.size() && raw[at] != '\x1a'; ++at) {
    if (raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') continue;
    text += raw[at];
  }
  return text;
}

namespace {

nlohmann::json parse_keeping_first(const std::string& text) {
  using json = nlohmann::json;
  // The members seen so far of each object being parsed, by depth: a key
  // event at depth d belongs to the object that opened at depth d - 1.
  std::vector<std::set<std::string>> seen;
  auto keep = [&](int depth, json::parse_event_t event, json& parsed) {
    auto at = static_cast<std::size_t>(depth);
    if (event == json::parse_event_t::object_start) {
      if (seen.size() < at + 1) seen.resize(at + 1);
      seen[at].clear();
    } else if (event == json::parse_event_t::key) {
      return seen[at - 1].insert(parsed.get<std::string>()).second;
    }
    return true;
  };
  return json::parse(text, keep);
}

// An error of the JSON library's kind and id with a text of the reference's own.
class reference_error : public nlohmann::detail::exception {
 public:
  reference_error(int id, const std::string& text) : exception(id, text.c_str()) {}
};

}  // namespace

// The library's parser ends its input at a zero byte; ReadJson, which knows the
// text's length, takes a zero byte outside a string for a stray byte. So for a
// text with one: the library's verdict on the text with 0x01 in the first zero
// byte's place (a stray byte as well, there), naming the byte <U+0000>; where
// that verdict falls before the byte, or inside a string, the library's own
// verdict on the text as it is.
nlohmann::json parse_first_member_wins(const std::string& text) {
  std::size_t zero = text.find('\0');
  if (zero == std::string::npos) return parse_keeping_first(text);
  std::string stray = text;
  stray[zero] = '\x01';
  try {
    return parse_keeping_first(stray);
  } catch (const nlohmann::detail::parse_error& error) {
    std::string what = error.what();
    if (error.byte != zero + 1 || what.find("control character U+0001") != std::string::npos)
      return parse_keeping_first(text);
    // The stray byte ends the token the message quotes: only that one is
    // the zero's stand-in, any other U+0001 is the text's own.
    std::size_t stand_in = what.rfind("<U+0001>");
    if (stand_in != std::string::npos) what.replace(stand_in, 8, "<U+0000>");
    throw reference_error(error.id, what);
  }
}

void report_difference(const char* what, const outcome& library, const outcome& reference) {
  auto show = [](const outcome& each) {
    return each.failed ? "exception " + std::to_string(each.id) + ": " + each.text : "value " + each.text;
  };
  std::fprintf(stderr, "%s differs from the reference\n  library:   %s\n  reference: %s\n", what, show(library).c_str(),
               show(reference).c_str());
  std::abort();
}

std::int32_t reference_value(const nlohmann::json& value) {
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (!(number > -2147483649.0 && number < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(number);
  }
  return value.get<std::int32_t>();
}

}  // namespace modelinfo::fuzz
