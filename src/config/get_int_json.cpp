// GetIntJson: the integer a configuration file holds for this computer's
// system configuration name, serial number and a setting key.
#include "modelinfo.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace modelinfo {
namespace {

// A floating value truncated toward zero; outside the 32-bit range (and NaN)
// it gives what the processor's truncating conversion gives there, without
// the undefined behaviour of converting it in C++.
std::int32_t truncate_to_int32(double value) {
  if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Booleans give 0 or 1, integers their low 32 bits, floating values their
// truncation; every other kind raises the JSON library's type error 302.
std::int32_t setting_value(const nlohmann::json& value) {
  if (value.is_number_float()) return truncate_to_int32(value.get<double>());
  if (value.is_number_unsigned()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  if (value.is_number_integer()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
  return value.get<std::int32_t>();
}

}  // namespace
}  // namespace modelinfo

int GetIntJson(const char* key, std::string path) {
  if (key == nullptr) throw std::invalid_argument("GetIntJson: the setting key is null");

  nlohmann::json document = ReadJson(path);

  char name[21] = {};  // the most GetModelInfo writes into each
  char serial[3] = {};
  GetModelInfo(name, serial);

  // Member access on the modifiable document: null becomes an object, a
  // missing member is added as null, any other kind raises type error 305.
  nlohmann::json& value = document[name][serial][key];
  return modelinfo::setting_value(value);
}
