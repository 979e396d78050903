#include "wmi_repository.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#if !defined(_WIN32)
#  include <hostwin/codepage.h>
#endif

namespace hostwin {
namespace {

using nlohmann::json;

// Folds a to z only; other letters, accented ones included, must match exactly.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// By the platform's own conversion, so that the reader is the same code on
// both builds (ill-formed input becomes U+FFFD on either).
std::u16string wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::u16string text(static_cast<std::size_t>(units > 0 ? units : 0), u'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, reinterpret_cast<LPWSTR>(text.data()), units);
  return text;
}

[[noreturn]] void malformed(const std::string& where, const std::string& what) {
  throw repository_error(where + ": " + what);
}

// Keeps null apart from the empty string: nullopt later becomes a null BSTR in the array.
std::optional<std::u16string> string_or_null(const json& element, const std::string& where) {
  if (element.is_null()) return std::nullopt;
  if (!element.is_string()) malformed(where, "an array element must be a string or null");
  return wide(element.get<std::string>());
}

wmi_value string_array(const json& list, LONG lower_bound, const std::string& where) {
  wmi_value value;
  value.type = wmi_value::kind::string_array;
  value.lower_bound = lower_bound;
  for (const json& element : list) value.elements.push_back(string_or_null(element, where));
  return value;
}

wmi_value parse_value(const json& given, const std::string& where) {
  wmi_value value;
  switch (given.type()) {
    case json::value_t::null:
      return value;
    case json::value_t::string:
      value.type = wmi_value::kind::string;
      value.text = wide(given.get<std::string>());
      return value;
    case json::value_t::boolean:
      value.type = wmi_value::kind::boolean;
      value.boolean = given.get<bool>();
      return value;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      // The parser stores non-negative integers as unsigned and negative ones as signed, so each
      // branch needs only one limit. The accepted range is -2147483648 to 4294967295, covering
      // both sint32 and uint32.
      bool fits = given.is_number_unsigned() ? given.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                                             : given.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min();
      if (!fits) malformed(where, "an integer must fit in 32 bits");
      value.type = wmi_value::kind::integer;
      // Values above 2147483647 keep their 32 bits and turn negative: 4294967295 is stored as -1.
      value.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(given.get<std::int64_t>()));
      return value;
    }
    case json::value_t::array:
      return string_array(given, 0, where);
    case json::value_t::object: {
      auto lbound = given.find("lbound");
      auto values = given.find("values");
      // Exactly two members with both names found rules out extra keys. The end() tests must come
      // before the iterators are dereferenced.
      if (given.size() != 2 || lbound == given.end() || values == given.end() || !values->is_array() ||
          !lbound->is_number_integer())
        malformed(where, "an object value must be {\"lbound\": integer, \"values\": [...]}");
      // Every index, the last one included, must be a LONG, as a SAFEARRAY's
      // are; an empty array's upper bound, one below its lower, too.
      constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
      constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
      // An unsigned bound is compared as unsigned, since 18446744073709551615 read as a signed
      // 64-bit number would pass for -1.
      bool fits = lbound->is_number_unsigned()
                      ? lbound->get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)
                      : lbound->get<std::int64_t>() >= lowest && lbound->get<std::int64_t>() <= highest;
      if (!fits) malformed(where, "the array's indices must fit in 32 bits");
      std::int64_t bound = lbound->get<std::int64_t>();
      // Both terms are far from the 64-bit limits here.
      std::int64_t upper = bound + static_cast<std::int64_t>(values->size()) - 1;
      // Bound 2147483647 with one value just fits, and with two it is refused. An empty list at
      // -2147483648 is refused as well, its upper bound being -2147483649.
      if (upper < lowest || upper > highest) malformed(where, "the array's indices must fit in 32 bits");
      return string_array(*values, static_cast<LONG>(bound), where);
    }
    // Numbers written with a fraction or exponent, such as 1.5, end here.
    default:
      malformed(where, "unsupported value (strings, lists of strings, integers, booleans and null only)");
  }
}

CIMTYPE cim_type_of(const wmi_value& value) {
  switch (value.type) {
    case wmi_value::kind::string:
      return CIM_STRING;
    case wmi_value::kind::integer:
      return CIM_SINT32;
    case wmi_value::kind::boolean:
      return CIM_BOOLEAN;
    case wmi_value::kind::string_array:
      return CIM_STRING | CIM_FLAG_ARRAY;
    case wmi_value::kind::null:
      break;
  }
  return CIM_STRING;
}

// Builds a table whose columns are the properties met in any instance. Instances {"A": 1} and
// {"B": "x"} give the columns A and B and the rows (1, null) and (null, "x"). `properties`,
// `types`, `typed` and every row must stay equally long, because one slot number indexes them all.
wmi_class parse_class(const std::string& name, const json& list, const std::string& where) {
  if (!list.is_array()) malformed(where, "a class must be a list of instances");
  wmi_class parsed;
  parsed.name = wide(name);
  std::vector<bool> typed;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const json& instance = list[index];
    std::string at = where + "[" + std::to_string(index) + "]";
    if (!instance.is_object()) malformed(at, "an instance must be an object of properties");
    // The row starts with a null for each column known so far, which stays for properties this
    // instance omits.
    std::vector<wmi_value> values(parsed.properties.size());
    std::vector<bool> seen(parsed.properties.size(), false);
    for (const auto& [property, given] : instance.items()) {
      std::string property_at = at + "." + property;
      wmi_value value = parse_value(given, property_at);
      std::optional<std::size_t> slot = parsed.find_property(wide(property));
      if (!slot) {
        slot = parsed.properties.size();
        parsed.properties.push_back(wide(property));
        // A provisional type, kept if the property is null in every instance.
        parsed.types.push_back(CIM_STRING);
        typed.push_back(false);
        values.emplace_back();
        seen.push_back(false);
        // Earlier rows grow too; otherwise Get would index past their end for this property.
        for (auto& earlier : parsed.instances) earlier.emplace_back();
      }
      // A parsed JSON object holds identical keys once, so this catches names that differ only in
      // case, such as "Model" and "model".
      if (seen[*slot]) malformed(property_at, "property given twice");
      seen[*slot] = true;
      // The first non-null value fixes the column's type: null followed by 5 gives CIM_SINT32.
      // Later values of another kind keep their own kind but leave the type alone.
      if (!typed[*slot] && value.type != wmi_value::kind::null) {
        parsed.types[*slot] = cim_type_of(value);
        typed[*slot] = true;
      }
      values[*slot] = std::move(value);
    }
    parsed.instances.push_back(std::move(values));
  }
  return parsed;
}

wmi_namespace parse_namespace(const std::string& name, const json& classes) {
  if (!classes.is_object()) malformed(name, "a namespace must be an object of classes");
  wmi_namespace parsed;
  parsed.name = wide(name);
  for (const auto& [class_name, list] : classes.items()) {
    std::string where = name + "/" + class_name;
    if (parsed.find_class(wide(class_name)) != nullptr) malformed(where, "class given twice");
    parsed.classes.push_back(parse_class(class_name, list, where));
  }
  return parsed;
}

// "\\.\root\cimv2" and "//./root/cimv2" name the local ROOT\CIMV2 too.
std::u16string local_namespace_name(std::u16string_view path) {
  // Slashes are turned first so that one prefix test serves both spellings: "//./root/cimv2"
  // becomes "\\.\root\cimv2", then "root\cimv2". A path that names a machine keeps that part.
  std::u16string name(path);
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  if (name.rfind(u"\\\\.\\", 0) == 0) name.erase(0, 4);
  return name;
}

}  // namespace

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The result also indexes `types` and each instance's values.
std::optional<std::size_t> wmi_class::find_property(std::u16string_view property) const {
  for (std::size_t i = 0; i < properties.size(); ++i)
    if (same_name(properties[i], property)) return i;
  return std::nullopt;
}

// The pointer leads into `classes`, so it holds only while the namespace lives and that vector is
// unchanged.
const wmi_class* wmi_namespace::find_class(std::u16string_view class_name) const {
  for (const wmi_class& candidate : classes)
    if (same_name(candidate.name, class_name)) return &candidate;
  return nullptr;
}

std::vector<wmi_namespace> parse_repository(const std::string& text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    // The parser's own text names the place: "parse error at line 3, column 1: ...".
    throw repository_error(std::string("not valid JSON: ") + error.what());
  }
  if (!document.is_object()) throw repository_error("the top level must be an object of namespaces");
  std::vector<wmi_namespace> namespaces;
  for (const auto& [name, classes] : document.items()) {
    if (!name.empty() && name[0] == '_') continue;  // a note
    for (const wmi_namespace& earlier : namespaces)
      if (same_name(earlier.name, wide(name))) malformed(name, "namespace given twice");
    namespaces.push_back(parse_namespace(name, classes));
  }
  return namespaces;
}

// Moves the match out of `namespaces`, leaving that entry hollow, so the vector should not be
// searched again. Only the path has its slashes turned; a namespace written with forward slashes
// in the repository is not found. Null means no match.
std::shared_ptr<const wmi_namespace> take_namespace(std::vector<wmi_namespace>& namespaces, std::u16string_view path) {
  std::u16string name = local_namespace_name(path);
  for (wmi_namespace& candidate : namespaces)
    if (same_name(candidate.name, name)) return std::make_shared<wmi_namespace>(std::move(candidate));
  return nullptr;
}

bool is_local_cimv2(std::u16string_view path) { return same_name(local_namespace_name(path), u"ROOT\\CIMV2"); }

}  // namespace hostwin
