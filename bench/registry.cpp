// The identity store on the host: a read served from the parsed store
// (ReadSystemConfigurationNameFromRegistry: open, query, close), the same
// read of a missing value, the first read after another process replaced the
// store, and a write with its syncs. The store is a file of the benchmark's
// own unless MODELINFO_REGISTRY names one; a store this process may not write
// (run as another user) is read as it is, with no write benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "modelinfo.h"

namespace {

void identity_read(benchmark::State& state) {
  modelinfo_wchar buffer[MODELINFO_NAME_SIZE];
  for (auto _ : state) benchmark::DoNotOptimize(ReadSystemConfigurationNameFromRegistry(buffer, MODELINFO_NAME_SIZE));
}

void identity_read_missing_value(benchmark::State& state) {
  modelinfo_wchar buffer[MODELINFO_NAME_SIZE];
  for (auto _ : state) benchmark::DoNotOptimize(ReadModelNameFromRegistry(buffer, MODELINFO_NAME_SIZE));
}

void identity_write(benchmark::State& state) {
  const modelinfo_wchar text[] = MODELINFO_WIDE("MODEL-T\0");
  for (auto _ : state) benchmark::DoNotOptimize(SetSystemConfigurationNameToRegistry(text, 8));
}

// Another process writes the store (a child that writes each time it is
// asked, untimed); the read that follows finds a new file and reads it.
void identity_read_after_another_process_wrote(benchmark::State& state) {
  int ask[2];
  int done[2];
  if (::pipe(ask) != 0 || ::pipe(done) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ask[1]);  // so that the parent's close ends the loop
    ::close(done[0]);
    const modelinfo_wchar text[] = MODELINFO_WIDE("MODEL-T\0");
    char request = 0;
    while (::read(ask[0], &request, 1) == 1) {
      char result = SetSystemConfigurationNameToRegistry(text, 8) == 1 ? 1 : 0;
      if (::write(done[1], &result, 1) != 1) break;
    }
    ::_exit(0);
  }
  ::close(ask[0]);
  ::close(done[1]);
  modelinfo_wchar buffer[MODELINFO_NAME_SIZE];
  for (auto _ : state) {
    state.PauseTiming();
    char request = 1;
    char result = 0;
    if (::write(ask[1], &request, 1) != 1 || ::read(done[0], &result, 1) != 1 || result != 1) {
      state.SkipWithError("the other process failed to write");
      break;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReadSystemConfigurationNameFromRegistry(buffer, MODELINFO_NAME_SIZE));
  }
  ::close(ask[1]);
  ::close(done[0]);
  ::waitpid(writer, nullptr, 0);
}

BENCHMARK(identity_read)->Unit(benchmark::kMicrosecond);
BENCHMARK(identity_read_missing_value)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string store;
  if (std::getenv("MODELINFO_REGISTRY") == nullptr) {
    store = (std::filesystem::temp_directory_path() / "modelinfo-bench-registry").string();
    ::setenv("MODELINFO_REGISTRY", store.c_str(), 1);
  }
  const modelinfo_wchar name[] = MODELINFO_WIDE("MODEL-T");
  modelinfo_wchar buffer[MODELINFO_NAME_SIZE];
  if (SetSystemConfigurationNameToRegistry(name, 8) == 1) {
    benchmark::RegisterBenchmark("identity_read_after_another_process_wrote",
                                 identity_read_after_another_process_wrote)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(200);  // each costs another process's write, untimed
    benchmark::RegisterBenchmark("identity_write", identity_write)->Unit(benchmark::kMicrosecond)->Iterations(200);
  } else if (ReadSystemConfigurationNameFromRegistry(buffer, MODELINFO_NAME_SIZE) != 1) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!store.empty()) {
    std::error_code ignored;
    for (const char* suffix : {"", ".lock", ".new"}) std::filesystem::remove(store + suffix, ignored);
  }
  return 0;
}
