// Times Node's built-in `new URL(input)` over the inputs of bench/url_parse_bench --list
// (one JSON string a line, in the file given as the first argument).
//   --filter OUT: writes the inputs Node accepts to OUT (Node's parser may follow an older
//   revision of the standard) and times only those.
// Prints one JSON object: { urls, dropped, ns_per_url }.
import { readFileSync, writeFileSync } from 'node:fs';

const [listFile, flag, filterOut] = process.argv.slice(2);
const all = readFileSync(listFile, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
const inputs = all.filter((input) => URL.canParse(input));
if (flag === '--filter') {
  writeFileSync(filterOut, inputs.map((input) => JSON.stringify(input) + '\n').join(''));
}
const rounds = Number(process.env.URL_BENCH_ROUNDS ?? 20);
let sink = 0;

function pass() {
  for (const input of inputs) sink += new URL(input).href.length;
}

// Warm up until the JIT has settled, then keep the fastest of several timed rounds.
const warmupEnd = process.hrtime.bigint() + 500_000_000n;
while (process.hrtime.bigint() < warmupEnd) pass();

let best = Infinity;
for (let round = 0; round < rounds; ++round) {
  let passes = 0;
  const start = process.hrtime.bigint();
  let now = start;
  while (now - start < 50_000_000n) {
    pass();
    ++passes;
    now = process.hrtime.bigint();
  }
  best = Math.min(best, Number(now - start) / (passes * inputs.length));
}
if (sink === 0) console.error('unexpected: nothing parsed');
console.log(JSON.stringify({ urls: inputs.length, dropped: all.length - inputs.length, ns_per_url: best }));
