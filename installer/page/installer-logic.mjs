// The installer page's logic: its state, the options it sends, and the
// routines behind its buttons. It has no access to the document: the view
// (view.mjs) draws the state and calls the routines, and everything outside
// the page comes in through three objects, so that the logic runs the same
// under Node against a fake bridge and a fake clock:
//
//   bridge.invoke(command, args)      the installer's commands; a promise
//   shell                             the window's services, each a promise:
//     version(), pickFolder({ defaultPath }), message(text, { title, kind }),
//     setResizable(flag), setSize(width, height), startDrag(), close()
//   clock                             setTimeout, clearTimeout, setInterval,
//                                     clearInterval, requestAnimationFrame
//
// and `folders` names the fixed folders: { library, vst3, aax }.

export const WINDOW_WIDTH = 500;
export const DEFAULT_HEIGHT = 400;
export const ADVANCED_HEIGHT = 525;
export const WARNING_EXTRA = 75;
export const ADVANCED_WARNING_EXTRA = 58;
export const COLLAPSE_MS = 310;
export const AUTO_SIZE_MS = 50;
export const PROGRESS_STEP_MS = 20;

export function statusTextFor (progress) {
  if (progress < 15) return 'Initializing setup...';
  if (progress < 40) return 'Copying plugin files...';
  if (progress < 65) return 'Extracting audio resources...';
  if (progress < 85) return 'Verifying installation paths...';
  return 'Finishing installation...';
}

// Folders the plug-in cannot write into at run time: the system's drive and
// its program and system folders (Windows texts, either slash, any case),
// and on this system "/", "/usr", "/etc", "/opt" and below.
export function isProtectedFolder (folder) {
  if (typeof folder !== 'string' || folder === '') return false;

  const windows = folder.replace(/\\/g, '/').toLowerCase();

  if (windows === 'c:/' || windows.startsWith('c:/program files') || windows.startsWith('c:/windows')) return true;

  if (folder === '/') return true;

  return ['/usr', '/etc', '/opt'].some(p => folder === p || folder.startsWith(p + '/'));
}

export function canInstallWith (state) {
  return state.mode === 'default' || state.installVst3 || state.installAax;
}

// The options of both commands; "auPath" is never sent. Default mode
// installs both formats into the fixed folders whatever the switches show.
export function optionsFor (state) {
  const options = { libraryPath: state.libraryFolder };
  if (state.mode === 'default' || state.installVst3) options.vst3Path = state.vst3Folder;
  if (state.mode === 'default' || state.installAax) options.aaxPath = state.aaxFolder;
  return options;
}

export function createInstaller ({ bridge, shell, clock, folders, console: log = globalThis.console }) {
  const state = {
    installing: false,
    done: false,
    progress: 0,
    mode: 'default',
    version: '',
    mounted: false,
    libraryFolder: '',
    existingFound: false,
    installVst3: true,
    vst3Folder: folders.vst3,
    installAax: true,
    aaxFolder: folders.aax
  };

  const listeners = new Set();
  let autoSizeTimer = null;
  let progressTimer = null;

  const derived = () => ({
    statusText: statusTextFor(state.progress),
    protectedFolder: isProtectedFolder(state.libraryFolder),
    canInstall: canInstallWith(state),
    advancedHeight: ADVANCED_HEIGHT + (isProtectedFolder(state.libraryFolder) ? ADVANCED_WARNING_EXTRA : 0),
    installLabel: state.existingFound ? 'Update' : 'Install',
    screen: state.installing ? 'progress' : state.done ? 'done' : 'options'
  });

  // Changes of these run the check again (once mounted) ...
  const checkKeys = ['mounted', 'mode', 'installVst3', 'installAax', 'vst3Folder', 'aaxFolder'];
  // ... and these (with the warning) size the window 50 ms later.
  const sizeKeys = ['mounted', 'installing', 'done', 'mode'];

  function set (patch) {
    const wasProtected = isProtectedFolder(state.libraryFolder);
    const changed = Object.keys(patch).filter(k => state[k] !== patch[k]);
    Object.assign(state, patch);

    if (changed.length === 0) return;

    if (state.mounted && changed.some(k => checkKeys.includes(k))) checkExistingPlugins();

    if (changed.some(k => sizeKeys.includes(k)) || wasProtected !== isProtectedFolder(state.libraryFolder)) scheduleAutoSize();

    for (const l of listeners) l(state, derived());
  }

  function scheduleAutoSize () {
    if (autoSizeTimer !== null) clock.clearTimeout(autoSizeTimer);

    autoSizeTimer = clock.setTimeout(() => {
      autoSizeTimer = null;

      if (!state.mounted || state.installing || state.done) return;

      const base = state.mode === 'default' ? DEFAULT_HEIGHT : ADVANCED_HEIGHT;
      resizeWindow(base + (isProtectedFolder(state.libraryFolder) ? WARNING_EXTRA : 0));
    }, AUTO_SIZE_MS);
  }

  async function resizeWindow (height) {
    try { await shell.setResizable(true); } catch (e) { /* ignored */ }
    try { await shell.setSize(WINDOW_WIDTH, height); } catch (e) { log.error('Error resizing window:', e); }
    try { await shell.setResizable(false); } catch (e) { /* ignored */ }
  }

  async function checkExistingPlugins () {
    let found = false;
    try { found = (await bridge.invoke('check_existing_plugins', { options: optionsFor(state) })) === true; } catch (e) { found = false; }
    set({ existingFound: found });
    return found;
  }

  function setMode (mode) {
    set({ mode });

    if (mode === 'advanced') resizeWindow(derived().advancedHeight);
    else clock.setTimeout(() => resizeWindow(DEFAULT_HEIGHT), COLLAPSE_MS);
  }

  async function browseLibraryFolder () {
    try {
      const folder = await shell.pickFolder({ defaultPath: state.libraryFolder });
      if (typeof folder === 'string' && folder !== '') set({ libraryFolder: folder });
    } catch (e) {
      log.error('Error opening directory dialog:', e);
    }
  }

  async function startInstall () {
    if (state.installing || !canInstallWith(state)) return;

    set({ installing: true, done: false, progress: 0 });

    try {
      await bridge.invoke('install_plugins', { options: optionsFor(state) });
    } catch (e) {
      set({ installing: false });
      log.error('Installation error:', e);
      try { await shell.message(typeof e === 'string' ? e : String(e), { title: 'Installation failed', kind: 'error' }); } catch (ignored) {}
      return;
    }

    await new Promise(resolve => {
      progressTimer = clock.setInterval(() => {
        const next = Math.min(100, state.progress + 1);
        if (next >= 100) {
          clock.clearInterval(progressTimer);
          progressTimer = null;
          set({ progress: 100, installing: false, done: true });
          resolve();
        } else {
          set({ progress: next });
        }
      }, PROGRESS_STEP_MS);
    });
  }

  async function close () {
    try { await shell.close(); } catch (e) { log.error('Error closing window:', e); }
  }

  async function startDrag () {
    try { await shell.startDrag(); } catch (e) { /* nothing to move */ }
  }

  // Start-up: the recorded library folder, the version, the check, then
  // mounted on the next animation frame.
  async function start () {
    let recorded = null;
    try { recorded = await bridge.invoke('get_default_library_path', {}); } catch (e) { recorded = null; }
    set({ libraryFolder: typeof recorded === 'string' && recorded !== '' ? recorded : folders.library });

    let version = '1.0.0';
    try { version = String(await shell.version()); } catch (e) { version = '1.0.0'; }
    set({ version });

    await checkExistingPlugins();
    await new Promise(resolve => clock.requestAnimationFrame(() => { set({ mounted: true }); resolve(); }));
  }

  return {
    state,
    derived,
    set,
    subscribe (listener) { listeners.add(listener); return () => listeners.delete(listener); },
    start,
    checkExistingPlugins,
    startInstall,
    resizeWindow,
    setMode,
    browseLibraryFolder,
    close,
    startDrag,
    statusTextFor,
    isProtectedFolder
  };
}
