// End to end: images are decoded off the thread that delivers page calls, so one window's images never hold
// up another window's calls, and a progressive JPEG that repeats its scans is refused before it is decoded.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, start} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 120000;
const PANEL = 'https://panel.orvik.example';
const TOO_MANY_SCANS = 'the JPEG image has more than 100 scans';
const page = (who) => `${PANEL}/app/e2e/image-load?who=${who}`;

// A grey progressive JPEG of 1024 x 1024 pixels, every pixel 128: one DC scan, then `scans` - 1 times the
// same 12-byte AC scan of all zero coefficients (one run of empty blocks).
function progressiveJpeg(scans) {
  const side = 1024;
  const out = [0xff, 0xd8];
  const segment = (marker, body) => out.push(0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body);
  segment(0xdb, [0, ...new Array(64).fill(1)]);
  segment(0xc2, [8, side >> 8, side & 0xff, side >> 8, side & 0xff, 1, 1, 0x11, 0]);
  const blocks = (side / 8) ** 2;
  const runBits = Math.floor(Math.log2(blocks));
  segment(0xc4, [0x00, 1, ...new Array(15).fill(0), 0]);
  segment(0xc4, [0x10, 1, ...new Array(15).fill(0), runBits << 4]);
  const coded = (bits) => {
    const padded = [...bits];
    while (padded.length % 8) padded.push(1);
    for (let at = 0; at < padded.length; at += 8) {
      const byte = padded.slice(at, at + 8).reduce((value, bit) => (value << 1) | bit, 0);
      out.push(byte);
      if (byte === 0xff) out.push(0);
    }
  };
  segment(0xda, [1, 1, 0x00, 0, 0, 0]);
  coded(new Array(blocks).fill(0));
  const extra = blocks - 2 ** runBits;
  const band = [0];
  for (let bit = runBits - 1; bit >= 0; --bit) band.push((extra >> bit) & 1);
  for (let scan = 1; scan < scans; ++scan) {
    segment(0xda, [1, 1, 0x00, 1, 63, 0]);
    coded(band);
  }
  out.push(0xff, 0xd9);
  return Buffer.from(out);
}

const JPEGS = {allowed: progressiveJpeg(100), over: progressiveJpeg(101), bomb: progressiveJpeg(2000)};

let display;
let server;
let home;
const steps = new Map();    // who -> steps not yet fetched
const waiting = new Map();  // who -> the page's pending request for its next step
let nextId = 1;

function handOut(who) {
  const response = waiting.get(who);
  const queued = steps.get(who);
  if (!response || !queued?.length) return;
  waiting.delete(who);
  response.writeHead(200, {'Content-Type': 'application/json', 'Cache-Control': 'no-store'})
    .end(JSON.stringify(queued.shift()));
}

// Hands the page `who` a step; resolves with its "done" report.
function step(who, name, {args = {}, body, count, each} = {}) {
  const id = nextId++;
  if (!steps.has(who)) steps.set(who, []);
  steps.get(who).push({id, name, args, body, count, each});
  handOut(who);
  return server.waitForReport((entry) => entry.data.kind === 'done' && entry.data.id === id, 60000,
                              `${name} in "${who}"`).then((entry) => ({id, ...entry.data}));
}

const reportIndex = (match) => server.reports.findIndex((entry) => match(entry.data));

before(async () => {
  const serveSteps = (entry, response) => {
    const url = new URL(entry.url, PANEL);
    if (url.pathname === '/e2e/image-step') {
      const who = url.searchParams.get('who');
      waiting.set(who, response);
      response.on('close', () => { if (waiting.get(who) === response) waiting.delete(who); });
      handOut(who);
      return true;
    }
    const jpeg = /^\/e2e\/jpeg\/([a-z]+)$/.exec(url.pathname)?.[1];
    if (jpeg && JPEGS[jpeg]) {
      response.writeHead(200, {'Content-Type': 'image/jpeg', 'Cache-Control': 'no-store'}).end(JPEGS[jpeg]);
      return true;
    }
    return false;
  };
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-images-', handlers: [serveSteps]}));
  for (const [name, bytes] of Object.entries(JPEGS)) fs.writeFileSync(path.join(home.env.HOME, `${name}.jpg`), bytes);
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};
  const shell = start(SHELL, [page('main')], {env});
  shell.stdout.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-image-decoding-shell.log')));
  shell.stderr.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-image-decoding-shell.log.stderr')));
  await server.waitForReport((entry) => entry.data.kind === 'ready' && entry.data.who === 'main', 30000, 'the main page');
});

after(closeEnvironment);

describe('images', () => {
  test('a JPEG of more than 100 scans is refused, from bytes and from a file; one of 100 is decoded',
       {timeout: CASE_TIMEOUT}, async () => {
    const refused = {outcome: 'rejected', type: 'string', error: TOO_MANY_SCANS};
    for (const name of ['over', 'bomb']) {
      assert.deepEqual((await step('main', 'image_from_bytes', {body: `/e2e/jpeg/${name}`})).results, [refused], name);
      assert.deepEqual((await step('main', 'image_from_path', {args: {path: `${home.env.HOME}/${name}.jpg`}})).results,
                       [refused], name);
    }
    for (const made of [(await step('main', 'image_from_bytes', {body: '/e2e/jpeg/allowed'})).results[0],
                        (await step('main', 'image_from_path', {args: {path: `${home.env.HOME}/allowed.jpg`}})).results[0]]) {
      assert.equal(made.outcome, 'resolved', JSON.stringify(made));
      assert.deepEqual((await step('main', 'image_size', {args: {rid: made.value}})).results,
                       [{outcome: 'resolved', value: {width: 1024, height: 1024}}]);
      assert.deepEqual((await step('main', 'resources_close', {args: {rid: made.value}})).results,
                       [{outcome: 'resolved', value: null}]);
    }
  });

  test('while one window decodes images, another window\'s call is answered', {timeout: CASE_TIMEOUT}, async (t) => {
    const opened = await step('main', 'orvik_open_window', {args: {url: page('second'), label: 'private-second'}});
    assert.deepEqual(opened.results, [{outcome: 'resolved', value: null}]);
    await server.waitForReport((entry) => entry.data.kind === 'ready' && entry.data.who === 'second', 30000,
                               'the second window\'s page');
    // As many of the slowest allowed images as the page's 64 MiB hold, all at once.
    const decodes = 16;
    const id = nextId;
    const decoding = step('main', 'image_from_bytes', {body: '/e2e/jpeg/allowed', count: decodes, each: true});
    await server.waitForReport((entry) => entry.data.kind === 'sent' && entry.data.id === id, 30000,
                               'the decodes to be sent');
    const answered = await step('second', 'app_name');
    assert.deepEqual(answered.results, [{outcome: 'resolved', value: 'Orvik-ovel-dwell-pa'}]);
    const decoded = await decoding;
    assert.deepEqual(decoded.results.map((result) => result.outcome), new Array(decodes).fill('resolved'));
    // The other window's answer came before the first window had half of its images.
    const other = reportIndex((data) => data.kind === 'done' && data.id === answered.id);
    const firstHalf = server.reports.map((entry) => entry.data)
      .filter((data) => data.kind === 'answer' && data.id === id).slice(0, decodes / 2);
    assert.equal(firstHalf.length, decodes / 2);
    const half = reportIndex((data) => data === firstHalf.at(-1));
    const before = server.reports.slice(0, other).filter((entry) => entry.data.kind === 'answer' && entry.data.id === id);
    t.diagnostic(`the other window was answered after ${before.length} of the ${decodes} images`);
    assert.ok(other < half, `the other window's answer was report ${other}, the first window's ` +
                            `${decodes / 2}th image report ${half}`);
  });
});
