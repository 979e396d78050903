// Tests that need a fault or a counter only the host platform layer can
// provide skip themselves on Windows, with the reason.
#pragma once

#include <gtest/gtest.h>

#include <hostwin/test_controls.h>

namespace modelinfo::test {

#if defined(_WIN32)
inline constexpr bool host_layer = false;
#else
inline constexpr bool host_layer = true;
#endif

}  // namespace modelinfo::test

// Skips the current test on the Windows build; `why` names what the host
// layer provides that Windows does not.
#define MODELINFO_REQUIRE_HOST_LAYER(why)                                             \
  do {                                                                                \
    if (!::modelinfo::test::host_layer) GTEST_SKIP() << "host layer only: " << (why); \
  } while (0)

// Skips the current test where the build cannot make `step` fail: under Wine,
// CoInitializeEx and CoInitializeSecurity are Wine's own ole32, and only the
// steps from CoCreateInstance on reach the test WMI provider.
#define MODELINFO_REQUIRE_COM_FAULT(step)                                                                  \
  do {                                                                                                     \
    if (!::modelinfo::test::host_layer && ((step) == ::hostwin::test::com_step::co_initialize_ex ||        \
                                           (step) == ::hostwin::test::com_step::co_initialize_security))   \
      GTEST_SKIP() << "host layer only: Wine's own ole32 answers CoInitializeEx and CoInitializeSecurity"; \
  } while (0)
