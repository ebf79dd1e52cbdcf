// End to end: the window commands on real windows under Xvfb + openbox, measured from outside (xdotool, xprop),
// and further windows opened by a panel page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, pageText, poll, run, sleep, start, windowProperties, windowsOf}
    from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 45000;
const PANEL = 'https://panel.orvik.example';
const MAKER_NAME_FA = 'اوریک';
const remote = (who) => `${PANEL}/app/e2e/remote?who=${who}`;
const refusal = (name) => `permission denied: ${name} is not allowed for this window or origin`;
const resolvedNull = {outcome: 'resolved', value: null};
const rejectedWith = (error) => ({outcome: 'rejected', type: 'string', error});

let display;
let server;
let home;
let shell;
const queues = new Map();
let nextId = 1;

before(async () => {
  // The remote pages fetch the commands the test queued for them.
  const serveCommands = (entry, response) => {
    if (!entry.url.startsWith('/e2e/command?')) return false;
    const who = new URL(entry.url, PANEL).searchParams.get('who');
    const queued = queues.get(who)?.shift();
    response.setHeader('Cache-Control', 'no-store');
    if (queued) response.writeHead(200, {'Content-Type': 'application/json'}).end(JSON.stringify(queued));
    else response.writeHead(204).end();
    return true;
  };
  ({display, server, home} = await openEnvironment({handlers: [serveCommands]}));
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};
  shell = start(SHELL, [remote('main')], {env});
  const log = path.join(LOG_DIR, 'e2e-window-shell.log');
  shell.stdout.pipe(fs.createWriteStream(log));
  shell.stderr.pipe(fs.createWriteStream(`${log}.stderr`));
  await readyOf('main');
});

after(closeEnvironment);

const readyOf = (who) => server.waitForReport((report) => report.data.kind === 'remote-ready' && report.data.who === who,
                                              20000, `the remote page "${who}"`);

// Has the page `who` call the command; resolves with what the page got.
async function call(who, name, args = {}) {
  const id = nextId++;
  if (!queues.has(who)) queues.set(who, []);
  queues.get(who).push({id, name, args});
  const report = await server.waitForReport((entry) => entry.data.kind === 'remote-result' && entry.data.id === id,
                                            15000, `the result of ${name} in "${who}"`);
  return report.data.result;
}

const env = () => ({...process.env, DISPLAY: display.display});

async function windowTitled(title) {
  return poll(async () => {
    for (const id of await windowsOf(shell.pid, display.display)) {
      if ((await windowProperties(id, display.display)).netName === title) return id;
    }
    return null;
  }, {timeoutMs: 15000, what: `a window titled "${title}"`});
}

// The client area of the window (absolute position and size), its state and its frame extents.
async function geometry(id) {
  const {stdout} = await run('xwininfo', ['-id', id], {env: env()});
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  const {state} = await windowProperties(id, display.display);
  const extents = await run('xprop', ['-id', id, '_NET_FRAME_EXTENTS'], {env: env()});
  const frame = (/= (.*)/.exec(extents.stdout)?.[1] ?? '').split(', ').map(Number);
  return {x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'),
          height: read('Height'), state, frame};
}

// Waits until the window's geometry passes `check`; fails with the last one seen.
async function settle(id, check, what) {
  let last;
  try {
    await poll(async () => {
      last = await geometry(id);
      return check(last);
    }, {timeoutMs: 5000, intervalMs: 100, what});
  } catch {
    assert.fail(`${what}: ${JSON.stringify(last)}`);
  }
  return last;
}

const maximized = (g) => g.state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && g.state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
const fullscreen = (g) => g.state.includes('_NET_WM_STATE_FULLSCREEN');
// The frame centred on the 1600 x 1000 screen, to the pixel (the halves are whole pixels). A window restored
// from the maximised or full-screen state gets a frame of another size than it had there.
const centred = (g) => {
  const [left = 0, right = 0, top = 0, bottom = 0] = g.frame;
  return Math.abs(g.x - left + (g.width + left + right) / 2 - 800) <= 1 &&
      Math.abs(g.y - top + (g.height + top + bottom) / 2 - 500) <= 1;
};
const sized = (width, height) => (g) => g.width === width && g.height === height && !maximized(g) && !fullscreen(g);

describe('orvik_window_ctl on the main window', () => {
  let main;

  before(async () => {
    main = await windowTitled('Ovel Dwell');
    await settle(main, maximized, 'the main window opens maximized');
  });

  test('"size" without a size restores the maximised window to 1280 x 800 and centres it', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'size'}), resolvedNull);
    await settle(main, (g) => sized(1280, 800)(g) && centred(g), 'restored, 1280 x 800, centred');
  });

  test('"size" keeps the main window\'s minimum of 480 x 360; fractions are rounded by the window system',
       {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'size', width: 100, height: 100}), resolvedNull);
    await settle(main, (g) => sized(480, 360)(g) && centred(g), 'the minimum size, centred');
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'size', width: 1000.5, height: 600.4}), resolvedNull);
    await settle(main, (g) => sized(1001, 600)(g) && centred(g), '1001 x 600, centred');
  });

  test('"maximize" then "size": restored, resized and centred', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'maximize'}), resolvedNull);
    await settle(main, maximized, 'maximised');
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'size', width: 900, height: 700}), resolvedNull);
    await settle(main, (g) => sized(900, 700)(g) && centred(g), 'restored, 900 x 700, centred');
  });

  test('"fullscreen" fills the screen; "size" leaves full screen', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'fullscreen'}), resolvedNull);
    await settle(main, (g) => fullscreen(g) && g.width === 1600 && g.height === 1000, 'full screen');
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'size', width: 800, height: 600}), resolvedNull);
    await settle(main, (g) => sized(800, 600)(g) && centred(g), 'out of full screen, 800 x 600, centred');
  });

  test('"frameless" takes the frame away, "framed" gives it back', {timeout: CASE_TIMEOUT}, async () => {
    const framed = await geometry(main);
    assert.ok(framed.frame[2] > 0, `a title bar expected: ${JSON.stringify(framed)}`);
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'frameless'}), resolvedNull);
    await settle(main, (g) => g.frame.every((value) => value === 0), 'no frame');
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'framed'}), resolvedNull);
    await settle(main, (g) => g.frame[2] === framed.frame[2], 'the frame back');
  });

  test('"front" shows and focuses a minimised window', {timeout: CASE_TIMEOUT}, async () => {
    await run('xdotool', ['windowminimize', '--sync', main], {env: env()});
    await settle(main, (g) => g.state.includes('_NET_WM_STATE_HIDDEN'), 'minimised');
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'front'}), resolvedNull);
    await settle(main, (g) => !g.state.includes('_NET_WM_STATE_HIDDEN'), 'shown again');
    await poll(async () => (await run('xdotool', ['getactivewindow'], {env: env()})).stdout.trim() === main,
               {timeoutMs: 5000, what: 'the main window to be the active one'});
  });

  test('"front" maps a window unmapped from outside and focuses it', {timeout: CASE_TIMEOUT}, async () => {
    await run('xdotool', ['windowunmap', '--sync', main], {env: env()});
    await poll(async () => !(await windowsOf(shell.pid, display.display)).includes(main),
               {timeoutMs: 5000, what: 'the main window to be unmapped'});
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'front'}), resolvedNull);
    await poll(async () => (await windowsOf(shell.pid, display.display)).includes(main),
               {timeoutMs: 5000, what: 'the main window to be mapped again'});
    await poll(async () => (await run('xdotool', ['getactivewindow'], {env: env()})).stdout.trim() === main,
               {timeoutMs: 5000, what: 'the main window to be the active one'});
  });

  test('unknown ops fail and leave the window as it is', {timeout: CASE_TIMEOUT}, async () => {
    // The window manager may still place the window that came back from being minimised.
    let before = await geometry(main);
    await poll(async () => {
      await sleep(300);
      const now = await geometry(main);
      const still = JSON.stringify(now) === JSON.stringify(before);
      before = now;
      return still;
    }, {timeoutMs: 5000, what: 'the window to stay in place'});
    for (const op of ['Size', 'SIZE', ' size', 'restore']) {
      assert.deepEqual(await call('main', 'orvik_window_ctl', {op}), rejectedWith('orvik_window_ctl: unknown op'));
    }
    await sleep(500);
    assert.deepEqual(await geometry(main), before);
  });
});

describe('orvik_open_window', () => {
  test('refused addresses', {timeout: CASE_TIMEOUT}, async () => {
    const cases = [
      ['http://panel.orvik.example/app/e2e/remote?who=x', 'orvik_open_window: foreign host refused'],
      ['https://evil.example/app/e2e/remote?who=x', 'orvik_open_window: foreign host refused'],
      ['not a url', 'orvik_open_window: bad address'],
    ];
    for (const [url, error] of cases) {
      assert.deepEqual(await call('main', 'orvik_open_window', {url, label: 'orvik-battle-x'}), rejectedWith(error));
    }
    assert.deepEqual(server.requests.filter((entry) => entry.url.includes('who=x')), []);
  });

  test('a window with the default label loads its page but can call no command', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_open_window', {url: remote('game')}), resolvedNull);
    const game = await readyOf('game');
    assert.deepEqual(game.data.probe, rejectedWith(refusal('orvik_window_ctl')));
    assert.equal(game.data.globals.panelUrl, 'https://panel.orvik.example/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3');
    assert.equal(game.data.globals.bootLang, '<undefined>');
    const id = await windowTitled(MAKER_NAME_FA);
    await settle(id, sized(1280, 800), 'the default size');
  });

  test('a window labelled "orvik-battle-7" can call the window commands; sizes are clamped',
       {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_open_window',
                                {url: remote('battle'), label: 'orvik-battle-7', title: 'battle', width: 100, height: 100}),
                     resolvedNull);
    const battle = await readyOf('battle');
    assert.deepEqual(battle.data.probe, rejectedWith('orvik_window_ctl: unknown op'));
    const id = await windowTitled('battle');
    await settle(id, sized(480, 360), 'the smallest further window');
    assert.equal((await run('xdotool', ['getactivewindow'], {env: env()})).stdout.trim(), id);
    // Without a minimum size of its own, "size" makes it as small as 320 x 240.
    assert.deepEqual(await call('battle', 'orvik_window_ctl', {op: 'size', width: 1, height: 1}), resolvedNull);
    await settle(id, (g) => sized(320, 240)(g) && centred(g), '320 x 240, centred');
    assert.deepEqual(await call('battle', 'orvik_window_ctl', {op: 'size', width: 9000, height: 9000}), resolvedNull);
    await settle(id, sized(7680, 4320), 'the largest size, 7680 x 4320');
  });

  test('a second call with an open label focuses that window and does not navigate it', {timeout: CASE_TIMEOUT}, async () => {
    const id = await windowTitled('battle');
    await run('xdotool', ['windowactivate', '--sync', await windowTitled('Ovel Dwell')], {env: env()});
    const before = server.requests.length;
    assert.deepEqual(await call('main', 'orvik_open_window',
                                {url: remote('other'), label: 'orvik-battle-7', title: 'changed', width: 900}),
                     resolvedNull);
    await poll(async () => (await run('xdotool', ['getactivewindow'], {env: env()})).stdout.trim() === id,
               {timeoutMs: 5000, what: 'the battle window to be the active one'});
    await sleep(1000);
    assert.deepEqual(server.requests.slice(before).filter((entry) => entry.url.includes('who=other')), []);
    assert.equal((await windowProperties(id, display.display)).netName, 'battle');
  });

  test('an empty title stays empty; the label "main" opens nothing', {timeout: CASE_TIMEOUT}, async () => {
    const before = await windowsOf(shell.pid, display.display);
    assert.deepEqual(await call('main', 'orvik_open_window', {url: remote('untitled'), label: 'private-u', title: ''}),
                     resolvedNull);
    await readyOf('untitled');
    const after = await windowsOf(shell.pid, display.display);
    const added = after.filter((id) => !before.includes(id));
    assert.equal(added.length, 1);
    // Not the default title of a window without one (the program's name).
    const {netName, wmName} = await windowProperties(added[0], display.display);
    assert.equal(netName ?? '', '');
    assert.equal(wmName ?? '', '');
    assert.deepEqual(await call('main', 'orvik_open_window', {url: remote('never'), label: 'main'}), resolvedNull);
    await sleep(1000);
    assert.equal((await windowsOf(shell.pid, display.display)).length, after.length);
    assert.deepEqual(server.requests.filter((entry) => entry.url.includes('who=never')), []);
  });

  test('a further window that cannot load its page shows the engine\'s own error page', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await call('main', 'orvik_open_window',
                                {url: `${PANEL}:8445/app/e2e/remote?who=gone`, label: 'private-gone', title: 'gone'}),
                     resolvedNull);
    const id = await windowTitled('gone');
    let text = '';
    await poll(async () => {
      text = await pageText(id, display.display);
      return text.includes('Connection refused') ? text : null;
    }, {timeoutMs: 15000, intervalMs: 500, what: `the engine's error page (${text})`});
    assert.ok(!text.includes('error 12'), text);
    assert.ok(!text.includes('we retry every 10 seconds'), text);
  });

  test('"close" closes the calling window', {timeout: CASE_TIMEOUT}, async () => {
    const id = await windowTitled('battle');
    queues.set('battle', [{id: nextId++, name: 'orvik_window_ctl', args: {op: 'close'}}]);
    await poll(async () => !(await windowsOf(shell.pid, display.display)).includes(id),
               {timeoutMs: 10000, what: 'the battle window to close'});
    // The other windows stay.
    await windowTitled('Ovel Dwell');
    await windowTitled('gone');
  });
});

describe('what a hostile panel page sends to orvik_open_window', () => {
  test('a title larger than the display can carry is cut, and the shell goes on', {timeout: CASE_TIMEOUT}, async () => {
    const title = 'ب'.repeat(10 << 20);
    assert.deepEqual(await call('main', 'orvik_open_window', {url: remote('huge'), label: 'private-huge', title}),
                     resolvedNull);
    await readyOf('huge');
    const id = await poll(async () => {
      for (const window of await windowsOf(shell.pid, display.display)) {
        if ((await windowProperties(window, display.display)).netName?.startsWith('بببب')) return window;
      }
      return null;
    }, {timeoutMs: 15000, what: 'the window with the long title'});
    const {netName} = await windowProperties(id, display.display);
    assert.ok(netName.length < 10000 && /^ب+$/.test(netName), `${netName.length} characters`);
    assert.equal(shell.exitCode, null, 'the shell ended');
    queues.set('huge', [{id: nextId++, name: 'orvik_window_ctl', args: {op: 'close'}}]);
    await poll(async () => !(await windowsOf(shell.pid, display.display)).includes(id),
               {timeoutMs: 10000, what: 'the window with the long title to close'});
  });

  test('an address of several megabytes opens a window and leaves the shell running', {timeout: CASE_TIMEOUT}, async () => {
    const url = `${remote('long')}&pad=${'x'.repeat(4 << 20)}`;
    assert.deepEqual(await call('main', 'orvik_open_window', {url, label: 'private-long', title: 'long'}),
                     resolvedNull);
    await windowTitled('long');
    await sleep(2000);
    assert.equal(shell.exitCode, null, 'the shell ended');
    assert.deepEqual(await call('main', 'orvik_window_ctl', {op: 'probe'}), rejectedWith('orvik_window_ctl: unknown op'));
  });
});
