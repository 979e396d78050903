// The platform operations the library relies on, as tables of cases run
// against the host layer natively and against Wine's own advapi32, kernel32,
// ole32, oleaut32, WMI and msvcrt in the Windows build: one table per API
// family, one runner. Each case turns what the platform answered into text;
// both must give what Windows gives, except where a case names a known
// difference and which side it is on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "common/platform.h"

namespace modelinfo::conformance {

using text_fn = std::function<std::string()>;

struct conformance_case {
  const char* name;
  text_fn run;
  std::string windows;  // what Windows answers
  // A known difference: what Wine or the host layer answers instead, and why
  // it stays.
  const char* wine = nullptr;
  const char* why = nullptr;
  const char* host = nullptr;
};

inline void PrintTo(const conformance_case& row, std::ostream* out) { *out << row.name; }

class platform_conformance : public testing::TestWithParam<conformance_case> {};

// Each family's table: INSTANTIATE_CONFORMANCE(family, rows).
#define INSTANTIATE_CONFORMANCE(family, rows)                                     \
  INSTANTIATE_TEST_SUITE_P(family, platform_conformance, testing::ValuesIn(rows), \
                           [](const auto& info) { return std::string(info.param.name); })

inline std::string hex(unsigned long value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08lx", value);
  return digits;
}
inline std::string hr_text(HRESULT hr) { return hex(static_cast<unsigned long>(static_cast<std::uint32_t>(hr))); }

}  // namespace modelinfo::conformance
