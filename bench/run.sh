#!/bin/bash
# Builds the benchmarks in Release (build-bench/, beside this folder) and prints
# one table: decoding, extraction, end to end, start-up and memory, unchanged
# refreshes and pages over the caps, the store of offers seen, each against its
# baseline or goal, all measured now on the same generated inputs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELMO_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMO_BUILD_BENCH=ON -DPELMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_make_inputs bench_pipeline bench_pcre2 bench_window bench_bare_window bench_fetch bench_store bench_pattern sample-site >/dev/null
exec python3 "$root/bench/report.py" "$build"
