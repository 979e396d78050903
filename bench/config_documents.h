// Configuration files shaped like examples/config.json, of a given size, for
// the benchmarks: system configuration names of ten characters, three serial
// numbers each, fifty settings of every value kind under each (an
// application reads a few dozen at start-up).
#pragma once

#include <cstddef>
#include <string>

namespace modelinfo::bench {

// The name of the n-th configuration: "BRD" and seven digits.
inline std::string configuration_name(std::size_t n) {
  std::string digits = std::to_string(n);
  return "BRD" + std::string(7 - digits.size(), '0') + digits;
}

inline constexpr std::size_t setting_count = 50;

// The k-th setting key: the example's names, then numbered ones.
inline std::string setting_key(std::size_t k) {
  static const char* const named[] = {
      "PanelBrightness",      "PanelContrast",         "FanCurve",          "FanMinimumRpm",     "FanMaximumRpm",
      "CpuPowerLimitWatts",   "CpuTurboEnabled",       "GpuClockOffsetMHz", "AudioGainDb",       "MicrophoneBoost",
      "ThermalTripCelsius",   "UsbChargeWhileOff",     "WakeOnLan",         "BootLogoTimeoutMs", "SerialPortCount",
      "ChassisIntrusionMask", "RecoveryPartitionBytes"};
  constexpr std::size_t named_count = sizeof named / sizeof *named;
  return k < named_count ? named[k] : "ExtraSetting" + std::to_string(k);
}

// A document of at least `bytes` bytes; `configurations` receives how many
// configurations it holds. The first configuration stops where the size is
// reached (so a small file holds part of it: its serial number "K" and its
// first settings); every later one is whole.
inline std::string config_document(std::size_t bytes, std::size_t* configurations = nullptr) {
  static const char* const values[] = {"80",    "55",   "3",    "900",        "4200",      "65",
                                       "true",  "-150", "-2.5", "false",      "9.75e1",    "true",
                                       "false", "1500", "2",    "4294967295", "2147483648"};
  constexpr std::size_t value_count = sizeof values / sizeof *values;
  static const char* const serials[] = {"K", "M", "0"};
  std::string text = "{\n  \"_about\": \"Settings per system configuration and serial number.\"";
  auto more = [&](std::size_t n) { return n > 0 || text.size() + 16 < bytes; };
  std::size_t n = 0;
  for (; n == 0 || text.size() + 2 < bytes; ++n) {
    text += ",\n  \"" + configuration_name(n) + "\": {";
    for (std::size_t s = 0; s < 3 && (s == 0 || more(n)); ++s) {
      text += std::string(s ? "," : "") + "\n    \"" + serials[s] + "\": {";
      for (std::size_t k = 0; k < setting_count && (k == 0 || more(n)); ++k)
        text += std::string(k ? "," : "") + "\n      \"" + setting_key(k) + "\": " + values[(k + n + s) % value_count];
      text += "\n    }";
    }
    text += "\n  }";
  }
  text += "\n}\n";
  if (configurations) *configurations = n;
  return text;
}

}  // namespace modelinfo::bench
