// A fake clock (timers run when the test advances the time, promises
// settled between them) and a fake bridge and shell that record their calls.

export function flush () {
  return new Promise(resolve => setImmediate(resolve));
}

export async function settle () {
  for (let i = 0; i < 20; ++i) await flush();
}

export function fakeClock () {
  let now = 0;
  let nextId = 1;
  const timers = new Map();

  const add = (fn, ms, repeat) => {
    const id = nextId++;
    timers.set(id, { at: now + Math.max(0, ms), fn, repeat: repeat ? Math.max(1, ms) : 0 });
    return id;
  };

  return {
    get now () { return now; },
    setTimeout: (fn, ms) => add(fn, ms, false),
    setInterval: (fn, ms) => add(fn, ms, true),
    clearTimeout: id => timers.delete(id),
    clearInterval: id => timers.delete(id),
    requestAnimationFrame: fn => add(() => fn(now), 16, false),
    // Runs every timer due up to now + ms, in time order, settling promises
    // after each.
    async advance (ms) {
      const end = now + ms;
      await settle();
      for (;;) {
        let next = null;
        for (const [id, t] of timers) if (t.at <= end && (next === null || t.at < next[1].at || (t.at === next[1].at && id < next[0]))) next = [id, t];
        if (next === null) break;
        const [id, t] = next;
        now = t.at;
        if (t.repeat) t.at += t.repeat; else timers.delete(id);
        t.fn();
        await settle();
      }
      now = end;
      await settle();
    }
  };
}

// answers: command -> function(args) giving a value or throwing; a promise
// may be returned to hold the call.
export function fakeBridge (answers = {}) {
  const calls = [];
  return {
    calls,
    answers,
    async invoke (command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const answer = answers[command];
      if (answer === undefined) throw new Error('no such command: ' + command);
      return answer(args);
    },
    count (command) { return calls.filter(c => c.command === command).length; }
  };
}

export function fakeShell (clock, overrides = {}) {
  const shell = {
    sizes: [],
    resizable: [],
    messages: [],
    closed: 0,
    async version () { return '1.0.1'; },
    async pickFolder () { return null; },
    async message (text, options) { shell.messages.push({ text, ...options }); },
    async setResizable (flag) { shell.resizable.push(flag); },
    async setSize (w, h) { shell.sizes.push({ w, h, at: clock.now }); },
    async startDrag () {},
    async close () { shell.closed++; },
    ...overrides
  };
  return shell;
}

export const folders = { library: '/home/u/Documents/VelmoraSounds/Corvane/Samples', vst3: '/home/u/.vst3', aax: '/home/u/.aax' };

export const quietConsole = { errors: [], error (...args) { this.errors.push(args); }, log () {} };
