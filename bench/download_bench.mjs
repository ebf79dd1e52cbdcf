// Page-fed download throughput: a 64 MiB installer through the shell's add-on install bridge (downloaded
// by the page from the local server, streamed in 2 MiB base64 chunks, installed by the stand-in cmd that
// exits 0) against the bare WebKitGTK program, whose page downloads the same file and posts the same
// base64 text to native code in 2 MiB messages.
// Run by run-download-bench.sh inside tests/env/testenv and dbus-run-session.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {makeHome, median, StandInServer, start, startDisplay, stop, stopAll} from '../tests/e2e/lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const programs = {shell: process.env.ORVIK_SHELL, bare: process.env.BARE_WEBVIEW};
const RUNS = Number(process.env.DOWNLOAD_RUNS ?? 5);
const SIZE = Number(process.env.DOWNLOAD_MIB ?? 64) * 1024 * 1024;
const ORIGIN = 'https://panel.orvik.example';
const INSTALLER = crypto.randomBytes(SIZE);

const display = await startDisplay();
const home = makeHome('orvik-bench-download-');
const tmpDir = path.join(home.root, 'tmp');
fs.mkdirSync(tmpDir, {mode: 0o700});
const server = new StandInServer({
  cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY,
  extraFiles: {'/app/fennet-desktop': path.join(here, 'pages', 'download.html')},
});
server.handle((entry, response) => {
  if (!entry.url.startsWith('/bench/installer.exe')) return false;
  response.writeHead(200, {'Content-Type': 'application/octet-stream', 'Content-Length': INSTALLER.length});
  response.end(INSTALLER);
  return true;
});
await server.listen();
const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8', TMPDIR: tmpDir,
             PATH: `${path.join(here, '..', 'tests', 'stand-ins')}:${process.env.PATH}`};

// One run; gives the page's result: ms from start to end (and for the bare page encodeMs, sendMs).
async function downloadOnce(program, run, phase = 'all') {
  const query = `?prog=${program}&run=${run}&phase=${phase}`;
  const child = start(programs[program], [`${ORIGIN}/app/fennet-desktop${query}`], {env});
  const entry = await server.waitForRequest((request) => request.url === `/bench/download-result${query}`, 120000,
                                            `${program} download result`);
  await stop(child);
  const result = JSON.parse(entry.body);
  if (result.error) throw new Error(`${program}: ${result.error}`);
  if (result.bytes !== SIZE) throw new Error(`${program}: ${result.bytes} bytes of ${SIZE}`);
  return result;
}

try {
  const times = {shell: [], bare: []};
  const bareParts = {encode: [], send: []};
  await downloadOnce('shell', 'warm');
  await downloadOnce('bare', 'warm');
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 ? ['bare', 'shell'] : ['shell', 'bare'];
    for (const program of order) {
      const result = await downloadOnce(program, run);
      times[program].push(result.ms);
      if (program === 'bare') {
        bareParts.encode.push(result.encodeMs);
        bareParts.send.push(result.sendMs);
      }
    }
  }
  // Where the bare page's time goes: the download alone, and with the base64 text built.
  const fetchOnly = [];
  for (let run = 0; run < RUNS; run++) fetchOnly.push((await downloadOnce('bare', `fetch${run}`, 'fetch')).ms);
  const rate = (ms) => SIZE / (ms / 1000) / 1e6;
  const shell = median(times.shell);
  const bare = median(times.bare);
  console.log(`page-fed download of ${SIZE / 1024 / 1024} MiB (${RUNS} runs each, medians):`);
  console.log(`  shell: ${shell.toFixed(0)} ms, ${rate(shell).toFixed(1)} MB/s (goal >= 150 MB/s)`);
  console.log(`  bare:  ${bare.toFixed(0)} ms, ${rate(bare).toFixed(1)} MB/s`);
  console.log(`  ratio shell / bare time: ${(shell / bare).toFixed(3)} (goal <= 1.30)`);
  console.log(`  bare page: download alone ${median(fetchOnly).toFixed(0)} ms; in the full runs base64 text ` +
              `${median(bareParts.encode).toFixed(0)} ms, posting to native ${median(bareParts.send).toFixed(0)} ms`);
  console.log(`  shell runs (ms): ${times.shell.map((ms) => ms.toFixed(0)).join(' ')}`);
  console.log(`  bare runs (ms):  ${times.bare.map((ms) => ms.toFixed(0)).join(' ')}`);
} finally {
  await stopAll();
  server.close();
  home.remove();
}
