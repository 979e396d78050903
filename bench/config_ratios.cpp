// The configuration reader and the setting lookup, each as a ratio to its
// floor measured in the same run: GetIntJson against reading the file raw,
// building its whole document with the JSON library and the three lookups
// ("floor A"); ReadJson against the library's parse of the same text already
// in memory; on the host also the peak heap of one call on a 100 MB file.
// Each time is the least of three batches of calls.
//
// Prints one line per figure: "ratio", its id, the two times in seconds (or
// peak bytes) and their ratio, tab-separated; scripts/bench makes the table.
// Usage: bench_config_ratios [--no-memory]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "config/json_scan.h"
#include "config_documents.h"
#include "modelinfo.h"
#include "modelinfo_c.h"

#if defined(MODELINFO_BENCH_SIMDJSON)
#  include <simdjson.h>
#endif

#if !defined(_WIN32)
#  include <atomic>
#  include <malloc.h>
#  include <new>
#endif

namespace {

using nlohmann::json;
using clock_type = std::chrono::steady_clock;

#if !defined(_WIN32)
// Live and peak heap bytes of the whole process: the library's allocations
// come here too, as the program's operators replace the global ones.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  std::size_t now = live_bytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}
void uncounted(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes.fetch_sub(malloc_usable_size(block));
  std::free(block);
}

// The most the heap grew over what it held before, while `body` ran.
std::size_t peak_growth(const std::function<void()>& body) {
  std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  body();
  return peak_bytes.load() - before;
}
#endif

struct pair_times {
  double figure, floor;
};

// The least time of one call of each of `calls` over three batches of calls
// each, about `batch_seconds` long, the batches taking turns so that all
// meet the machine in the same state.
std::vector<double> least_times_of(const std::vector<std::function<void()>>& calls, double batch_seconds = 0.25) {
  auto calls_per_batch = [&](const std::function<void()>& call) {
    auto start = clock_type::now();
    call();  // warm up, and size the batches
    double once = std::chrono::duration<double>(clock_type::now() - start).count();
    return std::max(1L, static_cast<long>(batch_seconds / std::max(once, 1e-7)));
  };
  auto batch = [](const std::function<void()>& call, long count) {
    auto start = clock_type::now();
    for (long i = 0; i < count; ++i) call();
    return std::chrono::duration<double>(clock_type::now() - start).count() / static_cast<double>(count);
  };
  std::vector<long> counts;
  for (const auto& call : calls) counts.push_back(calls_per_batch(call));
  std::vector<double> least(calls.size(), 1e300);
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < calls.size(); ++i) least[i] = std::min(least[i], batch(calls[i], counts[i]));
  return least;
}

// The same for a figure and its floor.
pair_times least_times(const std::function<void()>& figure, const std::function<void()>& floor,
                       double batch_seconds = 0.25) {
  std::vector<double> least = least_times_of({figure, floor}, batch_seconds);
  return {least[0], least[1]};
}

void report(const std::string& id, pair_times times) {
  std::printf("ratio\t%s\t%.9g\t%.9g\t%.4f\n", id.c_str(), times.figure, times.floor, times.figure / times.floor);
  std::fflush(stdout);
}

// The file's bytes, in one string of its size, read at once.
std::string read_raw(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  std::fseek(file, 0, SEEK_END);
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  text.resize(std::fread(&text[0], 1, text.size(), file));
  std::fclose(file);
  return text;
}

// The file as the text-mode stream of the shared-mode open delivers it.
std::string read_text_mode(const std::string& path) {
  std::FILE* file = _fsopen(path.c_str(), "r", _SH_DENYNO);
  if (file == nullptr) std::abort();
  std::string text(static_cast<std::size_t>(std::filesystem::file_size(path)) + 1, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), file));
  std::fclose(file);
  return text;
}

struct fixture {
  std::string path;
  std::string text;
  std::string name;  // the identified configuration, about halfway into the file
};

// `filler`, when given, is the value of a first member "~filler" that the
// lookup passes over: text of one kind (escapes, non-ASCII, numbers, depth).
fixture make_fixture(const std::filesystem::path& dir, std::size_t bytes, const char* label,
                     const std::string& filler = "") {
  fixture file;
  std::size_t configurations = 0;
  file.text = modelinfo::bench::config_document(bytes, &configurations);
  if (!filler.empty()) file.text.insert(1, "\"~filler\": " + filler + ",");
  file.name = modelinfo::bench::configuration_name(configurations / 2);
  file.path = (dir / (std::string("config-") + label + ".json")).string();
  std::ofstream(file.path, std::ios::binary) << file.text;
  return file;
}

volatile std::int32_t sink;

// About `bytes` of `part` repeated, as a JSON array.
std::string array_of(const std::string& part, std::size_t bytes) {
  std::string text = "[" + part;
  while (text.size() < bytes) text += "," + part;
  return text + "]";
}

// Nested arrays `depth` deep, repeated to about `bytes`.
std::string nested(std::size_t depth, std::size_t bytes) {
  return array_of(std::string(depth, '[') + "1" + std::string(depth, ']'), bytes);
}

// Floor A: the file read raw, its whole document, three member accesses and
// the conversion.
void floor_a(const fixture& file, const std::string& serial, const std::string& key) {
  json document = json::parse(read_raw(file.path));
  sink = document[file.name][serial][key].get<std::int32_t>();
}

void store_identity(const std::string& name, const std::string& serial) {
  std::vector<modelinfo_wchar> wide_name(name.begin(), name.end());
  std::vector<modelinfo_wchar> wide_serial(serial.begin(), serial.end());
  if (SetSystemConfigurationNameToRegistry(wide_name.data(), static_cast<int>(wide_name.size())) != 1 ||
      SetSerialNumberToRegistry(wide_serial.data(), static_cast<int>(wide_serial.size())) != 1) {
    std::fprintf(stderr, "cannot store the identity\n");
    std::exit(1);
  }
  std::fflush(stdout);
}

// A fixture of a text of its own, `name` the configuration to identify.
fixture text_fixture(const std::filesystem::path& dir, const char* label, std::string text, std::string name) {
  fixture file{(dir / (std::string("config-") + label + ".json")).string(), std::move(text), std::move(name)};
  std::ofstream(file.path, std::ios::binary) << file.text;
  return file;
}

#if defined(MODELINFO_BENCH_SIMDJSON)
// The anchor: simdjson's DOM, fully validating, its parser kept between
// calls, reading the same file and making the same three lookups and the
// conversion.
simdjson::dom::parser anchor_parser;

std::int32_t anchor_value(simdjson::dom::element value) {
  if (value.is_bool()) return value.get_bool().value() ? 1 : 0;
  if (value.is_int64()) return static_cast<std::int32_t>(value.get_int64().value());
  if (value.is_uint64()) return static_cast<std::int32_t>(value.get_uint64().value());
  return static_cast<std::int32_t>(value.get_double().value());
}

void anchor(const fixture& file, const std::string& serial, const std::string& key) {
  simdjson::padded_string text = simdjson::padded_string::load(file.path);
  simdjson::dom::element document = anchor_parser.parse(text);
  sink = anchor_value(document[file.name][serial][key]);
}
#endif

// GetIntJson on `file` against floor A, and where it is built the anchor
// against floor A and GetIntJson against the anchor, in one set of batches.
void measure_lookup(const std::string& id, const fixture& file, const std::string& serial, const std::string& key) {
  store_identity(file.name, serial);
  std::vector<std::function<void()>> calls = {[&] { sink = GetIntJson(key.c_str(), file.path); },
                                              [&] { floor_a(file, serial, key); }};
#if defined(MODELINFO_BENCH_SIMDJSON)
  try {
    anchor(file, serial, key);
    calls.emplace_back([&] { anchor(file, serial, key); });
  } catch (const simdjson::simdjson_error& error) {
    std::printf("anchor\t%s\trefuses the file: %s\n", id.c_str(), error.what());
  }
#endif
  std::vector<double> least = least_times_of(calls);
  report("get_int_json_" + id, {least[0], least[1]});
  if (least.size() == 3) {
    report("simdjson_" + id, {least[2], least[1]});
    report("over_simdjson_" + id, {least[0], least[2]});
  }
}

}  // namespace

#if !defined(_WIN32)
void* operator new(std::size_t size) { return counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* block = std::malloc(size ? size : 1);
  return block ? counted(block) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  void* block = std::malloc(size ? size : 1);
  return block ? counted(block) : nullptr;
}
void operator delete(void* block) noexcept { uncounted(block); }
void operator delete[](void* block) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { uncounted(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { uncounted(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { uncounted(block); }
#endif

int main(int argc, char** argv) {
  bool memory = !(argc > 1 && std::strcmp(argv[1], "--no-memory") == 0);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("modelinfo-bench-" + std::to_string(std::rand()) + std::to_string(clock_type::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const std::string serial = "K";
  const std::string key = modelinfo::bench::setting_key(0);

  struct size_case {
    const char* label;
    std::size_t bytes;
  };
  const size_case sizes[] = {{"1k", 1024}, {"100k", 100 * 1024}, {"10m", 10 * 1024 * 1024}};
  for (const size_case& size : sizes) {
    fixture file = make_fixture(dir, size.bytes, size.label);
    measure_lookup(size.label, file, serial, key);
    report(std::string("read_json_") + size.label,
           least_times([&] { json document = ReadJson(file.path); }, [&] { json document = json::parse(file.text); }));

    if (size.bytes == 100 * 1024) {
      // Fifty settings at start-up: fifty calls, against one parse and fifty lookups.
      std::vector<std::string> keys;
      for (std::size_t k = 0; k < 50; ++k)
        keys.push_back(modelinfo::bench::setting_key(k % modelinfo::bench::setting_count));
      report("fifty_calls_100k", least_times(
                                     [&] {
                                       for (const std::string& each : keys) sink = GetIntJson(each.c_str(), file.path);
                                     },
                                     [&] {
                                       json document = json::parse(read_raw(file.path));
                                       for (const std::string& each : keys)
                                         sink = document[file.name][serial][each].get<std::int32_t>();
                                     }));
    }
    if (size.bytes == 10 * 1024 * 1024) {
      // Text mode (CR LF folded, 0x1A cut) against the same file read raw.
      report("text_read_10m", least_times([&] { std::string text = read_text_mode(file.path); },
                                          [&] { std::string text = read_raw(file.path); }));
    }
    if (size.bytes != 10 * 1024 * 1024) {
      // The identification every call makes, which floor A leaves out.
      char name[MODELINFO_NAME_SIZE], serial_text[MODELINFO_SERIAL_SIZE];
      report(std::string("identification_") + size.label,
             least_times([&] { GetModelInfo(name, serial_text); }, [&] { floor_a(file, serial, key); }));
    }
    if (size.bytes == 1024) {
      // What opening and reading a small file costs by itself, against its parse.
      report("raw_read_1k", least_times([&] { std::string text = read_raw(file.path); },
                                        [&] { json document = json::parse(file.text); }));
    }
    std::filesystem::remove(file.path);
  }

  // Files heavy in one kind of text, each 100 KB, of which 90 KB filler
  // before the configurations: no kind may cost more than the plain one.
  struct kind_case {
    const char* label;
    std::string filler;
  };
  const kind_case kinds[] = {
      {"escapes", array_of(R"("line\n\ttab \"quoted\" back\\slash \u00e9\ud83d\ude00 \/")", 90 * 1024)},
      {"non_ascii", array_of("\"Grüße, Καλημέρα, こんにちは, Привет, 😀 naïve café\"", 90 * 1024)},
      {"numbers", array_of("-1234567.8912345678e-12, 18446744073709551616123, 0.000000000000123456789", 90 * 1024)},
      {"deep", nested(500, 90 * 1024)},
  };
  for (const kind_case& kind : kinds) {
    fixture file = make_fixture(dir, 10 * 1024, kind.label, kind.filler);
    measure_lookup(std::string(kind.label) + "_100k", file, serial, key);
    std::filesystem::remove(file.path);
  }

  // The shapes that once cost more than a parse, each about 100 KB.
  {
    std::vector<fixture> shapes;
    shapes.push_back(make_fixture(dir, 10 * 1024, "edge_numbers", array_of("1e308", 90 * 1024)));
    // 8,000 top-level members, every name written with an escape, the wanted one last.
    std::string names = "{";
    for (int n = 0; n < 8000; ++n) names += "\"\\u0041" + std::to_string(100000 + n) + "\": 0, ";
    names += "\"\\u0041999999\": {\"" + serial + "\": {\"" + key + "\": 80}}}";
    shapes.push_back(text_fixture(dir, "escaped_names", names, "A999999"));
    // CR LF line ends throughout.
    fixture plain = make_fixture(dir, 100 * 1024, "crlf");
    std::string crlf;
    for (char c : plain.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    shapes.push_back(text_fixture(dir, "crlf", crlf, plain.name));
    // 5,000 keys under the wanted serial number, the wanted key last.
    std::string keys = "{\"BRD0000001\": {\"" + serial + "\": {";
    for (int k = 0; k < 5000; ++k) keys += "\"Extra" + std::to_string(10000 + k) + "\": " + std::to_string(k) + ", ";
    keys += "\"" + key + "\": 80}}}";
    shapes.push_back(text_fixture(dir, "many_keys", keys, "BRD0000001"));
    // A blob of 100 KB in the wanted configuration, before its serial number.
    std::string blob = "{\"BRD0000001\": {\"~blob\": " +
                       array_of(R"({"a": [1, 2.5, "text", true, null], "b": {"c": "d"}})", 100 * 1024) + ", \"" +
                       serial + "\": {\"" + key + "\": 80}}}";
    shapes.push_back(text_fixture(dir, "blob", blob, "BRD0000001"));
    for (const fixture& file : shapes) {
      std::string label = file.path.substr(file.path.rfind("config-") + 7);
      measure_lookup(label.substr(0, label.size() - 5) + "_100k", file, serial, key);
      std::filesystem::remove(file.path);
    }
    std::filesystem::remove(plain.path);
  }

  {
    // The scan alone, in memory, against the library's parse of the same text.
    std::string text = modelinfo::bench::config_document(10 * 1024 * 1024);
    modelinfo::scanned_text scanned;
    pair_times times = least_times([&] { sink = modelinfo::scan_json_text(text, scanned) ? 1 : 0; },
                                   [&] { json document = json::parse(text); });
    report("scan_10m", times);
    std::printf("rate\tscan_10m\t%.3f\n", static_cast<double>(text.size()) / times.figure / 1e9);
    using modelinfo::scan_instructions;
    std::vector<std::pair<scan_instructions, const char*>> sets = {{scan_instructions::portable, "scan_portable_10m"}};
    if (modelinfo::widest_scan_instructions() != scan_instructions::portable)
      sets.emplace_back(scan_instructions::ssse3, "scan_ssse3_10m");
    if (modelinfo::widest_scan_instructions() == scan_instructions::avx2)
      sets.emplace_back(scan_instructions::avx2, "scan_avx2_10m");
    for (auto [with, id] : sets) {
      pair_times alone = least_times([&] { sink = modelinfo::scan_json_text(text, scanned, with) ? 1 : 0; },
                                     [&] { json document = json::parse(text); });
      report(id, alone);
      std::printf("rate\t%s\t%.3f\n", id, static_cast<double>(text.size()) / alone.figure / 1e9);
    }
  }

  {
    // Fifty settings in one call of the C interface, against one setting.
    fixture file = make_fixture(dir, 100 * 1024, "100k");
    store_identity(file.name, serial);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < 50; ++k) names.push_back(modelinfo::bench::setting_key(k));
    std::vector<const char*> keys;
    for (const std::string& name : names) keys.push_back(name.c_str());
    std::vector<std::int32_t> values(keys.size());
    std::vector<modelinfo_status> statuses(keys.size());
    report("get_ints_50_100k", least_times(
                                   [&] {
                                     (void)modelinfo_get_ints(file.path.c_str(), keys.data(), keys.size(),
                                                              values.data(), statuses.data(), nullptr);
                                   },
                                   [&] {
                                     std::int32_t value = 0;
                                     (void)modelinfo_get_int(keys[0], file.path.c_str(), &value, nullptr);
                                   }));
    std::filesystem::remove(file.path);
  }

#if !defined(_WIN32)
  if (memory) {
    // One call on a 100 MB file, against today's way of answering it: the
    // whole document read by ReadJson and walked.
    fixture file = make_fixture(dir, 100 * 1024 * 1024, "100m");
    store_identity(file.name, serial);
    std::string().swap(file.text);
    std::size_t lookup = peak_growth([&] { sink = GetIntJson(key.c_str(), file.path); });
    std::size_t walk = peak_growth([&] {
      json document = ReadJson(file.path);
      char name[MODELINFO_NAME_SIZE] = {};
      char serial_text[MODELINFO_SERIAL_SIZE] = {};
      GetModelInfo(name, serial_text);
      sink = document[name][serial_text][key].get<std::int32_t>();
    });
    report("get_int_json_peak_100m", {static_cast<double>(lookup), static_cast<double>(walk)});
    report("get_int_json_peak_over_file_100m",
           {static_cast<double>(lookup), static_cast<double>(std::filesystem::file_size(file.path))});
    // ReadJson, against the text and the library's own document of it.
    std::size_t read = peak_growth([&] { json document = ReadJson(file.path); });
    std::size_t parse = peak_growth([&] {
      std::string text = read_raw(file.path);
      json document = json::parse(text);
    });
    report("read_json_peak_100m", {static_cast<double>(read), static_cast<double>(parse)});
    std::filesystem::remove(file.path);
  }
#else
  (void)memory;
#endif
  std::filesystem::remove_all(dir);
  return 0;
}
