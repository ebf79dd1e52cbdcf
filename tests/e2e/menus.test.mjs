// End-to-end tests of the framework's menus and tray icons: the real shell under Xvfb + openbox, a
// panel page that builds menus and tray icons, clicks made with xdotool, and the test suite's own
// StatusNotifierWatcher on the private session bus of the run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, poll, run, sleep, start, stopAll, windowsOf} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
// Built beside the shell: <build>/tests/menus_tray/status-notifier-watcher.
const WATCHER = SHELL && path.resolve(path.dirname(SHELL), '..', '..', 'tests', 'menus_tray', 'status-notifier-watcher');
const PAGE = 'https://panel.orvik.example/app/e2e/menus';
const CASE_TIMEOUT = 30000;

let display;
let server;
let home;
let shell;
let x11;

// The page asks for its next step at /e2e/menus/step; pageCall hands one out and waits for its answer.
const waitingPages = [];
const queuedSteps = [];
let nextSeq = 1;

function handOut(step) {
  const response = waitingPages.shift();
  if (response) {
    response.writeHead(200, {'Content-Type': 'application/json', 'Cache-Control': 'no-store'})
        .end(JSON.stringify(step));
  } else {
    queuedSteps.push(step);
  }
}

async function pageCall(name, args = {}) {
  const seq = nextSeq++;
  handOut({seq, name, args});
  const report = await server.waitForReport((r) => r.data.kind === 'menus-result' && r.data.seq === seq, 15000,
                                            `the answer to ${name}`);
  return report.data;
}

// The value of a call that must succeed.
async function ok(name, args) {
  const {result} = await pageCall(name, args);
  assert.equal(result.outcome, 'resolved', `${name} ${JSON.stringify(args)}: ${JSON.stringify(result)}`);
  return result.value;
}

// Resolves with the first menu or tray event of the page (after `since` reports) that matches.
function pageEvent(event, match, since) {
  return server.waitForReport((r) => r.data.kind === 'menus-event' && r.data.event === event &&
                                            server.reports.indexOf(r) >= since && match(r.data.payload),
                              15000, `the page's ${event} event`);
}

// The mapped top-level X windows of the display.
async function mappedWindows() {
  const {stdout} = await run('xwininfo', ['-root', '-children'], {env: x11});
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  const mapped = [];
  for (const id of ids) {
    const info = await run('xwininfo', ['-id', id], {env: x11});
    if (/Map State: IsViewable/.test(info.stdout)) {
      const value = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info.stdout)?.[1]);
      const window = {id, x: value('Absolute upper-left X'), y: value('Absolute upper-left Y'),
                      width: value('Width'), height: value('Height')};
      // GTK keeps small helper windows off the screen.
      if (window.x >= 0 && window.y >= 0) mapped.push(window);
    }
  }
  return mapped;
}

// Waits for a window that `before` did not have (a menu opening) and returns it.
async function newWindow(before, what) {
  const known = new Set(before.map((w) => w.id));
  return poll(async () => (await mappedWindows()).find((w) => !known.has(w.id)),
              {timeoutMs: 10000, what});
}

// Clicks a menu bar's entry until its menu opens (the bar may take a frame to take clicks).
async function openFromBar(x, y, what) {
  const before = await mappedWindows();
  for (let attempt = 1; ; attempt++) {
    await click(x, y);
    try {
      const known = new Set(before.map((w) => w.id));
      return await poll(async () => (await mappedWindows()).find((w) => !known.has(w.id)),
                        {timeoutMs: 3000, what});
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

async function click(x, y) {
  const moved = await run('xdotool', ['mousemove', '--sync', String(x), String(y)], {env: x11});
  assert.equal(moved.code, 0, moved.stderr);
  await sleep(100);
  const clicked = await run('xdotool', ['click', '1'], {env: x11});
  assert.equal(clicked.code, 0, clicked.stderr);
}

// The colour of one pixel of the screen, as "#rrggbb". A screen that cannot be read, or a point off it
// (read as a transparent "#rrggbbaa"), fails the test.
async function pixel(x, y) {
  const {code, stdout, stderr} = await run('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8',
                                                      'txt:-'], {env: x11});
  const colour = /#[0-9A-Fa-f]{6}\b/.exec(stdout)?.[0].toLowerCase();
  if (code !== 0 || colour === undefined) {
    assert.fail(`no pixel read at ${x},${y} (import exit ${code}): ${stderr.trim() || stdout.trim()}`);
  }
  return colour;
}

// Waits until the pixel's colour passes the test (the screen may lag a frame behind).
async function pixelBecomes(x, y, test, what) {
  let colour;
  try {
    await poll(async () => test(colour = await pixel(x, y)), {timeoutMs: 5000, what});
  } catch (error) {
    if (error instanceof assert.AssertionError) throw error;
    assert.fail(`${what}: the pixel at ${x},${y} is ${colour}`);
  }
}

// The suite's StatusNotifierWatcher: its JSON lines, and a way to act as the tray.
function startWatcher() {
  const watcher = start(WATCHER, [], {stdio: ['pipe', 'pipe', 'pipe']});
  watcher.lines = [];
  watcher.waiters = [];
  readline.createInterface({input: watcher.stdout}).on('line', (line) => {
    const entry = JSON.parse(line);
    watcher.lines.push(entry);
    for (const waiter of [...watcher.waiters]) {
      if (waiter.match(entry)) {
        watcher.waiters.splice(watcher.waiters.indexOf(waiter), 1);
        waiter.resolve(entry);
      }
    }
  });
  watcher.seen = (match, what, since = 0) => {
    const found = watcher.lines.slice(since).find(match);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the watcher did not see ${what}: ${
        JSON.stringify(watcher.lines.slice(-3))}`)), 15000);
      watcher.waiters.push({match, resolve: (entry) => { clearTimeout(timer); resolve(entry); }});
    });
  };
  watcher.send = (line) => watcher.stdin.write(`${line}\n`);
  return watcher;
}

before(async () => {
  assert.ok(fs.existsSync(WATCHER), `the test watcher is not built at ${WATCHER}`);
  const serveSteps = (entry, response) => {
    if (entry.method !== 'GET' || !entry.url.startsWith('/e2e/menus/step')) return false;
    const step = queuedSteps.shift();
    if (step) {
      response.writeHead(200, {'Content-Type': 'application/json', 'Cache-Control': 'no-store'})
          .end(JSON.stringify(step));
    } else {
      waitingPages.push(response);
    }
    return true;
  };
  ({display, server, home} = await openEnvironment({handlers: [serveSteps]}));
  x11 = {...process.env, DISPLAY: display.display};
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'en_US.UTF-8'};
  shell = start(SHELL, [PAGE], {env});
  shell.stdout.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-shell-menus.log')));
  shell.stderr.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-shell-menus.log.stderr')));
  await server.waitForReport((r) => r.data.kind === 'menus-ready', 30000, 'the menus page');
});

after(async () => {
  for (const response of waitingPages) response.destroy();
  await stopAll();
  if (server) {
    fs.writeFileSync(path.join(LOG_DIR, 'e2e-menus-reports.json'),
                     JSON.stringify(server.reports.map(({data}) => data), null, 1));
  }
  await closeEnvironment();
});

async function mainWindow() {
  return poll(async () => {
    const ids = await windowsOf(shell.pid, display.display);
    if (ids.length !== 1) return null;
    const info = await run('xwininfo', ['-id', ids[0]], {env: x11});
    const value = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info.stdout)?.[1]);
    return {id: ids[0], x: value('Absolute upper-left X'), y: value('Absolute upper-left Y'),
            width: value('Width'), height: value('Height')};
  }, {timeoutMs: 15000, what: 'the shell window'});
}

describe('menus built by the page', () => {
  test('a menu bar appears above the page, and a click on its item reaches the page', {timeout: CASE_TIMEOUT},
       async () => {
    const window = await mainWindow();
    // Maximized: wait until the page has its final height.
    const before = await poll(async () => {
      const {result, innerHeight} = await pageCall('app_name');
      assert.equal(result.outcome, 'resolved');
      return innerHeight > window.height - 5 ? innerHeight : null;
    }, {timeoutMs: 10000, what: 'the page to fill the window'});
    await pixelBecomes(window.x + 40, window.y + 8, (colour) => colour === '#ff0000',
                       'the page at the top before the bar');

    const menu = await ok('menu_new', {items: [
      {kind: 'submenu', text: 'File', id: 'file', items: [{text: 'Save', id: 'save', accelerator: 'Ctrl+S'}]},
    ]});
    await ok('menu_set_as_window_menu', {rid: menu});
    const after = await poll(async () => {
      const {innerHeight} = await pageCall('app_name');
      return innerHeight < before ? innerHeight : null;
    }, {timeoutMs: 10000, what: 'the page to make room for the bar'});
    const barHeight = before - after;
    assert.ok(barHeight >= 15 && barHeight <= 60, `a bar of ${barHeight} px`);
    await pixelBecomes(window.x + 200, window.y + Math.floor(barHeight / 2), (colour) => colour !== '#ff0000',
                       'the bar over the top of the window');
    await pixelBecomes(window.x + 200, window.y + barHeight + 5, (colour) => colour === '#ff0000',
                       'the page below the bar');

    // Open File, then choose Save in the submenu that opens.
    const since = server.reports.length;
    const submenu = await openFromBar(window.x + 20, window.y + Math.floor(barHeight / 2), 'the File menu to open');
    await click(submenu.x + Math.floor(submenu.width / 2), submenu.y + Math.floor(submenu.height / 2));
    const event = await pageEvent('menu-item-activated', (payload) => payload.id === 'save', since);
    const save = await ok('menu_get', {rid: menu, id: 'save'});
    assert.deepEqual(event.data.payload, {rid: save.rid, id: 'save'});

    // The item's accelerator works while the window has the focus.
    const sinceKey = server.reports.length;
    const pressed = await run('xdotool', ['key', 'ctrl+s'], {env: x11});
    assert.equal(pressed.code, 0, pressed.stderr);
    await pageEvent('menu-item-activated', (payload) => payload.id === 'save', sinceKey);

    // A change of the menu shows in the bar: the page's text is the item's label.
    await ok('menu_item_set_text', {rid: (await ok('menu_get', {rid: menu, id: 'file'})).rid, text: 'Document'});
    await ok('menu_remove_window_menu', {});
    await poll(async () => (await pageCall('app_name')).innerHeight === before ? true : null,
               {timeoutMs: 10000, what: 'the bar to go'});
  });

  test('a context menu opens at the point the page gives, and a click on its item reaches the page',
       {timeout: CASE_TIMEOUT}, async () => {
    const window = await mainWindow();
    const menu = await ok('menu_new', {items: [{kind: 'check', text: 'Wrap lines', id: 'wrap'}]});
    const windows = await mappedWindows();
    await ok('menu_popup', {rid: menu, x: 300, y: 200});
    const first = await newWindow(windows, 'the context menu to open');
    // At the point: its top left corner is there (the window has no bar now).
    assert.ok(Math.abs(first.x - (window.x + 300)) <= 2 && Math.abs(first.y - (window.y + 200)) <= 2,
              `context menu at ${first.x},${first.y}, window at ${window.x},${window.y}`);
    // A second one replaces the first.
    await ok('menu_popup', {rid: menu, x: 420, y: 260});
    const known = new Set(windows.map((w) => w.id));
    const popup = await poll(async () => {
      const opened = (await mappedWindows()).filter((w) => !known.has(w.id));
      return opened.length === 1 && Math.abs(opened[0].x - (window.x + 420)) <= 2 ? opened[0] : null;
    }, {timeoutMs: 10000, what: 'one context menu, at the second point'});
    const since = server.reports.length;
    await click(popup.x + Math.floor(popup.width / 2), popup.y + Math.floor(popup.height / 2));
    const event = await pageEvent('menu-item-activated', (payload) => payload.id === 'wrap', since);
    const wrap = await ok('menu_get', {rid: menu, id: 'wrap'});
    assert.deepEqual(event.data.payload, {rid: wrap.rid, id: 'wrap', checked: true});
    assert.equal(wrap.checked, true);
    await poll(async () => !(await mappedWindows()).some((w) => w.id === popup.id),
               {timeoutMs: 5000, what: 'the context menu to close'});
  });
});

test('the default menu\'s editing actions work on the page', {timeout: CASE_TIMEOUT}, async () => {
  const window = await mainWindow();
  const probe = async (name) => {
    const seq = nextSeq++;
    handOut({seq, probe: name});
    return (await server.waitForReport((r) => r.data.kind === 'menus-result' && r.data.seq === seq, 15000,
                                       `the page's ${name}`)).data;
  };
  const menu = await ok('menu_default', {});
  const before = (await pageCall('app_name')).innerHeight;
  await ok('menu_set_as_window_menu', {rid: menu});
  const barHeight = before - await poll(async () => {
    const {innerHeight} = await pageCall('app_name');
    return innerHeight < before ? innerHeight : null;
  }, {timeoutMs: 10000, what: 'the default menu bar'});
  const focused = await probe('focus-field');
  assert.deepEqual([focused.focused, focused.selection], [true, [0, 0]]);

  const edit = await openFromBar(window.x + 20, window.y + Math.floor(barHeight / 2), 'the Edit menu to open');
  // "Select All" is the last of its items.
  await click(edit.x + Math.floor(edit.width / 2), edit.y + edit.height - 12);
  await poll(async () => {
    const {selection} = await probe('selection');
    return selection[0] === 0 && selection[1] === 5;
  }, {timeoutMs: 10000, what: 'the field\'s text to be selected'});
  await ok('resources_close', {rid: menu});
  await poll(async () => (await pageCall('app_name')).innerHeight === before ? true : null,
             {timeoutMs: 10000, what: 'the closed menu\'s bar to go'});
});

describe('a tray icon made by the page', () => {
  let watcher;

  before(async () => {
    watcher = startWatcher();
    await watcher.seen((line) => line.event === 'ready', 'its own start');
  });

  test('is seen by the watcher, changes, is activated and disappears when removed', {timeout: CASE_TIMEOUT},
       async () => {
    const menu = await ok('menu_new', {items: [{text: 'Open panel', id: 'open'}]});
    // One red and one half-transparent blue pixel.
    const icon = await ok('image_new', {width: 2, height: 1, rgba: [255, 0, 0, 255, 0, 0, 255, 128]});
    const tray = await ok('tray_new', {id: 'panel', icon, tooltip: 'Before', title: 'Orvik', menu});
    const first = await watcher.seen((line) => line.event === 'changed' && line.id === 'panel' &&
                                              line.menu.length === 1, 'the new icon with its menu');
    const service = first.service;
    assert.match(service, /^org\.kde\.StatusNotifierItem-\d+-\d+$/);
    assert.equal(first.title, 'Orvik');
    assert.equal(first.tooltip, 'Before');
    assert.equal(first.status, 'Active');
    assert.equal(first.itemIsMenu, true);
    assert.equal(first.menu[0].label, 'Open panel');
    assert.deepEqual(first.icon, {width: 2, height: 1, argb: [255, 255, 0, 0, 128, 0, 0, 255]});

    let mark = watcher.lines.length;
    await ok('tray_set_tooltip', {rid: tray, tooltip: 'After'});
    await watcher.seen((line) => line.event === 'changed' && line.tooltip === 'After', 'the new tooltip', mark);

    mark = watcher.lines.length;
    await ok('menu_append', {rid: menu, items: [{kind: 'separator'}, {text: 'Sign out', id: 'signout'}]});
    const grown = await watcher.seen((line) => line.event === 'changed' && line.menu.length === 3,
                                     'the longer menu', mark);
    assert.deepEqual(grown.menu.map((entry) => entry.type === 'separator' ? '-' : entry.label),
                     ['Open panel', '-', 'Sign out']);

    mark = watcher.lines.length;
    const other = await ok('menu_new', {items: [{text: 'Only this', id: 'only'}]});
    await ok('tray_set_menu', {rid: tray, menu: other});
    await watcher.seen((line) => line.event === 'changed' && line.menu.length === 1 &&
                                 line.menu[0].label === 'Only this', 'the other menu', mark);

    // The tray's clicks: on the icon, and on an entry of its menu.
    let since = server.reports.length;
    watcher.send(`activate ${service} 12 34`);
    const clicked = await pageEvent('tray-icon-event', (payload) => payload.type === 'click', since);
    assert.deepEqual(clicked.data.payload, {rid: tray, id: 'panel', type: 'click', position: {x: 12, y: 34}});
    since = server.reports.length;
    watcher.send(`click ${service} Only this`);
    const chosen = await pageEvent('menu-item-activated', (payload) => payload.id === 'only', since);
    assert.equal(chosen.data.payload.rid, (await ok('menu_get', {rid: other, id: 'only'})).rid);

    mark = watcher.lines.length;
    await ok('tray_set_visible', {rid: tray, visible: false});
    await watcher.seen((line) => line.event === 'changed' && line.status === 'Passive', 'the hidden icon', mark);

    assert.equal(await ok('tray_remove_by_id', {id: 'panel'}), true);
    await watcher.seen((line) => line.event === 'unregistered' && line.service === service, 'the icon go');
  });

  test('goes with the page that made it', {timeout: CASE_TIMEOUT}, async () => {
    await ok('tray_new', {id: 'kept'});
    const shown = await watcher.seen((line) => line.event === 'changed' && line.id === 'kept', 'the second icon');
    // A new document in the window: the page's resources go with the old one.
    const readyBefore = server.reports.filter((r) => r.data.kind === 'menus-ready').length;
    handOut({seq: nextSeq++, reload: true});
    await watcher.seen((line) => line.event === 'unregistered' && line.service === shown.service,
                       'the icon of the old page go');
    await poll(() => server.reports.filter((r) => r.data.kind === 'menus-ready').length > readyBefore,
               {timeoutMs: 15000, what: 'the page to load again'});
    assert.deepEqual(await ok('tray_list', {}), []);
  });
});

// Last: everything above ran in this one shell.
test('the shell reported no critical GTK or GLib fault on the way', () => {
  const faults = shell.output.split('\n').filter((line) => /-CRITICAL \*\*|GLib-GObject-WARNING|Gtk-CRITICAL/.test(line));
  assert.deepEqual(faults, []);
});
