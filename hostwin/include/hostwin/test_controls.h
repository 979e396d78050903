// Test controls of the host platform layer, for tests only: faults to inject
// and counters of live objects, so that a test can assert that a call gave
// back everything it took. Defined only in hostwin_test_controls, the tests'
// build of the library (never installed). Self-contained (no Windows types), so test sources
// compile unchanged on the Windows build, where tests/support links stand-ins
// and every test that needs a control skips itself first.
#pragma once

#include <hostwin/registry_controls.h>
#include <hostwin/com_controls.h>
#include <hostwin/crt_controls.h>
