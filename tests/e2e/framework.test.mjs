// End-to-end tests of the framework's own page commands (window and webview read-outs, the maximize
// toggle, paths, images, resources) in the real shell under Xvfb + openbox. A panel page runs the
// calls that the test hands it and posts their outcomes back, so the test can compare them with what
// the X tools see.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, poll, run, start, startDisplay, stop, windowProperties,
        windowsOf} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;
const IDENTIFIER = 'com.orvik.desktop.ovel-dwell-pa';
const START = 'https://panel.orvik.example/app/e2e/framework';
const PNG = path.join(PAGES_DIR, '..', '..', 'framework', 'images', 'rgba-3x2.png');
// The pixels of rgba-3x2.png: red, green, blue; white at half alpha, black, clear.
const PNG_RGBA = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128, 0, 0, 0, 255, 10, 20, 30, 0];

let display;
let server;
let home;
let shell;
let xid;

// Calls handed to the page, and the page's long-polling requests for them.
const queue = [];
const waiting = new Set();
const results = new Map();
let nextId = 1;

function handOut() {
  while (queue.length > 0 && waiting.size > 0) {
    const [response] = waiting;
    waiting.delete(response);
    response.writeHead(200, {'Content-Type': 'application/json', 'Cache-Control': 'no-store'})
      .end(JSON.stringify(queue.shift()));
  }
}

// Has the page make one call; resolves with {outcome, value | error}.
function pageCall(name, args = {}, extra = {}) {
  const id = nextId++;
  const done = new Promise((resolve) => results.set(id, resolve));
  queue.push({id, name, args, ...extra});
  handOut();
  return done;
}

async function value(name, args = {}) {
  const result = await pageCall(name, args);
  assert.equal(result.outcome, 'resolved', `${name} ${JSON.stringify(args)}: ${JSON.stringify(result)}`);
  return result.value;
}

const x11 = () => ({env: {...process.env, DISPLAY: display.display}});

async function xwininfo(id) {
  const {stdout} = await run('xwininfo', ['-id', String(id)], x11());
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return {x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'),
          height: field('Height')};
}

async function frameExtents(id) {
  const {stdout} = await run('xprop', ['-id', String(id), '_NET_FRAME_EXTENTS'], x11());
  const [left, right, top, bottom] = (/= (.*)/.exec(stdout)?.[1] ?? '0, 0, 0, 0').split(', ').map(Number);
  return {left, right, top, bottom};
}

async function isMaximized(id) {
  const {state} = await windowProperties(String(id), display.display);
  return state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
}

// Starts the shell on the display with `extraEnv`, its output in LOG_DIR/LOG.log(.stderr), and waits for its
// main window to open maximized.
async function startShell(extraEnv, log, kind) {
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8', ...extraEnv};
  shell = start(SHELL, [START], {env});
  shell.stdout.pipe(fs.createWriteStream(path.join(LOG_DIR, `${log}.log`)));
  shell.stderr.pipe(fs.createWriteStream(path.join(LOG_DIR, `${log}.log.stderr`)));
  const ids = await poll(async () => {
    const found = await windowsOf(shell.pid, display.display);
    return found.length > 0 ? found : null;
  }, {timeoutMs: 20000, what: `the ${kind}shell's window`});
  xid = Number(ids[0]);
  await poll(() => isMaximized(xid), {timeoutMs: 10000, what: `the ${kind}main window to open maximized`});
}

before(async () => {
  const serveCalls = (entry, response) => {
    const pathname = entry.url.split('?')[0];
    if (entry.method === 'GET' && pathname === '/e2e/next-call') {
      waiting.add(response);
      response.on('close', () => waiting.delete(response));
      handOut();
      return true;
    }
    if (entry.method === 'POST' && pathname === '/e2e/call-result') {
      const {id, result} = JSON.parse(entry.body);
      results.get(id)?.(result);
      results.delete(id);
      response.writeHead(204).end();
      return true;
    }
    return false;
  };
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-framework-', handlers: [serveCalls]}));
  fs.mkdirSync(path.join(home.env.XDG_CONFIG_HOME), {recursive: true});
  fs.writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'user-dirs.dirs'),
                   'XDG_DOWNLOAD_DIR="$HOME/Fetched"\nXDG_PICTURES_DIR="$HOME/Bilder"\n');
  fs.mkdirSync(path.join(home.env.HOME, 'Bilder'));
  fs.copyFileSync(PNG, path.join(home.env.HOME, 'Bilder', 'small.png'));

  await startShell({}, 'e2e-shell-framework', '');
});

after(async () => {
  await stop(shell);
  await closeEnvironment();
});

describe('window and webview read-outs', () => {
  test('the platform identifiers are the X window and the display', {timeout: CASE_TIMEOUT}, async () => {
    assert.equal(await value('window_native_id'), xid);
    assert.equal(await value('window_native_display'), display.display);
    assert.deepEqual(await value('window_list'), ['main']);
    assert.deepEqual(await value('webview_list'), [{label: 'main', windowLabel: 'main'}]);
  });

  test('size and position match xwininfo and the frame extents', {timeout: CASE_TIMEOUT}, async () => {
    const info = await xwininfo(xid);
    const extents = await frameExtents(xid);
    assert.deepEqual(await value('window_inner_size'), {width: info.width, height: info.height});
    assert.deepEqual(await value('window_inner_position'), {x: info.x, y: info.y});
    assert.deepEqual(await value('window_outer_size'),
                     {width: info.width + extents.left + extents.right, height: info.height + extents.top + extents.bottom});
    assert.deepEqual(await value('window_outer_position'), {x: info.x - extents.left, y: info.y - extents.top});
    assert.ok(extents.top > 0, 'openbox draws a title bar');
    assert.deepEqual(await value('webview_size'), {width: info.width, height: info.height});
    assert.deepEqual(await value('webview_position'), {x: 0, y: 0});
    assert.equal(await value('window_scale_factor'), 1);
  });

  test('the monitors are those xrandr lists', {timeout: CASE_TIMEOUT}, async () => {
    const {stdout} = await run('xrandr', ['--listmonitors'], x11());
    // " 0: +*screen 1600/423x1000/265+0+0  screen"
    const monitors = [...stdout.matchAll(/^\s*\d+: \+?\*?(\S+) (\d+)\/\d+x(\d+)\/\d+\+(\d+)\+(\d+)/gm)]
      .map(([, name, width, height, x, y]) => ({name, size: {width: Number(width), height: Number(height)},
                                               position: {x: Number(x), y: Number(y)}}));
    assert.equal(monitors.length, 1, stdout);
    const [screen] = monitors;
    assert.deepEqual(screen.size, {width: display.width, height: display.height});
    const shape = ({name, size, position}) => ({name, size, position});
    const available = await value('window_available_monitors');
    assert.deepEqual(available.map(shape), [screen]);
    assert.equal(available[0].scaleFactor, 1);
    const work = available[0].workArea;
    assert.ok(work.size.width <= display.width && work.size.height <= display.height, JSON.stringify(work));
    assert.deepEqual(shape(await value('window_current_monitor')), screen);
    assert.deepEqual(shape(await value('window_primary_monitor')), screen);
    assert.deepEqual(shape(await value('window_monitor_from_point', {x: 10, y: display.height - 1})), screen);
    assert.equal(await value('window_monitor_from_point', {x: display.width, y: 5}), null);
  });

  test('the cursor position is where xdotool put the pointer', {timeout: CASE_TIMEOUT}, async () => {
    await run('xdotool', ['mousemove', '321', '234'], x11());
    assert.deepEqual(await value('window_cursor_position'), {x: 321, y: 234});
    await run('xdotool', ['mousemove', '5', '6'], x11());
    assert.deepEqual(await value('window_cursor_position'), {x: 5, y: 6});
  });

  test('title, theme and states', {timeout: CASE_TIMEOUT}, async () => {
    const {netName} = await windowProperties(String(xid), display.display);
    assert.equal(await value('window_title'), netName);
    assert.equal(await value('window_theme'), 'light');
    const {stdout: active} = await run('xdotool', ['getactivewindow'], x11());
    const states = {
      window_is_fullscreen: false, window_is_minimized: false, window_is_maximized: true,
      window_is_focused: Number(active.trim()) === xid, window_is_decorated: true, window_is_resizable: true,
      window_is_maximizable: true, window_is_minimizable: true, window_is_closable: true, window_is_visible: true,
      window_is_enabled: true, window_is_always_on_top: false,
    };
    for (const [name, expected] of Object.entries(states)) {
      assert.equal(await value(name), expected, name);
    }
  });

  test('always on top follows the window manager', {timeout: CASE_TIMEOUT}, async () => {
    // As a pager asks it: the window manager sets the state on the window.
    for (const [action, above] of [['add', true], ['remove', false], ['add', true]]) {
      await run('wmctrl', ['-i', '-r', String(xid), '-b', `${action},above`], x11());
      await poll(async () => (await windowProperties(String(xid), display.display)).state.includes('_NET_WM_STATE_ABOVE') === above,
                 {timeoutMs: 5000, what: `the window manager to ${action} _NET_WM_STATE_ABOVE`});
      assert.equal(await value('window_is_always_on_top'), above, action);
    }
    await run('wmctrl', ['-i', '-r', String(xid), '-b', 'remove,above'], x11());
  });

  test('another window is named by its label; an unknown one is an error', {timeout: CASE_TIMEOUT}, async () => {
    assert.equal(await value('window_is_visible', {label: 'main'}), true);
    assert.deepEqual(await pageCall('window_title', {label: 'orvik-game'}),
                     {outcome: 'rejected', type: 'string', error: 'there is no window with the label `orvik-game`'});
  });

  test('the developer tools are off in this build', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(await pageCall('webview_toggle_devtools'),
                     {outcome: 'rejected', type: 'string', error: 'the developer tools are off in this build'});
  });
});

describe('window changes', () => {
  test('the maximize toggle restores and maximises the window', {timeout: CASE_TIMEOUT}, async () => {
    assert.equal(await value('window_toggle_maximize'), null);
    await poll(async () => !(await isMaximized(xid)), {timeoutMs: 10000, what: 'the window to be restored'});
    await poll(async () => (await value('window_is_maximized')) === false, {what: 'the page to read it restored'});
    const restored = await xwininfo(xid);
    assert.ok(restored.width < display.width, JSON.stringify(restored));
    assert.deepEqual(await value('window_inner_size'), {width: restored.width, height: restored.height});
    assert.equal(await value('window_toggle_maximize'), null);
    await poll(() => isMaximized(xid), {timeoutMs: 10000, what: 'the window to be maximized again'});
    await poll(async () => (await value('window_is_maximized')) === true, {what: 'the page to read it maximized'});
  });

  test('no framework command closes, moves, resizes, shows, hides or navigates anything', {timeout: CASE_TIMEOUT}, async () => {
    const before = await xwininfo(xid);
    const attempts = [
      ['window_close', {}], ['window_destroy', {}], ['window_hide', {}], ['window_show', {}],
      ['window_minimize', {}], ['window_unmaximize', {}], ['window_set_position', {x: 0, y: 0}],
      ['window_set_size', {width: 300, height: 200}], ['window_center', {}], ['window_set_fullscreen', {value: true}],
      ['window_set_title', {value: 'x'}], ['window_start_dragging', {}], ['webview_navigate', {url: 'https://evil.example/'}],
      ['webview_close', {}], ['webview_set_size', {width: 10, height: 10}], ['webview_clear_all_browsing_data', {}],
      ['app_exit', {}], ['app_hide', {}], ['event_exit', {}],
    ];
    for (const [name, args] of attempts) {
      assert.deepEqual(await pageCall(name, args),
                       {outcome: 'rejected', type: 'string', error: `Command ${name} not found`}, name);
    }
    assert.deepEqual(await xwininfo(xid), before);
    assert.ok(await isMaximized(xid));
    assert.equal(await value('window_title'), (await windowProperties(String(xid), display.display)).netName);
    assert.equal(shell.exitCode, null, 'the shell still runs');
    const pages = server.requests.filter((entry) => entry.host === 'evil.example');
    assert.deepEqual(pages, []);
  });
});

describe('paths', () => {
  test('the standard folders are the private XDG folders of the run', {timeout: CASE_TIMEOUT}, async () => {
    const folders = {
      home: home.env.HOME,
      config: home.env.XDG_CONFIG_HOME,
      data: home.env.XDG_DATA_HOME,
      cache: home.env.XDG_CACHE_HOME,
      runtime: home.env.XDG_RUNTIME_DIR,
      downloads: path.join(home.env.HOME, 'Fetched'),
      pictures: path.join(home.env.HOME, 'Bilder'),
      appData: path.join(home.env.XDG_DATA_HOME, IDENTIFIER),
      appConfig: path.join(home.env.XDG_CONFIG_HOME, IDENTIFIER),
      appCache: path.join(home.env.XDG_CACHE_HOME, IDENTIFIER),
    };
    for (const [directory, folder] of Object.entries(folders)) {
      assert.equal(await value('path_resolve_directory', {directory}), folder, directory);
    }
    assert.equal(await value('path_resolve', {directory: 'appData', path: 'a/../settings.json'}),
                 path.join(home.env.XDG_DATA_HOME, IDENTIFIER, 'settings.json'));
    assert.deepEqual(await pageCall('path_resolve', {directory: 'appData', path: '../../..'}),
                     {outcome: 'rejected', type: 'string', error: 'the path `../../..` leads out of the folder'});
    assert.equal(await value('path_join', {paths: [home.env.HOME, 'Bilder', 'small.png']}),
                 path.join(home.env.HOME, 'Bilder', 'small.png'));
    assert.equal(await value('path_basename', {path: '/x/small.png', ext: '.png'}), 'small');
    assert.equal(await value('path_extname', {path: 'small.png'}), '.png');
    assert.equal(await value('path_dirname', {path: '/x/small.png'}), '/x');
    assert.equal(await value('path_normalize', {path: '/x//y/../z'}), '/x/z');
    assert.equal(await value('path_is_absolute', {path: 'x'}), false);
  });
});

describe('images and resources', () => {
  test('an image decoded from a PNG has its size and pixels', {timeout: CASE_TIMEOUT}, async () => {
    const fromBytes = await pageCall('image_from_bytes', undefined, {bytes: [...fs.readFileSync(PNG)]});
    assert.equal(fromBytes.outcome, 'resolved', JSON.stringify(fromBytes));
    assert.deepEqual(await value('image_size', {rid: fromBytes.value}), {width: 3, height: 2});
    assert.deepEqual(await value('image_rgba', {rid: fromBytes.value}), PNG_RGBA);
    const pictures = await value('path_resolve_directory', {directory: 'pictures'});
    const fromPath = await value('image_from_path', {path: `${pictures}/small.png`});
    assert.notEqual(fromPath, fromBytes.value);
    assert.deepEqual(await value('image_rgba', {rid: fromPath}), PNG_RGBA);
    const made = await value('image_new', {rgba: [1, 2, 3, 4], width: 1, height: 1});
    assert.deepEqual(await value('image_rgba', {rid: made}), [1, 2, 3, 4]);
    assert.equal(await value('resources_close', {rid: made}), null);
    assert.deepEqual(await pageCall('image_size', {rid: made}),
                     {outcome: 'rejected', type: 'string', error: `no resource with the id ${made}`});
  });

  test('a new document of the page drops what the old one made', {timeout: CASE_TIMEOUT}, async () => {
    const id = await value('image_new', {rgba: [9, 9, 9, 9], width: 1, height: 1});
    assert.equal((await pageCall('reload', {}, {reload: true})).outcome, 'reloading');
    assert.deepEqual(await pageCall('image_size', {rid: id}),
                     {outcome: 'rejected', type: 'string', error: `no resource with the id ${id}`});
  });
});

describe('read-outs under GDK_SCALE=2', () => {
  // GDK holds sizes and positions halved; the read-outs are the server's pixels, odd ones included.
  before(async () => {
    await stop(shell);
    waiting.clear();
    display = await startDisplay({width: 1601, height: 1000});
    await startShell({GDK_SCALE: '2'}, 'e2e-shell-framework-scaled', 'scaled ');
  });

  async function assertServerPixels() {
    const info = await xwininfo(xid);
    const extents = await frameExtents(xid);
    assert.deepEqual({inner: await value('window_inner_size'), innerAt: await value('window_inner_position'),
                      outer: await value('window_outer_size'), outerAt: await value('window_outer_position')},
                     {inner: {width: info.width, height: info.height}, innerAt: {x: info.x, y: info.y},
                      outer: {width: info.width + extents.left + extents.right,
                              height: info.height + extents.top + extents.bottom},
                      outerAt: {x: info.x - extents.left, y: info.y - extents.top}});
    return info;
  }

  test('the maximised window on a screen of odd size', {timeout: CASE_TIMEOUT}, async () => {
    assert.equal(await value('window_scale_factor'), 2);
    const info = await assertServerPixels();
    assert.deepEqual([info.width % 2, info.height % 2], [1, 1], `odd sizes expected: ${JSON.stringify(info)}`);
    assert.deepEqual(await value('webview_size'), {width: info.width, height: info.height});
  });

  test('a restored window moved to an odd position from outside', {timeout: CASE_TIMEOUT}, async () => {
    assert.equal(await value('window_toggle_maximize'), null);
    await poll(async () => !(await isMaximized(xid)), {timeoutMs: 10000, what: 'the window to be restored'});
    // GDK asks for sizes in steps of its scale, so only the position can be odd here.
    await run('wmctrl', ['-i', '-r', String(xid), '-e', '0,100,51,1200,800'], x11());
    await poll(async () => {
      const {x, y, width, height} = await xwininfo(xid);
      return x % 2 === 1 && y % 2 === 1 && width === 1200 && height === 800;
    }, {timeoutMs: 5000, what: 'the window at an odd position, 1200 x 800'});
    await assertServerPixels();
  });

  test('the monitor is the screen of odd width as xrandr lists it', {timeout: CASE_TIMEOUT}, async () => {
    const {stdout} = await run('xrandr', ['--listmonitors'], x11());
    const [, name] = /^\s*\d+: \+?\*?(\S+) 1601\/\d+x1000\/\d+\+0\+0/m.exec(stdout) ?? [];
    assert.ok(name, stdout);
    const {stdout: root} = await run('xprop', ['-root', '_NET_WORKAREA'], x11());
    const [x, y, width, height] = (/= (.*)/.exec(root)?.[1] ?? '').split(', ').map(Number);
    const screen = {name, position: {x: 0, y: 0}, size: {width: 1601, height: 1000}, scaleFactor: 2,
                    workArea: {position: {x, y}, size: {width, height}}};
    assert.deepEqual(await value('window_current_monitor'), screen);
    assert.deepEqual(await value('window_available_monitors'), [screen]);
    assert.deepEqual(await value('window_monitor_from_point', {x: 1600, y: 999}), screen);
    assert.equal(await value('window_monitor_from_point', {x: 1601, y: 0}), null);
  });

  test('the cursor position is the server\'s', {timeout: CASE_TIMEOUT}, async () => {
    await run('xdotool', ['mousemove', '321', '233'], x11());
    assert.deepEqual(await value('window_cursor_position'), {x: 321, y: 233});
  });
});
