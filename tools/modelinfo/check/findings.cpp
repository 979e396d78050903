/*
 * Judges single members of a configuration and then sets the results against the file's own marks.
 * The checks for a setting's value, a configuration name and a serial number each return what they
 * find and share no state, so a caller can run them in any order while reading. The marking step
 * works on the collected list and belongs after them: it finds its targets by JSON pointer, so a
 * finding added later would stay unmarked.
 */
#include "check/findings.h"

#include <cmath>
#include <unordered_map>

#include "config_lookup.h"

namespace modelinfo::tool {

std::string kind_phrase(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  // Of the type names nlohmann gives, "array" and "object" begin with a vowel; null returned above
  // because it takes no article.
  return std::string(value.is_array() || value.is_object() ? "an " : "a ") + value.type_name();
}

std::optional<finding> check_setting(const nlohmann::json& value, const std::string& pointer,
                                     std::optional<std::size_t> place) {
  // nlohmann converts a boolean to an integer as 0 or 1 without raising, so there is nothing to
  // report.
  if (value.is_boolean()) return std::nullopt;
  if (!value.is_number())
    return finding{"setting-raises", pointer,      "is " + kind_phrase(value) + ": get-int raises type_error 302",
                   std::nullopt,     std::nullopt, place};
  auto wraps = [&](std::int32_t wrapped) {
    return finding{"number-wraps",
                   pointer,
                   value.dump() + " is outside 32 bits: get-int gives its low 32 bits, " + std::to_string(wrapped),
                   wrapped,
                   std::nullopt,
                   place};
  };
  // Tested before is_number_integer, which is also true for unsigned values: read as signed, a
  // number above INT64_MAX would turn negative. 4294967295 is reported here as wrapping to -1.
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    if (number <= INT32_MAX) return std::nullopt;
    return wraps(static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
  }
  if (value.is_number_integer()) {
    std::int64_t number = value.get<std::int64_t>();
    if (number >= INT32_MIN && number <= INT32_MAX) return std::nullopt;
    // The casts through unsigned types keep the low 32 bits: -2147483649 becomes 2147483647.
    return wraps(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number))));
  }
  double number = value.get<double>();
  // Converting a double outside the range of int32_t is undefined, so this test must precede the
  // cast below. Both bounds are exact as doubles, and the negated form also catches NaN, for which
  // every comparison is false.
  if (!(number >= -2147483648.0 && number < 2147483648.0))
    return finding{"number-wraps",
                   pointer,
                   value.dump() + " is outside 32 bits: get-int's result is not settled (-2147483648 here)",
                   INT32_MIN,
                   std::nullopt,
                   place};
  // A whole number written as a double, such as 3.0, loses nothing in the conversion. Others drop
  // the fraction toward zero: -2.7 gives -2.
  if (std::trunc(number) == number) return std::nullopt;
  auto truncated = static_cast<std::int32_t>(number);
  return finding{"number-truncates",
                 pointer,
                 value.dump() + " has a fraction: get-int truncates it to " + std::to_string(truncated),
                 truncated,
                 std::nullopt,
                 place};
}

std::vector<finding> check_configuration_name(const std::string& name, std::size_t place) {
  std::vector<finding> found;
  std::string pointer = json_pointer({name});
  if (name.empty())
    found.push_back({"unidentified-entry", pointer,
                     "the system configuration \"\": only a computer that could not be identified looks it up",
                     std::nullopt, std::nullopt, place});
  if (name.size() > longest_name)
    found.push_back(
        {"name-too-long", pointer,
         "a system configuration name of " + std::to_string(name.size()) + " bytes: no identity is longer than 20",
         std::nullopt, std::nullopt, place});
  return found;
}

std::vector<finding> check_serial_name(const std::string& name, const std::string& serial, std::size_t place) {
  std::vector<finding> found;
  std::string pointer = json_pointer({name, serial});
  // Under an empty configuration name an empty serial number gets no finding of its own;
  // check_configuration_name already reports that name.
  if (serial.empty() && !name.empty())
    found.push_back({"empty-serial", pointer,
                     "the serial number \"\": only a board whose identity entry has 10 bytes or fewer looks it up",
                     std::nullopt, std::nullopt, place});
  if (serial.size() > longest_serial)
    found.push_back({"serial-too-long", pointer,
                     "a serial number of " + std::to_string(serial.size()) + " bytes: no identity has more than 2",
                     std::nullopt, std::nullopt, place});
  return found;
}

void apply_deliberate_marks(const std::vector<deliberate_mark>& marks, std::vector<finding>& findings) {
  std::unordered_multimap<std::string, finding*> by_pointer;
  // The map points into the findings vector, and growing the vector could move its elements, so
  // stale marks are gathered apart and appended once marking is done. It is a multimap because
  // several findings can share a pointer, and one mark covers them all.
  for (finding& each : findings) by_pointer.emplace(each.pointer, &each);
  std::vector<finding> stale;
  for (const deliberate_mark& mark : marks) {
    auto [first, last] = by_pointer.equal_range(mark.pointer);
    for (auto it = first; it != last; ++it) it->second->deliberate = mark.why;
    // A stale mark's finding carries no reason, so it counts as not deliberate, and another mark
    // cannot excuse it because the map was built before it existed.
    if (first == last)
      stale.push_back({"stale-mark", json_pointer({deliberate_member, mark.pointer}),
                       "marks " + mark.pointer + " as deliberate, but nothing is found there", std::nullopt,
                       std::nullopt, mark.place});
  }
  findings.insert(findings.end(), stale.begin(), stale.end());
}

}  // namespace modelinfo::tool
