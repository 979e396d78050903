#include "board_identity.h"

#include "common/platform.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "common/unique_bstr.h"
#include "config_lookup.h"
#include "errors.h"
#include "identity_value_names.h"
#include "store_location.h"
#include "stored_values.h"
#include "smbios.h"
#include "source_text.h"
#include "text.h"
#include "wmi/text_conversions.h"
#include "wmi_repository.h"

namespace modelinfo::tool {
namespace {

using units = std::basic_string<WCHAR>;

constexpr unsigned utf8_code_page = 65001;

// What GetWmiValue appends for PROPERTY of each instance of CLASS_NAME: a
// string, or with `array` each element of an array of strings; a value of
// any other type adds nothing.
std::vector<board_value> property_values(const hostwin::wmi_namespace& space, const char16_t* class_name,
                                         const char16_t* property, bool array) {
  std::vector<board_value> values;
  const hostwin::wmi_class* found = space.find_class(class_name);
  if (found == nullptr) return values;
  std::optional<std::size_t> slot = found->find_property(property);
  if (!slot) return values;
  for (const std::vector<hostwin::wmi_value>& instance : found->instances) {
    const hostwin::wmi_value& value = instance[*slot];
    if (!array && value.type == hostwin::wmi_value::kind::string) values.push_back({false, value.text, {}});
    if (!array || value.type != hostwin::wmi_value::kind::string_array) continue;
    for (const std::optional<std::u16string>& element : value.elements)
      values.push_back({!element, element.value_or(u""), {}});
  }
  return values;
}

board_value table_value(const std::string& bytes) { return {false, {}, bytes}; }

// Narrow text as wide text in a code page, NULs included.
units widened(const std::string& text, unsigned code_page) {
  // MultiByteToWideChar fails on a length of 0, which the check below would report as text that
  // cannot be decoded.
  if (text.empty()) return {};
  int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) throw std::runtime_error("code page " + std::to_string(code_page) + " cannot decode the board's text");
  units wide(static_cast<std::size_t>(size), 0);
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The wide text WMI gives for a value: a repository's text is Unicode, a
// table's bytes are decoded in the computer's ANSI code page.
units wmi_units(const board_text& text, const board_value& value, unsigned code_page) {
  if (text.smbios) return widened(value.bytes, code_page);
  return units(value.wide.begin(), value.wide.end());
}

// Whether narrowing `wide` to `narrow` kept every character (up to the first
// NUL, where the library ends the text); when not, the first that changed.
std::optional<unsigned> first_inexact(const units& wide, const std::string& narrow, unsigned code_page) {
  // Without a NUL, find gives npos, which min turns into the full length.
  units kept = wide.substr(0, std::min(wide.find(WCHAR{0}), wide.size()));
  // Narrowing is checked by a round trip: a character that the code page lacks comes back as
  // something else, such as '?', and so differs from the original.
  units back = widened(narrow, code_page);
  if (back == kept) return std::nullopt;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (i >= back.size() || back[i] != kept[i]) return static_cast<unsigned>(static_cast<std::uint16_t>(kept[i]));
  // Reached when `back` starts with all of `kept` but is longer: no character of `kept` changed,
  // so there is none to name.
  return 0;
}

// Prints four hex digits, highest first: for 0x00E9 the shifts 12, 8, 4 and 0 give 0, 0, E and 9,
// so "U+00E9".
std::string code_point(unsigned unit) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(unit >> shift) & 0xF];
  return text;
}

// The library's narrowing of one value in a code page: appended to `entries`;
// `unknown` says why it is not what a Windows computer surely gives.
void narrow_value(const board_text& text, const board_value& value, unsigned code_page,
                  std::vector<std::string>& entries, std::string& unknown) {
  if (value.null) {
    append_in_code_page(nullptr, code_page, entries);
    return;
  }
  units wide = wmi_units(text, value, code_page);
  unique_bstr string(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
  if (!string) throw std::bad_alloc();
  append_in_code_page(string.get(), code_page, entries);
  if (!unknown.empty()) return;
  if (std::optional<unsigned> changed = first_inexact(wide, entries.back(), code_page))
    unknown = "the character " + code_point(*changed) + " has no form in code page " + std::to_string(code_page) +
              " (Windows gives a look-alike or '?')";
}

code_page_answer decide_in(const board_text& text, unsigned code_page) {
  code_page_answer answer;
  answer.code_page = code_page;
  for (const board_value& value : text.options)
    narrow_value(text, value, code_page, answer.inputs.options, answer.unknown);
  for (const board_value& value : text.computer_model)
    narrow_value(text, value, code_page, answer.inputs.computer_model, answer.unknown);
  answer.decision = decide_identity(answer.inputs);
  return answer;
}

// Whether the part of a value the library reads (up to the first NUL, where
// it ends an entry) goes beyond ASCII.
bool beyond_ascii(const board_text& text, const board_value& value) {
  if (value.null) return false;
  if (text.smbios) {
    std::string_view part(value.bytes.data(), std::min(value.bytes.find('\0'), value.bytes.size()));
    return std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }
  std::u16string_view part(value.wide.data(), std::min(value.wide.find(u'\0'), value.wide.size()));
  return std::any_of(part.begin(), part.end(), [](char16_t c) { return c >= 0x80; });
}

// Whether the text the decision consults is beyond ASCII: every entry (each
// is scanned for markers), and the computer model once a marker sends the
// identification to it.
bool consults_beyond_ascii(const board_text& text, const identity_decision& ascii_decision) {
  for (const board_value& value : text.options)
    if (beyond_ascii(text, value)) return true;
  if (ascii_decision.source == identity_source::computer_model && !text.computer_model.empty())
    return beyond_ascii(text, text.computer_model[0]);
  return false;
}

// Text a reader mistakes for something else: UTF-16 (what PowerShell's `>`
// writes), named as such; empty when the bytes are not UTF-16.
std::string utf16_note(const std::string& bytes) {
  if (bytes.rfind("\xFF\xFE", 0) == 0) return "UTF-16 text (little-endian, with a byte order mark)";
  if (bytes.rfind("\xFE\xFF", 0) == 0) return "UTF-16 text (big-endian, with a byte order mark)";
  return "";
}

}  // namespace

// This order is also the order of the list in messages and of the candidates in an undecided
// answer.
const unsigned decidable_code_pages[2] = {1252, utf8_code_page};

std::string decidable_code_page_list() {
  return std::to_string(decidable_code_pages[0]) + " and " + std::to_string(decidable_code_pages[1]);
}

std::optional<std::string> code_page_problem(unsigned code_page) {
  if (std::find(std::begin(decidable_code_pages), std::end(decidable_code_pages), code_page) !=
      std::end(decidable_code_pages))
    return std::nullopt;
  return "code page " + std::to_string(code_page) + " is not one the host layer knows: a board is decided in " +
         decidable_code_page_list();
}

board_text read_board_text(const std::string& path) { return parse_board_text(path, read_file_bytes(path)); }

board_text parse_board_text(const std::string& path, const std::string& bytes) {
  board_text text;
  if (hostwin::smbios::has_entry_point(bytes)) {
    hostwin::smbios::identity table = hostwin::smbios::parse_saved(bytes);
    // What a damaged table gives depends on how far a reader gets: no answer.
    if (!table.damage.empty()) throw tool_error("damaged", path + " is a damaged SMBIOS table: " + table.damage, path);
    text.smbios = true;
    for (const std::string& option : table.config_options) text.options.push_back(table_value(option));
    if (table.system_product_name) text.computer_model.push_back(table_value(*table.system_product_name));
    return text;
  }
  if (bytes.empty())
    throw tool_error("not-a-board", path + " is empty: not a WMI repository nor an SMBIOS table", path);
  if (std::string utf16 = utf16_note(bytes); !utf16.empty())
    throw tool_error("not-a-board",
                     path + " is " + utf16 +
                         ": a WMI repository is UTF-8 (write one with modelinfo capture --output FILE)",
                     path);
  std::vector<hostwin::wmi_namespace> namespaces;
  try {
    namespaces = hostwin::parse_repository(bytes);
  } catch (const hostwin::repository_error& error) {
    throw tool_error("not-a-board",
                     path + " is not a WMI repository (nor an SMBIOS table): the library refuses it: " + error.what(),
                     path);
  }
  std::shared_ptr<const hostwin::wmi_namespace> space = hostwin::take_namespace(namespaces, u"ROOT\\CIMV2");
  if (space == nullptr)
    throw tool_error("not-a-board", path + " is not a WMI repository: it has no ROOT\\CIMV2 namespace", path);
  text.options = property_values(*space, u"Win32_BaseBoard", u"ConfigOptions", true);
  text.computer_model = property_values(*space, u"Win32_ComputerSystem", u"Model", false);
  return text;
}

const char* board_text_kind(const board_text& text) { return text.smbios ? "SMBIOS table" : "WMI repository"; }

board_answer answer_board(const board_text& text, std::optional<unsigned> code_page) {
  board_answer answer;
  if (code_page) {
    // With a code page named there is one attempt. One character lost in any value, even one the
    // decision does not use, leaves the board undecided, and the attempt becomes the only
    // candidate.
    answer.answer = decide_in(text, *code_page);
    answer.decided = answer.answer.unknown.empty();
    if (!answer.decided) answer.candidates.push_back(answer.answer);
    return answer;
  }
  // ASCII narrows alike in every ANSI code page: any one decides it.
  code_page_answer any = decide_in(text, utf8_code_page);
  if (!consults_beyond_ascii(text, any.decision)) {
    answer.decided = true;
    answer.answer = std::move(any);
    return answer;
  }
  // For a repository option with "é", narrowing gives the byte E9 in 1252 but C3 A9 in 65001, so
  // the identities may differ and both are returned.
  for (unsigned each : decidable_code_pages) answer.candidates.push_back(decide_in(text, each));
  return answer;
}

// CP_ACP makes the system use its own ANSI code page. Only the inputs are returned, so a character
// lost in narrowing is not reported here.
identity_inputs inputs_in_this_code_page(const board_text& text) { return decide_in(text, CP_ACP).inputs; }

std::string unidentified_reason(const identity_inputs& inputs, const identity_decision& decision) {
  if (!decision.name.empty()) return "";
  // Tested before the options, because an identity that came from the store says nothing about
  // them.
  if (decision.source == identity_source::stored_identity)
    return std::string("an empty stored ") + identity_value_of(MODELINFO_SYSTEM_CONFIGURATION).name;
  if (inputs.options.empty()) return "no board configuration options";
  std::string options = inputs.options.size() == 1 ? std::string("one configuration option")
                                                   : std::to_string(inputs.options.size()) + " configuration options";
  if (decision.placeholder) {
    std::string marker = options + ", a placeholder marker in entry " + std::to_string(decision.placeholder->entry);
    if (inputs.computer_model.empty()) return marker + ", and no computer model";
    return marker + ", and an empty computer model";
  }
  std::size_t entry = decision.identity_entry.value_or(0);
  // The options are not empty here, as that case returned above, so all_of cannot be true for want
  // of entries: {"", ""} gives "2 configuration options, all empty".
  bool all_empty = std::all_of(inputs.options.begin(), inputs.options.end(),
                               [](const std::string& option) { return option.empty(); });
  return options +
         (all_empty ? ", all empty" : ", whose identity entry (entry " + std::to_string(entry) + ") is empty");
}

std::string unidentified_text(const identity_inputs& inputs, const identity_decision& decision,
                              const std::string& gap) {
  return "not identified (" + unidentified_reason(inputs, decision) + "): the library looks up " +
         escaped_bytes(decision.name) + " / " + escaped_bytes(decision.serial) + " (" +
         json_pointer({decision.name, decision.serial}) + ")" +
         (gap.empty() ? ", the entry for computers it cannot identify" : " and finds no entry: " + gap);
}

std::string candidates_text(const board_answer& answer) {
  std::string text;
  for (const code_page_answer& each : answer.candidates) {
    if (!text.empty()) text += "; ";
    text += std::to_string(each.code_page) + ": ";
    // Tested first, since a decision made from text that cannot be known must not be shown as this
    // code page's identity.
    if (!each.unknown.empty())
      text += "cannot be known (" + each.unknown + ")";
    else if (each.decision.source == identity_source::none)
      text += "no identity";
    else
      text += escaped_bytes(each.decision.name) + " / " + escaped_bytes(each.decision.serial);
  }
  return text;
}

}  // namespace modelinfo::tool
