#!/usr/bin/env bash
# The host store's figures beside Wine's registry read, in one run: the
# identity read (ReadSystemConfigurationNameFromRegistry: open, query, close)
# served from the parsed store, the first read after another process wrote
# the store, and a write with its syncs; then the identity read under Wine and
# the ratio of the two reads.
# Usage: bench/registry_vs_wine.sh [HOST_BUILD] [WINDOWS_BUILD]
# (defaults build/host and build/windows; both must be built).
set -euo pipefail
cd "$(dirname "$0")/.."
host_build=${1:-build/host}
windows_build=${2:-build/windows}

host_bench="$host_build/bin/bench_registry"
wine_bench="$windows_build/bin/bench_registry_wine.exe"
for program in "$host_bench" "$wine_bench"; do
  [[ -x "$program" || -f "$program" ]] || { echo "missing $program: build both presets first" >&2; exit 2; }
done

host_json=$("$host_bench" --benchmark_format=json 2>/dev/null)
figure() {
  /usr/bin/python3 -c 'import json,sys
scale = {"ns": 0.001, "us": 1, "ms": 1000, "s": 1000000}
for b in json.loads(sys.argv[1])["benchmarks"]:
    if b["name"].split("/")[0] == sys.argv[2]:
        print("%.3f" % (b["real_time"] * scale[b["time_unit"]]))
        break' "$host_json" "$1"
}
host_us=$(figure identity_read)
after_write_us=$(figure identity_read_after_another_process_wrote)
write_us=$(figure identity_write)
wine_us=$("$windows_build/wine-run" "$wine_bench" 20000 | tr -d '\r')

echo "identity read, host store (parsed store kept):       $host_us us"
echo "identity read, host store, after another's write:    ${after_write_us:-n/a} us"
echo "identity write, host store (file and folder synced): ${write_us:-n/a} us"
echo "identity read, under Wine:                           $wine_us us"
/usr/bin/python3 -c "print('host / Wine (identity read): %.4f' % ($host_us / $wine_us))"
