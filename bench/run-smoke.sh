#!/usr/bin/env bash
# Runs every benchmark once at its smallest size, to show that each still works; no timing is judged.
# Builds nothing: expects build/ to hold the shell and the benchmarks. Needs root (tests/env/testenv).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Google Benchmark programs: a benchmark that reports an error, or a program that runs none, fails.
ran=0
for bench in "$build"/bench/*_bench; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  "$bench" --benchmark_min_time=0.001 --benchmark_format=json >"$work/$name.json" 2>"$work/$name.err" || {
    cat "$work/$name.err" >&2
    exit 1
  }
  node - "$work/$name.json" "$name" <<'JS'
const fs = require('node:fs');
const [file, name] = process.argv.slice(2);
const {benchmarks} = JSON.parse(fs.readFileSync(file, 'utf8'));
const failed = benchmarks.filter((b) => b.error_occurred || !(b.iterations > 0));
for (const b of failed) console.error(`${name}: ${b.name}: ${b.error_message ?? 'no iterations'}`);
if (benchmarks.length === 0) console.error(`${name}: no benchmark ran`);
if (failed.length > 0 || benchmarks.length === 0) process.exit(1);
console.log(`${name}: ${benchmarks.map((b) => b.name).join(', ')}`);
JS
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "run-smoke: no *_bench program in $build/bench" >&2; exit 1; }

URL_BENCH_MIN_TIME=0.001 URL_BENCH_REPETITIONS=2 URL_BENCH_ROUNDS=1 \
  URL_PARSE_BENCH="$build/bench/url_parse_bench" "$root/bench/url_parse_vs_node.sh"
export ORVIK_SHELL=${ORVIK_SHELL:-$build/src/main/orvik-desktop-shell}
export BARE_WEBVIEW=${BARE_WEBVIEW:-$build/bench/bare_webview}
STARTUP_RUNS=1 INVOKE_RUNS=1 "$root/bench/run-webview-benches.sh"
DOWNLOAD_RUNS=1 DOWNLOAD_MIB=4 "$root/bench/run-download-bench.sh"
PAYLOAD_RUNS=1 PAYLOAD_MIB=1 "$root/bench/run-payload-bench.sh"
echo "run-smoke: every benchmark ran once"
