// The identity read under Wine, for bench/registry_vs_wine.sh: the mean time
// of ReadSystemConfigurationNameFromRegistry over many calls, in microseconds.
// Usage: bench_registry_wine [ITERATIONS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "modelinfo.h"

int main(int argc, char** argv) {
  long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  const modelinfo_wchar name[] = MODELINFO_WIDE("MODEL-T");
  if (SetSystemConfigurationNameToRegistry(name, 8) != 1) return 1;
  modelinfo_wchar buffer[MODELINFO_NAME_SIZE];
  for (int i = 0; i < 200; ++i)
    ReadSystemConfigurationNameFromRegistry(buffer, MODELINFO_NAME_SIZE);  // warm up wineserver
  auto start = std::chrono::steady_clock::now();
  int read = 0;
  for (long i = 0; i < iterations; ++i) read += ReadSystemConfigurationNameFromRegistry(buffer, MODELINFO_NAME_SIZE);
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  if (read != iterations) return 1;
  std::printf("%.3f\n", elapsed.count() / static_cast<double>(iterations));
  return 0;
}
