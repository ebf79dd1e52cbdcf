#!/usr/bin/env bash
# Parsing time per URL: ours (bench/url_parse_bench) against Node's built-in `new URL`, on the
# same inputs in the same run. Builds nothing: expects build/bench/url_parse_bench.
#   URL_BENCH_MIN_TIME (default 2 s) and URL_BENCH_REPETITIONS (default 5, at least 2 for a median) set
#   our runs; URL_BENCH_ROUNDS (default 20) Node's timed rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${URL_PARSE_BENCH:-$root/build/bench/url_parse_bench}
[ -x "$bench" ] || { echo "url_parse_vs_node: $bench is not built (cmake --build build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --list >"$work/inputs.txt"
node_result=$(node "$root/bench/url_parse_node.mjs" "$work/inputs.txt" --filter "$work/common.txt")
"$bench" --inputs="$work/common.txt" --benchmark_min_time="${URL_BENCH_MIN_TIME:-2}" \
  --benchmark_repetitions="${URL_BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/ours.json"

node - "$work/ours.json" "$node_result" <<'JS'
const fs = require('node:fs');
const ours = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const node = JSON.parse(process.argv[3]);
const median = ours.benchmarks.find((b) => b.aggregate_name === 'median');
const oursNs = median.time_per_url * 1e9;
console.log(`inputs: ${median.urls} special-scheme URLs of urltestdata.json (${node.dropped} that Node rejects left out)`);
console.log(`ours: ${oursNs.toFixed(1)} ns/URL`);
console.log(`node: ${node.ns_per_url.toFixed(1)} ns/URL (new URL, ${process.version})`);
console.log(`ratio ours/node: ${(oursNs / node.ns_per_url).toFixed(2)}`);
JS
