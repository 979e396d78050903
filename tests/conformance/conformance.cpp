// The one runner of every family's table of platform operations.
#include "conformance/conformance.h"

namespace modelinfo::conformance {
namespace {

TEST_P(platform_conformance, answers_as_windows) {
  const conformance_case& row = GetParam();
#if defined(_WIN32)
  const std::string expected = row.wine ? row.wine : row.windows;
#else
  const std::string expected = row.host ? row.host : row.windows;
#endif
  EXPECT_EQ(row.run(), expected) << row.name << (row.why ? std::string(" (known difference: ") + row.why + ")" : "");
}

}  // namespace
}  // namespace modelinfo::conformance
