// An identity read on the host store: ReadSystemConfigurationNameFromRegistry
// (open, query, close), and the same read of a missing value. The store is a
// file of the benchmark's own unless MODELINFO_REGISTRY names one; a store
// this process may not write (run as another user) is read as it is, with no
// write benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "modelinfo.h"

namespace {

void identity_read(benchmark::State& state) {
  modelinfo_wchar buffer[21];
  for (auto _ : state) benchmark::DoNotOptimize(ReadSystemConfigurationNameFromRegistry(buffer, 21));
}

void identity_read_missing_value(benchmark::State& state) {
  modelinfo_wchar buffer[21];
  for (auto _ : state) benchmark::DoNotOptimize(ReadModelNameFromRegistry(buffer, 21));
}

void identity_write(benchmark::State& state) {
  const modelinfo_wchar text[] = MODELINFO_WIDE("MODEL-T\0");
  for (auto _ : state) benchmark::DoNotOptimize(SetSystemConfigurationNameToRegistry(text, 8));
}

BENCHMARK(identity_read)->Unit(benchmark::kMicrosecond);
BENCHMARK(identity_read_missing_value)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string store;
  if (std::getenv("MODELINFO_REGISTRY") == nullptr) {
    store = (std::filesystem::temp_directory_path() / "modelinfo-bench-registry.db").string();
    ::setenv("MODELINFO_REGISTRY", store.c_str(), 1);
  }
  const modelinfo_wchar name[] = MODELINFO_WIDE("MODEL-T");
  modelinfo_wchar buffer[21];
  if (SetSystemConfigurationNameToRegistry(name, 8) == 1)
    benchmark::RegisterBenchmark("identity_write", identity_write)->Unit(benchmark::kMicrosecond);
  else if (ReadSystemConfigurationNameFromRegistry(buffer, 21) != 1)
    return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!store.empty()) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store + suffix, ignored);
  }
  return 0;
}
