// The Debian package, unpacked into a scratch root: its program runs end to end against the stand-in panel
// and reads its bundle type, and the package's desktop entry, icons and control fields agree with what the
// program itself says. Run by check-package.sh inside tests/env/testenv and dbus-run-session, with
// ORVIK_PACKAGE_DEB (the .deb) and ORVIK_PACKAGE_ROOT (where it was unpacked with dpkg-deb -x).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

import {makeHome, poll, run, StandInServer, start, startDisplay, stopAll, windowProperties, windowsOf}
    from '../e2e/lib/harness.mjs';

const DEB = process.env.ORVIK_PACKAGE_DEB;
const ROOT = process.env.ORVIK_PACKAGE_ROOT;
const PAGE_PATH = '/app/package/bundle';
const PAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'pages', 'bundle.html');
const CASE_TIMEOUT = 30000;

let display;
let server;
let home;
let entry;
let program;
let shell;
let report;
let windowId;

// The keys of the [Desktop Entry] group.
function readDesktopEntry(file) {
  const keys = {};
  let inGroup = false;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('[')) {
      inGroup = line === '[Desktop Entry]';
    } else if (inGroup && line.includes('=') && !line.startsWith('#')) {
      const at = line.indexOf('=');
      keys[line.slice(0, at)] = line.slice(at + 1);
    }
  }
  return keys;
}

async function controlField(name) {
  const {code, stdout, stderr} = await run('dpkg-deb', ['--field', DEB, name]);
  assert.equal(code, 0, stderr);
  return stdout.trim();
}

// Width and height from a PNG file's header.
function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is not a PNG file`);
  return {width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20)};
}

before(async () => {
  assert.ok(DEB && fs.existsSync(DEB), `ORVIK_PACKAGE_DEB must name the package (got ${DEB})`);
  assert.ok(ROOT && fs.existsSync(path.join(ROOT, 'usr')), `ORVIK_PACKAGE_ROOT must hold the unpacked package`);
  const entries = fs.readdirSync(path.join(ROOT, 'usr/share/applications')).filter((name) => name.endsWith('.desktop'));
  assert.equal(entries.length, 1, `one desktop entry expected, got ${entries.join(' ')}`);
  entry = {file: entries[0], keys: readDesktopEntry(path.join(ROOT, 'usr/share/applications', entries[0]))};
  program = path.join(ROOT, 'usr/bin', entry.keys.Exec);

  display = await startDisplay();
  server = new StandInServer({cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY,
                              extraFiles: {[PAGE_PATH]: PAGE}});
  await server.listen();
  home = makeHome('orvik-package-');
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8', NO_AT_BRIDGE: '1'};
  delete env.LANGUAGE;
  delete env.LC_ALL;
  delete env.LC_MESSAGES;
  shell = start(program, [`https://panel.orvik.example${PAGE_PATH}`], {env});
  report = await server.waitForReport((found) => found.data.kind === 'package', 20000, 'the package page');
  windowId = (await poll(async () => {
    const ids = await windowsOf(shell.pid, display.display);
    return ids.length > 0 ? ids : null;
  }, {timeoutMs: 15000, what: 'a visible window of the packaged program'}))[0];
});

after(async () => {
  await stopAll();
  server?.close();
  home?.remove();
});

test('the unpacked program opens its window on the stand-in panel and a page reads "deb"',
     {timeout: CASE_TIMEOUT}, () => {
  assert.equal(report.host, 'panel.orvik.example');
  assert.deepEqual(report.data.results.bundleType, {outcome: 'resolved', value: 'deb'});
  assert.ok(windowId);
});

test('the desktop entry starts the packaged program and names its window', {timeout: CASE_TIMEOUT}, async () => {
  const {identifier} = report.data.results;
  assert.equal(identifier.outcome, 'resolved');
  assert.equal(entry.file, `${identifier.value}.desktop`);
  assert.equal(entry.keys.Type, 'Application');
  assert.equal(path.dirname(entry.keys.Exec), '.', 'Exec names a program on the search path');
  fs.accessSync(program, fs.constants.X_OK);
  assert.equal(entry.keys.Icon, identifier.value);
  const {stdout} = await run('xprop', ['-id', windowId, 'WM_CLASS'], {env: {...process.env, DISPLAY: display.display}});
  const instance = /WM_CLASS\(STRING\) = "([^"]*)"/.exec(stdout)?.[1];
  assert.equal(instance, identifier.value, stdout);
  assert.equal(entry.keys.StartupWMClass, instance);
  assert.equal(entry.keys.Name, (await windowProperties(windowId, display.display)).netName);
});

test('the package carries the program\'s name and version and derived dependencies',
     {timeout: CASE_TIMEOUT}, async () => {
  const {name, version} = report.data.results;
  assert.equal(await controlField('Package'), name.value.toLowerCase());
  assert.equal(entry.keys.Exec, name.value.toLowerCase());
  assert.equal(await controlField('Version'), version.value);
  assert.match(await controlField('Maintainer'), /^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$/);
  // From dpkg-shlibdeps: the libraries the program links, with versions.
  const depends = (await controlField('Depends')).split(', ');
  for (const library of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0']) {
    assert.ok(depends.some((item) => item.startsWith(`${library} (>= `)), `${library} in ${depends.join(', ')}`);
  }
});

test('the icons are in the hicolor theme at their sizes, under the entry\'s icon name', {timeout: CASE_TIMEOUT}, () => {
  const theme = path.join(ROOT, 'usr/share/icons/hicolor');
  const found = {};
  for (const folder of fs.readdirSync(theme)) {
    const [, side, scale] = /^(\d+)x\1(?:@(\d+))?$/.exec(folder) ?? [];
    assert.ok(side, `unexpected folder ${folder}`);
    assert.deepEqual(fs.readdirSync(path.join(theme, folder)), ['apps']);
    const files = fs.readdirSync(path.join(theme, folder, 'apps'));
    assert.deepEqual(files, [`${entry.keys.Icon}.png`]);
    const pixels = Number(side) * Number(scale ?? 1);
    assert.deepEqual(pngSize(path.join(theme, folder, 'apps', files[0])), {width: pixels, height: pixels}, folder);
    found[folder] = true;
  }
  assert.deepEqual(Object.keys(found).sort(), ['128x128', '128x128@2', '32x32', '512x512']);
});
