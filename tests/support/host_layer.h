// Tests that need a fault or a counter only the host platform layer can
// provide skip themselves on Windows, with the reason.
#pragma once

#include <gtest/gtest.h>

namespace modelinfo::test {

#if defined(_WIN32)
inline constexpr bool host_layer = false;
#else
inline constexpr bool host_layer = true;
#endif

}  // namespace modelinfo::test

// Skips the current test on the Windows build; `why` names what the host
// layer provides that Windows does not.
#define MODELINFO_REQUIRE_HOST_LAYER(why)                                   \
  do {                                                                      \
    if (!::modelinfo::test::host_layer) GTEST_SKIP() << "host layer only: " << (why); \
  } while (0)
