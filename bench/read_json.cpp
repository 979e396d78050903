// ReadJson against nlohmann::json::parse of the same text already in memory:
// what reading the file and the first-member-wins builder cost over the parse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "modelinfo.h"

namespace {

// A configuration-shaped document of about `bytes` bytes.
std::string make_document(std::size_t bytes) {
  std::string text = "{\n";
  // Whole models are appended until the text reaches `bytes`, so the result overshoots by up to
  // one model plus the closing brace; zero bytes gives an empty object.
  for (int model = 0; text.size() < bytes; ++model) {
    text += (model ? ",\n" : "");
    text += "  \"MODEL" + std::to_string(model) + "\": {\"0\": {";
    for (int key = 0; key < 20; ++key)
      text += (key ? ", " : "") + std::string("\"Setting") + std::to_string(key) +
              "\": " + std::to_string(key * 37 + model);
    text += "}, \"1\": {\"Flag\": true, \"Gain\": 2.5, \"Name\": \"board\"}}";
  }
  return text + "\n}\n";
}

struct fixture_file {
  std::string path;
  std::string text;
};

// Makes the text and its file on the first request for a size and returns the cached pair
// afterwards, so repeated runs of a benchmark reuse one file. The references stay valid as sizes
// are added, because map nodes don't move.
const fixture_file& fixture(std::size_t bytes) {
  static std::map<std::size_t, fixture_file> files;
  auto found = files.find(bytes);
  if (found != files.end()) return found->second;
  fixture_file file;
  file.text = make_document(bytes);
  file.path =
      (std::filesystem::temp_directory_path() / ("modelinfo-bench-" + std::to_string(bytes) + ".json")).string();
  // The temporary stream closes at the end of this statement, so the text is flushed before
  // ReadJson opens the path.
  std::ofstream(file.path, std::ios::binary) << file.text;
  return files.emplace(bytes, std::move(file)).first->second;
}

void read_json_from_file(benchmark::State& state) {
  const fixture_file& file = fixture(static_cast<std::size_t>(state.range(0)));
  // The returned document is destroyed within the iteration, so its teardown is timed here just as
  // in parse_in_memory.
  for (auto _ : state) benchmark::DoNotOptimize(ReadJson(file.path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
}

void parse_in_memory(benchmark::State& state) {
  const fixture_file& file = fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(file.text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
}

constexpr int64_t kilobyte = 1024, megabyte = 1024 * 1024;
// Both benchmarks need the same sizes and unit: the reporter pairs them by the size in their names
// and divides their times unconverted.
BENCHMARK(read_json_from_file)->Arg(kilobyte)->Arg(megabyte)->Arg(50 * megabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(parse_in_memory)->Arg(kilobyte)->Arg(megabyte)->Arg(50 * megabyte)->Unit(benchmark::kMicrosecond);

// Prints ReadJson's time over the in-memory parse for each size.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      auto slash = name.find('/');
      // "read_json_from_file/1024" is stored under "1024", then "read_json_from_file"; a repeated
      // run overwrites the earlier time.
      times_[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [size, times] : times_) {
      // A size for which a filter left out either benchmark gets no ratio.
      if (times.count("read_json_from_file") && times.count("parse_in_memory"))
        std::printf("ratio ReadJson / parse, %s bytes: %.2f\n", size.c_str(),
                    times["read_json_from_file"] / times["parse_in_memory"]);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Asking for the fixture again yields the path to remove; a size that no benchmark used is first
  // created here.
  for (std::size_t bytes : {kilobyte, megabyte, 50 * megabyte}) std::remove(fixture(bytes).path.c_str());
  return 0;
}
