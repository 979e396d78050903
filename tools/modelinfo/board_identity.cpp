/*
 * Works out from a board file which identity the library would reach on that board's computer.
 * read_board_text turns a saved SMBIOS table or a JSON repository into a board_text, whose values
 * are not yet narrowed. answer_board sends them through decide_in, which widens each value,
 * narrows it with the library's own conversion and runs decide_identity, once for each code page
 * that matters. Text that is ASCII where the decision looks gives one answer; other text gives one
 * candidate per code page, unless the caller names the code page. The last functions put these
 * results into words for messages.
 */
#include "board_identity.h"

#include "common/platform.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/unique_bstr.h"
#include "config_lookup.h"
#include "errors.h"
#include "identity_values.h"
#include "smbios.h"
#include "source_text.h"
#include "text.h"
#include "wmi/text_conversions.h"

namespace modelinfo::tool {
namespace {

using json = nlohmann::json;
using units = std::basic_string<WCHAR>;

constexpr unsigned utf8_code_page = 65001;

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts are needed because std::tolower is undefined for negative values, which a plain char
  // holds for bytes from 0x80 up where char is signed.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The member of `object` whose name is `name` in any case, as WMI names compare.
const json* member(const json& object, const std::string& name) {
  // A value that is no object has no members, so callers can look into data of the wrong shape
  // without a throw. The pointer returned points into `object` and is valid only as long as that
  // is.
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (same_name(it.key(), name)) return &*it;
  return nullptr;
}

// What GetWmiValue appends for the property of each instance of the class:
// a string, or with `array` each element of a list of strings (a null
// element is a null string).
std::vector<std::optional<std::string>> property_values(const json& space, const char* class_name, const char* property,
                                                        bool array) {
  std::vector<std::optional<std::string>> values;
  const json* instances = member(space, class_name);
  // A missing class is no error: it reads as a class without instances.
  if (instances == nullptr) return values;
  if (!instances->is_array()) throw std::runtime_error(std::string(class_name) + " is not a list of instances");
  for (const json& instance : *instances) {
    const json* value = member(instance, property);
    // An instance without the property adds nothing, unlike a null element, which adds a null
    // entry and so keeps the numbering of the entries after it.
    if (value == nullptr) continue;
    if (!array) {
      if (value->is_string()) values.emplace_back(value->get<std::string>());
      continue;
    }
    const json* elements = value;
    // A list is either a bare array or an object that holds it under "values": both ["A", null]
    // and {"values": ["A", null]} add "A" and a null entry.
    if (value->is_object()) elements = member(*value, "values");
    if (elements == nullptr || !elements->is_array()) continue;
    for (const json& element : *elements) {
      if (element.is_string())
        values.emplace_back(element.get<std::string>());
      else if (element.is_null())
        values.emplace_back(std::nullopt);
      else
        throw std::runtime_error(std::string(class_name) + "." + property + " holds an element that is no string");
    }
  }
  return values;
}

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
units wmi_units(const board_text& text, const std::string& value, unsigned code_page) {
  return widened(value, text.smbios ? code_page : utf8_code_page);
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
void narrow_value(const board_text& text, const std::optional<std::string>& value, unsigned code_page,
                  std::vector<std::string>& entries, std::string& unknown) {
  if (!value) {
    // A null value goes to the library's conversion as a null pointer, so that its own rule
    // decides what becomes of it. Nothing was narrowed, so `unknown` stays as it is.
    append_in_code_page(nullptr, code_page, entries);
    return;
  }
  units wide = wmi_units(text, *value, code_page);
  // Made with an explicit length, so an embedded NUL reaches the conversion as it would from WMI
  // and is handled there.
  unique_bstr string(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
  if (!string) throw std::bad_alloc();
  append_in_code_page(string.get(), code_page, entries);
  // Only the first reason is kept. The entry is appended before this test, so later values are
  // still converted and the inputs stay complete.
  if (!unknown.empty()) return;
  if (std::optional<unsigned> changed = first_inexact(wide, entries.back(), code_page))
    unknown = "the character " + code_point(*changed) + " has no form in code page " + std::to_string(code_page) +
              " (Windows gives a look-alike or '?')";
}

// Options and computer model share one `unknown`, options first. The decision is made even when
// `unknown` is set, so callers must look at `unknown` before they rely on it.
code_page_answer decide_in(const board_text& text, unsigned code_page) {
  code_page_answer answer;
  answer.code_page = code_page;
  for (const std::optional<std::string>& value : text.options)
    narrow_value(text, value, code_page, answer.inputs.options, answer.unknown);
  for (const std::string& value : text.computer_model)
    narrow_value(text, value, code_page, answer.inputs.computer_model, answer.unknown);
  answer.decision = decide_identity(answer.inputs);
  return answer;
}

bool beyond_ascii(const std::string& text) {
  // Without the cast, a signed char from 0x80 up would be negative and would not pass the
  // comparison.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The text up to the first NUL, where the library ends an entry.
std::string library_part(const std::string& value) { return value.substr(0, value.find('\0')); }

// Whether the text the decision consults is beyond ASCII: every entry (each
// is scanned for markers), and the computer model once a marker sends the
// identification to it.
bool consults_beyond_ascii(const board_text& text, const identity_decision& ascii_decision) {
  for (const std::optional<std::string>& value : text.options)
    if (value && beyond_ascii(library_part(*value))) return true;
  // By now the options are known to be ASCII, so the decision's source is the same in each code
  // page and can be relied on. Of the models only the first one counts.
  if (ascii_decision.source == identity_source::computer_model && !text.computer_model.empty())
    return beyond_ascii(library_part(text.computer_model[0]));
  return false;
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

board_text read_board_text(const std::string& path) {
  std::string bytes = read_file_bytes(path);
  board_text text;
  // The binary format is tested first; whatever lacks an entry point has to parse as JSON.
  if (hostwin::smbios::has_entry_point(bytes)) {
    hostwin::smbios::identity table = hostwin::smbios::parse_saved(bytes);
    // What a damaged table gives depends on how far a reader gets: no answer.
    if (!table.damage.empty()) throw tool_error("damaged", path + " is a damaged SMBIOS table: " + table.damage);
    text.smbios = true;
    text.options.assign(table.config_options.begin(), table.config_options.end());
    // A missing name leaves the list empty, while an empty name adds an empty entry;
    // unidentified_reason words the two cases differently.
    if (table.system_product_name) text.computer_model.push_back(*table.system_product_name);
    return text;
  }
  if (bytes.empty()) throw tool_error("not-a-board", path + " is empty: not a WMI repository nor an SMBIOS table");
  json document;
  try {
    document = json::parse(bytes);
  } catch (const json::exception& error) {
    throw tool_error("not-a-board", path + " is not a WMI repository (nor an SMBIOS table): " + error.what());
  }
  const json* space = member(document, "ROOT\\CIMV2");
  if (space == nullptr || !space->is_object())
    throw tool_error("not-a-board", path + " is not a WMI repository: it has no ROOT\\CIMV2 namespace");
  try {
    text.options = property_values(*space, "Win32_BaseBoard", "ConfigOptions", true);
    // Without `array`, property_values adds strings only, so each entry can be dereferenced.
    for (const std::optional<std::string>& model : property_values(*space, "Win32_ComputerSystem", "Model", false))
      text.computer_model.push_back(*model);
  } catch (const std::runtime_error& error) {
    throw tool_error("not-a-board", path + ": " + error.what());
  }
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
