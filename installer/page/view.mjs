// The installer page's view: draws the logic's state into the document and
// hands the buttons to its routines. The window's shell provides
// window.corvane (the bound command bridge and shell services) and
// window.corvaneFolders (the fixed folders).

import { createInstaller } from './installer-logic.mjs';

const $ = id => document.getElementById(id);

const page = createInstaller({
  bridge: window.corvane.bridge,
  shell: window.corvane.shell,
  clock: window,
  folders: window.corvaneFolders
});

function draw (state, d) {
  $('version').textContent = 'V' + state.version;
  $('panel').classList.toggle('mounted', state.mounted);
  $('panel').classList.toggle('advanced-mode', state.mode === 'advanced');
  $('options').hidden = d.screen !== 'options';
  $('progress').hidden = d.screen !== 'progress';
  $('done').hidden = d.screen !== 'done';
  $('library').value = state.libraryFolder;
  $('warning').hidden = !d.protectedFolder;
  $('vst3').checked = state.installVst3;
  $('aax').checked = state.installAax;
  $('vst3-folder').value = state.vst3Folder;
  $('vst3-folder').hidden = !state.installVst3;
  $('aax-folder').value = state.aaxFolder;
  $('aax-folder').hidden = !state.installAax;
  $('card').style.height = (state.mode === 'advanced' ? (d.protectedFolder ? 295 : 220) : (d.protectedFolder ? 153 : 78)) + 'px';
  $('install').textContent = d.installLabel;
  $('install').disabled = !d.canInstall;
  $('orb').style.setProperty('--progress', state.progress + '%');
  $('orb').style.setProperty('--liquid-surface', (8 + (100 - state.progress) / 100 * 126) + 'px');
  $('percent').textContent = Math.round(state.progress) + '%';
  $('status').textContent = d.statusText;
}

page.subscribe(draw);
draw(page.state, page.derived());

$('mode-default').onclick = () => page.setMode('default');
$('mode-advanced').onclick = () => page.setMode('advanced');
$('browse').onclick = () => page.browseLibraryFolder();
$('vst3').onchange = e => page.set({ installVst3: e.target.checked });
$('aax').onchange = e => page.set({ installAax: e.target.checked });
$('install').onclick = () => page.startInstall();
$('cancel').onclick = () => page.close();
$('close').onclick = () => page.close();
$('drag').onmousedown = () => page.startDrag();

page.start();
