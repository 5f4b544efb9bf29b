#!/usr/bin/env bash
# Runs one fuzz target for the given minutes: bash fuzz/run.sh decode|extract|command_path|adlist [MINUTES]
# Needs the fuzz build: see the README's "Fuzzing" section.
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
minutes=${2:-10}
seeds=fuzz/seeds/${name%_path}
corpus=build-fuzz/corpus/$name
mkdir -p "$corpus" build-fuzz/crashes
dict=fuzz/ticket.dict
[ "$name" = adlist ] && dict=fuzz/adlist.dict
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec build-fuzz/fuzz/fuzz_$name -max_total_time=$((minutes * 60)) -dict=$dict \
  -artifact_prefix=build-fuzz/crashes/$name- -print_final_stats=1 "$corpus" "$seeds"
