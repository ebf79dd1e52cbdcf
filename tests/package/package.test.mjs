// The Debian package, unpacked into a scratch root: its program runs end to end against the stand-in panel
// and reads its bundle type, and the package's desktop entry, icons and control fields agree with what the
// program itself says. Run by check-package.sh inside tests/env/testenv and dbus-run-session, with
// ORVIK_PACKAGE_DEB (the .deb) and ORVIK_PACKAGE_ROOT (where it was unpacked with dpkg-deb -x).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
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

// The texts of the elements `tag` of an XML text that has no nested markup inside them, entities decoded.
function elementTexts(xml, tag) {
  const texts = [];
  for (const [, attributes, text] of xml.matchAll(new RegExp(`<${tag}(\\s[^>]*)?>([^<]*)</${tag}>`, 'g'))) {
    texts.push({attributes: attributes ?? '', text: text.replace(/&apos;/g, "'").replace(/&quot;/g, '"')
        .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&')});
  }
  return texts;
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
  // What the program starts or talks to beside its libraries: xdg-open, the CA store, a Secret Service.
  assert.deepEqual((await controlField('Recommends')).split(', '),
                   ['xdg-utils', 'ca-certificates', 'gnome-keyring | keepassxc']);
});

test('the AppStream metadata, the desktop entry and the package describe the program alike',
     {timeout: CASE_TIMEOUT}, async () => {
  const {identifier, version, name} = report.data.results;
  const folder = path.join(ROOT, 'usr/share/metainfo');
  assert.deepEqual(fs.readdirSync(folder), [`${identifier.value}.metainfo.xml`]);
  const xml = fs.readFileSync(path.join(folder, `${identifier.value}.metainfo.xml`), 'utf8');
  const text = (tag) => elementTexts(xml, tag).map((found) => found.text);
  assert.deepEqual(text('id'), [identifier.value]);
  assert.deepEqual(elementTexts(xml, 'launchable'), [{attributes: ' type="desktop-id"', text: entry.file}]);
  assert.deepEqual(elementTexts(xml, 'name'), [{attributes: '', text: entry.keys.Name},
                                               {attributes: ' xml:lang="fa"', text: entry.keys['Name[fa]']}]);
  assert.deepEqual(text('binary'), [entry.keys.Exec]);
  assert.deepEqual(elementTexts(xml, 'url'), [{attributes: ' type="homepage"', text: await controlField('Homepage')}]);
  assert.deepEqual(text('category'), entry.keys.Categories.split(';').filter(Boolean));
  assert.deepEqual(text('keyword'), entry.keys.Keywords.split(';').filter(Boolean));
  // One text says what the program is: the summary, the entry's comment and the package synopsis.
  assert.deepEqual(text('summary'), [entry.keys.Comment]);
  assert.equal((await controlField('Description')).split('\n')[0], entry.keys.Comment);
  assert.notEqual(entry.keys.Comment, name.value);
  // The release: the program's version, on the day of the changelog's entry for it.
  const releases = [...xml.matchAll(/<release version="([^"]*)" date="([^"]*)"\/>/g)].map(([, v, d]) => ({v, d}));
  const changelog = zlib.gunzipSync(fs.readFileSync(
      path.join(ROOT, 'usr/share/doc', name.value.toLowerCase(), 'changelog.gz'))).toString('utf8');
  const head = /^\S+ \(([^)]*)\)/.exec(changelog)?.[1];
  const signed = new Date(/^ -- .*>  (.*)$/m.exec(changelog)?.[1]);
  assert.equal(head, version.value);
  assert.deepEqual(releases, [{v: version.value, d: signed.toISOString().slice(0, 10)}]);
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
  // The theme's own sizes and those that trays and launchers ask for.
  assert.deepEqual(Object.keys(found).sort(), ['128x128', '128x128@2', '16x16', '22x22', '24x24', '256x256',
                                               '32x32', '48x48', '512x512', '64x64']);
});
