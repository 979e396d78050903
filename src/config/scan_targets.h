// The instruction sets the settings scan is compiled for beside its portable
// code, as function attributes: nothing is built with -march, and which code
// runs is chosen at run time from what the processor offers.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#  include <immintrin.h>
#  define MODELINFO_SCAN_X86 1
#  define MODELINFO_SSSE3 __attribute__((target("ssse3,sse4.2,popcnt,pclmul")))
#  define MODELINFO_AVX2 __attribute__((target("avx2,popcnt,bmi,pclmul")))
#endif
