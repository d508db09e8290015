// The installer page's routines and its flow, against a fake bridge, shell
// and clock.

import test from 'node:test';
import assert from 'node:assert/strict';

import { createInstaller, isProtectedFolder, statusTextFor, canInstallWith, optionsFor } from '../../../installer/page/installer-logic.mjs';
import { fakeBridge, fakeClock, fakeShell, folders } from './fakes.mjs';

const quiet = () => ({ errors: [], error (...args) { this.errors.push(args); }, log () {} });

test('isProtectedFolder', () => {
  const rows = [
    ['', false], ['C:\\', true], ['c:/Program Files (x86)/x', true], ['C:\\WINDOWS\\y', true], ['/usr/lib/x', true],
    ['C:\\Programs', false], ['/home/u', false], ['/', true], ['/usr', true], ['/etc/x', true], ['/opt', true],
    ['/usrlocal', false], ['/home/u/opt', false], ['D:\\Program Files', false]
  ];
  for (const [folder, expected] of rows) assert.equal(isProtectedFolder(folder), expected, folder);
});

test('statusTextFor', () => {
  const rows = [
    [0, 'Initializing setup...'], [14, 'Initializing setup...'], [15, 'Copying plugin files...'], [39, 'Copying plugin files...'],
    [40, 'Extracting audio resources...'], [64, 'Extracting audio resources...'], [65, 'Verifying installation paths...'],
    [84, 'Verifying installation paths...'], [85, 'Finishing installation...'], [100, 'Finishing installation...']
  ];
  for (const [p, text] of rows) assert.equal(statusTextFor(p), text, String(p));
});

test('canInstall and the options for each mode and switch', () => {
  const base = { libraryFolder: '/L', vst3Folder: '/V', aaxFolder: '/A' };
  const rows = [
    ['default', true, true, true, { libraryPath: '/L', vst3Path: '/V', aaxPath: '/A' }],
    ['default', false, false, true, { libraryPath: '/L', vst3Path: '/V', aaxPath: '/A' }],
    ['default', true, false, true, { libraryPath: '/L', vst3Path: '/V', aaxPath: '/A' }],
    ['advanced', true, true, true, { libraryPath: '/L', vst3Path: '/V', aaxPath: '/A' }],
    ['advanced', true, false, true, { libraryPath: '/L', vst3Path: '/V' }],
    ['advanced', false, true, true, { libraryPath: '/L', aaxPath: '/A' }],
    ['advanced', false, false, false, { libraryPath: '/L' }]
  ];
  for (const [mode, installVst3, installAax, can, options] of rows) {
    const state = { ...base, mode, installVst3, installAax };
    assert.equal(canInstallWith(state), can, JSON.stringify(state));
    assert.deepEqual(optionsFor(state), options, JSON.stringify(state));
    assert.ok(!('auPath' in optionsFor(state)));
  }
});

function setUp (answers = {}, shellOverrides = {}) {
  const clock = fakeClock();
  const bridge = fakeBridge({
    get_default_library_path: () => '/home/u/Lib',
    check_existing_plugins: () => false,
    install_plugins: () => null,
    ...answers
  });
  const shell = fakeShell(clock, shellOverrides);
  const log = quiet();
  const page = createInstaller({ bridge, shell, clock, folders, console: log });
  return { clock, bridge, shell, log, page };
}

async function started (t) {
  const started = t.page.start();
  await t.clock.advance(20);
  await started;
  return t;
}

test('start-up: the recorded folder, or the default one; the version, or 1.0.0', async () => {
  let t = await started(setUp());
  assert.equal(t.page.state.libraryFolder, '/home/u/Lib');
  assert.equal(t.page.state.version, '1.0.1');
  assert.equal(t.page.state.mounted, true);

  t = await started(setUp({ get_default_library_path: () => { throw 'Error reading Link file: x'; } },
    { version: async () => { throw new Error('no version'); } }));
  assert.equal(t.page.state.libraryFolder, folders.library);
  assert.equal(t.page.state.version, '1.0.0');

  t = await started(setUp({ get_default_library_path: () => null }));
  assert.equal(t.page.state.libraryFolder, folders.library);
});

test('the check runs at start, after mount and on each change but the library folder', async () => {
  const t = await started(setUp());
  assert.equal(t.bridge.count('check_existing_plugins'), 2, 'at start and once more when mounted');

  const rows = [
    [() => t.page.set({ libraryFolder: '/home/u/Other' }), 0],
    [() => t.page.setMode('advanced'), 1],
    [() => t.page.set({ installVst3: false }), 1],
    [() => t.page.set({ installAax: false }), 1],
    [() => t.page.set({ vst3Folder: '/elsewhere' }), 1],
    [() => t.page.set({ installAax: false }), 0],
    [() => t.page.setMode('default'), 1]
  ];
  for (const [change, more] of rows) {
    const before = t.bridge.count('check_existing_plugins');
    change();
    await t.clock.advance(400);
    assert.equal(t.bridge.count('check_existing_plugins') - before, more, change.toString());
  }
  const last = t.bridge.calls.filter(c => c.command === 'check_existing_plugins').pop();
  assert.deepEqual(last.args, { options: { libraryPath: '/home/u/Other', vst3Path: '/elsewhere', aaxPath: folders.aax } });
});

test('the install label and the disabled install', async () => {
  const present = new Set(['aax']);
  const t = await started(setUp({ check_existing_plugins: ({ options }) => (present.has('aax') && 'aaxPath' in options) || (present.has('vst3') && 'vst3Path' in options) }));
  assert.equal(t.page.derived().installLabel, 'Update');

  t.page.setMode('advanced');
  t.page.set({ installAax: false });
  await t.clock.advance(100);
  assert.equal(t.page.derived().installLabel, 'Install', 'the present format switched off, the other absent');
  assert.equal(t.page.derived().canInstall, true);

  t.page.set({ installVst3: false });
  await t.clock.advance(100);
  assert.equal(t.page.derived().canInstall, false);
  await t.page.startInstall();
  assert.equal(t.bridge.count('install_plugins'), 0);

  t.page.setMode('default');
  await t.clock.advance(400);
  assert.equal(t.page.derived().canInstall, true);
  assert.equal(t.page.derived().installLabel, 'Update', 'Default installs both formats whatever the switches show');
});

test('progress stays at 0 while the command runs, then counts to 100 in 2 s', async () => {
  let finish;
  const t = await started(setUp({ install_plugins: () => new Promise(resolve => { finish = resolve; }) }));
  const running = t.page.startInstall();
  await t.clock.advance(5000);
  assert.equal(t.page.derived().screen, 'progress');
  assert.equal(t.page.state.progress, 0);
  assert.equal(t.page.derived().statusText, 'Initializing setup...');

  finish(null);
  await t.clock.advance(0);
  const start = t.clock.now;
  const seen = [];
  t.page.subscribe(s => seen.push([t.clock.now - start, s.progress]));
  await t.clock.advance(1000);
  assert.equal(t.page.state.progress, 50);
  assert.equal(t.page.derived().statusText, 'Extracting audio resources...');
  await t.clock.advance(1000);
  await running;
  assert.equal(t.page.state.progress, 100);
  assert.equal(t.page.derived().screen, 'done');

  const doneAt = seen.find(([, p]) => p === 100)[0];
  assert.ok(Math.abs(doneAt - 2000) <= 40, 'done after ' + doneAt + ' ms');
  assert.ok(seen.every(([at, p], i) => i === 0 || p - seen[i - 1][1] <= 1), 'rises by 1');
});

test('a rejected installation returns to the options with every choice kept', async () => {
  const text = '\nCould not write file /home/u/.vst3/Corvane.vst3: No space left on device (os error 28)';
  const t = await started(setUp({ install_plugins: () => { throw text; } }));
  t.page.setMode('advanced');
  t.page.set({ installAax: false, libraryFolder: '/home/u/Mine' });
  await t.clock.advance(400);

  await t.page.startInstall();
  await t.clock.advance(10);
  assert.equal(t.page.derived().screen, 'options');
  assert.deepEqual({ mode: t.page.state.mode, installAax: t.page.state.installAax, installVst3: t.page.state.installVst3, libraryFolder: t.page.state.libraryFolder },
    { mode: 'advanced', installAax: false, installVst3: true, libraryFolder: '/home/u/Mine' });
  assert.deepEqual(t.shell.messages, [{ text, title: 'Installation failed', kind: 'error' }]);
  assert.equal(t.log.errors[0][0], 'Installation error:');
  assert.deepEqual(t.bridge.calls.find(c => c.command === 'install_plugins').args, { options: { libraryPath: '/home/u/Mine', vst3Path: folders.vst3 } });
});

test('window heights', async () => {
  const t = await started(setUp());
  await t.clock.advance(100);
  assert.equal(t.shell.sizes.pop().h, 400, 'Default');

  t.page.setMode('advanced');
  await t.clock.advance(100);
  assert.equal(t.shell.sizes.pop().h, 525, 'Advanced');

  t.page.set({ libraryFolder: 'C:\\Program Files\\Corvane' });
  await t.clock.advance(100);
  assert.equal(t.shell.sizes.pop().h, 600, 'Advanced with the warning');
  assert.deepEqual(t.shell.resizable.slice(-2), [true, false]);

  t.shell.sizes.length = 0;
  const from = t.clock.now;
  t.page.setMode('default');
  await t.clock.advance(400);
  assert.deepEqual(t.shell.sizes.map(s => [s.at - from, s.h]), [[50, 475], [310, 400]]);
  assert.deepEqual(t.shell.sizes.map(s => s.w), [500, 500]);
});

test('browse, close and their failures', async () => {
  let picked = '/home/u/Picked';
  const t = await started(setUp({}, {
    pickFolder: async ({ defaultPath }) => { assert.equal(defaultPath, '/home/u/Lib'); if (picked === 'fail') throw new Error('no dialog'); return picked; },
    close: async () => { throw new Error('gone'); }
  }));
  await t.page.browseLibraryFolder();
  assert.equal(t.page.state.libraryFolder, '/home/u/Picked');

  picked = null;
  t.page.set({ libraryFolder: '/home/u/Lib' });
  await t.page.browseLibraryFolder();
  assert.equal(t.page.state.libraryFolder, '/home/u/Lib', 'cancelled');

  picked = 'fail';
  await t.page.browseLibraryFolder();
  assert.equal(t.log.errors[0][0], 'Error opening directory dialog:');

  await t.page.close();
  assert.equal(t.log.errors[1][0], 'Error closing window:');
});
