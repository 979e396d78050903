// The C interface's cost over the C++ exports it wraps, each as a ratio to
// the export measured in the same run: identify with a stored identity,
// get-int on documents of 1 KB and 100 KB, the whole document of 100 KB (its
// read, parse and serialization against ReadJson's read and parse), and the
// serialization alone as a ratio of the parse. Each time is the least of five
// batches of calls, the batches of the two taking turns.
//
// Prints one line per figure: "ratio", its id, the two times in seconds and
// their ratio, tab-separated. Usage: bench_c_interface
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config_documents.h"
#include "modelinfo.h"
#include "modelinfo_c.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct pair_times {
  double figure, floor;
};

double seconds_per_call(const std::function<void()>& call, long calls) {
  auto start = clock_type::now();
  for (long i = 0; i < calls; ++i) call();
  return std::chrono::duration<double>(clock_type::now() - start).count() / static_cast<double>(calls);
}

pair_times least_times(const std::function<void()>& figure, const std::function<void()>& floor) {
  constexpr double batch_seconds = 0.2;
  long calls = std::max(1L, static_cast<long>(batch_seconds / std::max(seconds_per_call(floor, 1), 1e-7)));
  pair_times least{1e300, 1e300};
  for (int round = 0; round < 5; ++round) {
    least.figure = std::min(least.figure, seconds_per_call(figure, calls));
    least.floor = std::min(least.floor, seconds_per_call(floor, calls));
  }
  return least;
}

void report(const char* id, pair_times times) {
  std::printf("ratio\t%s\t%.9g\t%.9g\t%.4f\n", id, times.figure, times.floor, times.figure / times.floor);
  std::fflush(stdout);
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "bench_c_interface: %s\n", what);
  std::exit(1);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "modelinfo-bench-c-interface";
  fs::create_directories(dir);
#if !defined(_WIN32)
  // A store of the benchmark's own on the host; under Wine the prefix's.
  std::string store = (dir / "registry.db").string();
  ::setenv("MODELINFO_REGISTRY", store.c_str(), 1);
#endif

  // The identity both sides find stored: the first configuration's, K.
  std::u16string name16(u"BRD0000000");
  std::basic_string<modelinfo_wchar> name(name16.begin(), name16.end());
  std::basic_string<modelinfo_wchar> serial(1, static_cast<modelinfo_wchar>('K'));
  require(SetSystemConfigurationNameToRegistry(name.c_str(), static_cast<int>(name.size() + 1)) == 1, "store name");
  require(SetSerialNumberToRegistry(serial.c_str(), 2) == 1, "store serial");
  std::fflush(stdout);

  char cxx_name[MODELINFO_NAME_SIZE];
  char cxx_serial[MODELINFO_SERIAL_SIZE];
  char c_name[MODELINFO_NAME_SIZE];
  char c_serial[MODELINFO_SERIAL_SIZE];
  modelinfo_error error;
  report("identify (stored)",
         least_times([&] { modelinfo_identify(c_name, sizeof c_name, c_serial, sizeof c_serial, &error); },
                     [&] { GetModelInfo(cxx_name, cxx_serial); }));
  require(std::string(c_name) == "BRD0000000" && std::string(cxx_name) == c_name, "the stored identity");

  for (auto [bytes, label] : {std::pair<std::size_t, const char*>{1024, "1 KB"}, {100 * 1024, "100 KB"}}) {
    std::string path = (dir / (std::string("config-") + std::to_string(bytes) + ".json")).string();
    std::ofstream(path, std::ios::binary) << modelinfo::bench::config_document(bytes);
    int32_t c_value = 0;
    int cxx_value = 0;
    std::string id = std::string("get-int, ") + label;
    report(id.c_str(), least_times([&] { modelinfo_get_int("PanelBrightness", path.c_str(), &c_value, &error); },
                                   [&] { cxx_value = GetIntJson("PanelBrightness", path); }));
    require(c_value == cxx_value && c_value == 80, "the setting");

    if (bytes < 100 * 1024) continue;
    nlohmann::json document;
    report("document, 100 KB (read, parse, serialize / ReadJson)", least_times(
                                                                       [&] {
                                                                         char* text = nullptr;
                                                                         modelinfo_read_json(path.c_str(), &text,
                                                                                             nullptr, &error);
                                                                         modelinfo_free(text);
                                                                       },
                                                                       [&] { document = ReadJson(path); }));
    std::string serialized;
    report("serialization of the 100 KB document / ReadJson",
           least_times([&] { serialized = document.dump(); }, [&] { document = ReadJson(path); }));
  }
  fs::remove_all(dir);
  return 0;
}
