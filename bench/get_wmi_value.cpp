// GetWmiValue over the host layer's repository: what one call costs (COM set
// up and torn down, a connection, the query and the walk) as the number of
// instances or of array elements grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modelinfo.h"

namespace {

// Points the host layer at a repository with `instances` instances of
// Bench_Class, each holding a string "Name" and a string array "Options" of
// `elements` entries.
void use_repository(int instances, int elements) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < instances; ++i) {
    nlohmann::json options = nlohmann::json::array();
    for (int e = 0; e < elements; ++e) options.push_back("option " + std::to_string(e));
    list.push_back({{"Name", "instance " + std::to_string(i)}, {"Options", options}});
  }
  static const std::string path =
      (std::filesystem::temp_directory_path() / "modelinfo-bench-wmi-repository.json").string();
  std::ofstream(path, std::ios::binary) << nlohmann::json{{"ROOT\\BENCH", {{"Bench_Class", list}}}}.dump();
  ::setenv("MODELINFO_WMI_REPOSITORY", path.c_str(), 1);
}

void run(benchmark::State& state, const char* property, bool is_array, std::size_t expected) {
  for (auto _ : state) {
    std::vector<std::string> values;
    GetWmiValue("ROOT\\BENCH", "Bench_Class", property, is_array, &values);
    if (values.size() != expected) {
      state.SkipWithError("unexpected number of entries");
      break;
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(expected));
}

void scalar_over_instances(benchmark::State& state) {
  int instances = static_cast<int>(state.range(0));
  use_repository(instances, 1);
  run(state, "Name", false, static_cast<std::size_t>(instances));
}
BENCHMARK(scalar_over_instances)->Arg(1)->Arg(16)->Arg(256);

void array_elements_of_one_instance(benchmark::State& state) {
  int elements = static_cast<int>(state.range(0));
  use_repository(1, elements);
  run(state, "Options", true, static_cast<std::size_t>(elements));
}
BENCHMARK(array_elements_of_one_instance)->Arg(1)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
