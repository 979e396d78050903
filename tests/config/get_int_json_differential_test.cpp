// GetIntJson against the plain walk of the whole document (ReadJson,
// GetModelInfo, member access by the two texts and the key, the conversion)
// on generated configuration files, small and large, which GetIntJson answers
// from one scan of the text and the value the walk reaches.
// Both must give the same result or the same exception (kind, id, text), the
// same lines and the same identity store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "modelinfo.h"
#include "identity/identity_values.h"
#include "support/host_layer.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/wmi_repository.h"

#include <hostwin/test_controls.h>

namespace {

using nlohmann::json;
using modelinfo::test::capture_stdout;
using modelinfo::test::registry_value;
using modelinfo::test::temp_dir;

// A text that spans many of the scan's wide loads and holds long runs of
// string bytes; the mutations of a large text fall past its start.
constexpr std::size_t large_text = std::size_t{12} * 1024;

// The conversion of the value the walk reaches, as the lookup defines it.
std::int32_t reference_conversion(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  if (value.is_number_integer())
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (std::isnan(number) || number <= -2147483649.0 || number >= 2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(number);
  }
  return value.get<std::int32_t>();  // the library's type error 302
}

std::int32_t reference_walk(const char* key, const std::string& path) {
  json document = ReadJson(path);
  char name[MODELINFO_NAME_SIZE] = {};
  char serial[MODELINFO_SERIAL_SIZE] = {};
  GetModelInfo(name, serial);
  return reference_conversion(document[name][serial][key]);
}

// Everything a caller can observe of one call.
struct outcome {
  std::optional<std::int32_t> value;
  std::string error;  // kind, id and text of the exception
  std::string out;
  std::optional<registry_value> configuration, serial_number;

  bool operator==(const outcome& other) const {
    return value == other.value && error == other.error && out == other.out && configuration == other.configuration &&
           serial_number == other.serial_number;
  }
};

void PrintTo(const outcome& result, std::ostream* out) {
  *out << "{value " << (result.value ? std::to_string(*result.value) : "none") << ", error \"" << result.error
       << "\", out \"" << result.out << "\", " << modelinfo::identity_value_of(MODELINFO_SYSTEM_CONFIGURATION).name
       << " " << (result.configuration ? testing::PrintToString(*result.configuration) : "none") << ", "
       << modelinfo::identity_value_of(MODELINFO_SERIAL_NUMBER).name << " "
       << (result.serial_number ? testing::PrintToString(*result.serial_number) : "none") << "}";
}

outcome observe(const std::function<std::int32_t()>& call) {
  outcome result;
  result.out = capture_stdout([&] {
    try {
      result.value = call();
    } catch (const nlohmann::detail::parse_error& error) {
      result.error = "parse_error " + std::to_string(error.id) + " " + error.what();
    } catch (const nlohmann::detail::type_error& error) {
      result.error = "type_error " + std::to_string(error.id) + " " + error.what();
    } catch (const nlohmann::detail::out_of_range& error) {
      result.error = "out_of_range " + std::to_string(error.id) + " " + error.what();
    }
  });
  result.configuration = modelinfo::test::stored_identity_value(MODELINFO_SYSTEM_CONFIGURATION);
  result.serial_number = modelinfo::test::stored_identity_value(MODELINFO_SERIAL_NUMBER);
  return result;
}

// Configuration texts made for the identity `name` / `serial`: the names,
// serial numbers and keys at each level are drawn from small pools that hold
// them, their near misses and repeats, with values of every kind at every
// level and numbers at the limits of 32 bits, 64 bits and doubles.
class config_writer {
 public:
  config_writer(std::mt19937& random, std::string name, std::string serial)
      : random_(random), names_{std::move(name), "OTHER", "", "MODEL-a"}, serials_{std::move(serial), "0", "", "12"} {}

  const std::vector<std::string>& keys() const { return keys_; }

  // The first entry of a pool half the time (the identity, the key looked
  // up), any entry otherwise, so that lookups often find their member.
  const std::string& likely_first(const std::vector<std::string>& pool) {
    return pick(2) == 0 ? pool.front() : pool[pick(pool.size())];
  }

  // A document; `filler` (when not empty) is one more top-level member at a
  // random place, so that the text reaches a given size.
  std::string document(const std::string& filler) {
    if (pick(10) < 8) return object(0, filler);
    std::string text = value(0, 2);
    return filler.empty() ? text : space() + text;
  }

 private:
  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

  std::string space() {
    static const char* const spaces[] = {"", " ", "\n", "\t", "\n  ", " \n\t "};
    return spaces[pick(6)];
  }

  static std::string quoted(const std::string& text) { return json(text).dump(); }

  std::string number() {
    static const char* const numbers[] = {"0",
                                          "7",
                                          "-7",
                                          "2147483647",
                                          "2147483648",
                                          "-2147483648",
                                          "-2147483649",
                                          "4294967295",
                                          "4294967296",
                                          "9223372036854775807",
                                          "-9223372036854775808",
                                          "9223372036854775808",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "2.9",
                                          "-2.9",
                                          "2147483647.9",
                                          "-2147483648.9",
                                          "2147483648.0",
                                          "-2147483649.0",
                                          "1e2",
                                          "1E+2",
                                          "5.0",
                                          "-0",
                                          "-0.0",
                                          "1.7976931348623157e308",
                                          "-1.7976931348623157e308",
                                          "5e-324",
                                          "1e-400",
                                          "3e9",
                                          "-1e300"};
    if (pick(300) == 0) return "1e400";  // beyond a double: out of range 406
    return numbers[pick(sizeof numbers / sizeof *numbers)];
  }

  std::string scalar() {
    switch (pick(7)) {
      case 0:
        return pick(2) ? "null" : number();
      case 1:
        return pick(2) ? "true" : "false";
      case 2:
        return quoted(pick(2) ? "5" : "text \u00e9 \"quoted\" \\ end");
      case 3:
        return "\"\\u00e9\\n\"";
      default:
        return number();
    }
  }

  // Any value for a member at `level` (0 the document, 1 a configuration, 2
  // a serial number's settings, 3 a setting value, more inside one), with at
  // most `depth` more levels of containers.
  std::string value(int level, int depth) {
    std::size_t choice = pick(level == 3 ? 16 : 10);  // setting values mostly scalars
    if (depth > 0 && choice < 3) return object(level, "", depth - 1);
    if (depth > 0 && choice < 5) {
      std::string text = "[";
      for (std::size_t i = pick(4); i > 0; --i) text += space() + value(level + 1, depth - 1) + (i > 1 ? "," : "");
      return text + space() + "]";
    }
    return scalar();
  }

  // An object at `level`, its member names from that level's pool; the
  // first two levels are mostly objects, as the lookup needs them.
  std::string object(int level, const std::string& filler, int depth = 3) {
    std::vector<std::string> members;
    for (std::size_t i = level < 3 ? 1 + pick(5) : pick(6); i > 0; --i) {
      const std::vector<std::string>& pool = level == 0 ? names_ : level == 1 ? serials_ : keys_;
      std::string member_value = level < 2 && pick(10) < 9 ? object(level + 1, "", depth) : value(level + 1, depth);
      members.push_back(space() + quoted(likely_first(pool)) + space() + ":" + space() + member_value);
    }
    if (!filler.empty())
      members.insert(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size() + 1)), filler);
    std::string text = "{";
    for (std::size_t i = 0; i < members.size(); ++i) text += (i ? "," : "") + members[i];
    return text + space() + "}";
  }

  std::mt19937& random_;
  std::vector<std::string> names_;
  std::vector<std::string> serials_;
  std::vector<std::string> keys_{"Setting", "setting", "", "Other", "Gain"};
};

// The ways a text read from disk goes wrong or differs from what was written.
std::string mutate(std::mt19937& random, std::string text, std::size_t keep) {
  auto at = [&](std::size_t from) {
    return from >= text.size() ? text.size()
                               : std::uniform_int_distribution<std::size_t>(from, text.size() - 1)(random);
  };
  switch (std::uniform_int_distribution<int>(0, 19)(random)) {
    case 0: {  // CR LF line ends, which text mode folds
      std::string folded;
      for (char c : text) folded += c == '\n' ? std::string("\r\n") : std::string(1, c);
      return folded;
    }
    case 1:
      return text.insert(at(keep), "\x1A garbage");  // text mode ends the content there
    case 2:
      return text.substr(0, at(keep));  // truncated
    case 3:
      return text.insert(at(keep), std::string(1, '\0'));
    case 4: {  // invalid UTF-8 in a string
      std::size_t quote = text.find('"', at(keep));
      return quote == std::string::npos ? text : text.insert(quote + 1, "\xC3\x28");
    }
    case 5:
      return text.insert(at(keep), "1e400");
    case 6:
      return text + " {}";  // a second value
    default:
      return text;
  }
}

class lookup_differential : public testing::Test {
 protected:
  void SetUp() override {
    modelinfo::test::clear_identity_store();
    // The host's WMI serves this board; Windows answers with its own.
    board_.emplace(modelinfo::test::board_repository(nlohmann::json{"X", "ABCDEFGHIJKL"}, std::nullopt));
    char name[MODELINFO_NAME_SIZE] = {};
    char serial[MODELINFO_SERIAL_SIZE] = {};
    capture_stdout([&] { GetModelInfo(name, serial); });
    name_ = name;
    serial_ = serial;
  }
  void TearDown() override { modelinfo::test::clear_identity_store(); }

  // Compares GetIntJson with the walk on `rounds` generated files, each once
  // small and once padded to a large text. With
  // `identify_each_time`, each call starts on an empty store and identifies
  // (the board's identity); otherwise on a stored identity of the round's own.
  void compare(unsigned seed, int rounds, bool identify_each_time) {
    static const char* const stored_names[] = {"MODEL-A", "ORV2045PRO", "X", "ABCDEFGHIJKLMNOPQRST", "MODEL-a"};
    static const char* const stored_serials[] = {"1", "K", "12", "0"};
    std::mt19937 random(seed);
    std::string filler = "\"~filler\": \"" + std::string(large_text, 'x') + "\"";
    for (int round = 0; round < rounds; ++round) {
      std::string name = name_, serial = serial_;
      if (!identify_each_time) {
        name = stored_names[random() % 5];
        serial = stored_serials[random() % 4];
      }
      auto prepare = [&] {
        modelinfo::test::clear_identity_store();
        if (identify_each_time) return;
        modelinfo::test::store_identity_value(MODELINFO_SYSTEM_CONFIGURATION,
                                              {REG_SZ,
                                               modelinfo::test::utf16_bytes(std::u16string(name.begin(), name.end()))});
        modelinfo::test::store_identity_value(MODELINFO_SERIAL_NUMBER,
                                              {REG_SZ, modelinfo::test::utf16_bytes(
                                                           std::u16string(serial.begin(), serial.end()))});
      };
      config_writer writer(random, name, serial);
      for (bool large : {false, true}) {
        std::string text = writer.document(large ? filler : "");
        if (large && text.size() < large_text) text += std::string(large_text, ' ');  // a scalar document
        text = mutate(random, text, large ? large_text : 0);
        std::string path = dir_.write("config.json", text);
        const std::string& key = writer.likely_first(writer.keys());
        prepare();
        outcome expected = observe([&] { return reference_walk(key.c_str(), path); });
        prepare();
        outcome got = observe([&] { return GetIntJson(key.c_str(), path); });
        ASSERT_EQ(got, expected) << "round " << round << (large ? " large" : " small") << ", key \"" << key
                                 << "\", identity " << name << " / " << serial << ", text:\n"
                                 << (text.size() > 3000
                                         ? text.substr(0, 300) + " ... " + text.substr(text.size() - 2500)
                                         : text);
      }
    }
  }

  temp_dir dir_;
  std::optional<modelinfo::test::wmi_repository> board_;
  std::string name_, serial_;
};

TEST_F(lookup_differential, stored_identities_give_what_the_document_walk_gives) { compare(20261223, 300, false); }

TEST_F(lookup_differential, identification_has_the_same_effects_in_the_same_order) { compare(1223, 60, true); }

// A missing file and a failed read are no text: both ways print the line and
// identify, then meet the open-failure number.
TEST_F(lookup_differential, file_that_cannot_be_opened_gives_what_the_walk_gives) {
  std::string path = dir_.file("missing.json");
  modelinfo::test::clear_identity_store();
  outcome expected = observe([&] { return reference_walk("Setting", path); });
  modelinfo::test::clear_identity_store();
  outcome got = observe([&] { return GetIntJson("Setting", path); });
  EXPECT_EQ(got, expected);
  EXPECT_NE(got.error.find("type_error 305"), std::string::npos) << got.error;
}

// A read that fails part way, in a text small or large: the open failure, as
// for a missing file, never a lookup in part of the text.
TEST_F(lookup_differential, read_that_fails_part_way_gives_what_a_missing_file_gives) {
  MODELINFO_REQUIRE_HOST_LAYER("a read that fails part way is injected into the host's file layer");
  std::string settings = "{\"" + name_ + "\": {\"" + serial_ + "\": {\"Setting\": 7}}, \"~filler\": \"";
  for (std::size_t size : {std::size_t{0}, large_text}) {
    std::string path = dir_.write("config.json", settings + std::string(size, 'x') + "\"}");
    modelinfo::test::clear_identity_store();
    std::string missing = dir_.file("missing.json");
    outcome expected = observe([&] { return reference_walk("Setting", missing); });
    ASSERT_EQ(expected.out.rfind("Error opening " + missing + "!", 0), 0u) << expected.out;
    expected.out.replace(0, 14 + missing.size(), "Error opening " + path);
    modelinfo::test::clear_identity_store();
    outcome got = observe([&] {
      hostwin::test::fail_next_file_read_after(settings.size() / 2);
      return GetIntJson("Setting", path);
    });
    EXPECT_EQ(got, expected) << "size " << size;
    EXPECT_NE(got.error.find("type_error 305"), std::string::npos) << got.error;
  }
}

}  // namespace
