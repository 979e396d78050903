#!/usr/bin/env bash
# The identity read (ReadSystemConfigurationNameFromRegistry: open, query,
# close) on the host store and under Wine, in one run, with their ratio.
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

host_us=$("$host_bench" --benchmark_filter='^identity_read$' --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.3f" % (b["real_time"] if b["time_unit"]=="us" else b["real_time"]/1000))')
wine_us=$("$windows_build/wine-run" "$wine_bench" 20000 | tr -d '\r')

echo "identity read, host store:  $host_us us"
echo "identity read, under Wine:  $wine_us us"
python3 -c "print('host / Wine: %.4f' % ($host_us / $wine_us))"
