// Sessions kept in the browser, so that none is lost to a reload, a closed
// tab or a crash. A session is kept as its clock second and its input
// (every line sent, and whether the input was ended), never its output:
// the same second and the same input give the same transcript and
// notebook again, byte for byte.
//
// Owns: the list of recent sessions (#saved), its Resume and Forget
//   buttons, Keep this session, and the browser's local storage under the
//   keys doe-sim.*.
// Given: storage (the browser's local storage, or whatever stands in for
//   it; it may be missing, full or refused); onResume(kept), to replay a
//   kept session: {second, name, input, ended}, its input as the text
//   sent, its name whose session it is ('' for none).
// Tells: the user, in its note, once, when the session cannot be kept (and
//   when it is kept again), when a stored value is not one this page
//   wrote, and what Forget all did to the session in progress.
//
// The current session is stored once it has input, and again, a moment
// later, whenever it changes; at once when the page is hidden or closed.
// One that found no room is tried again at each change, so that it is
// kept again once there is room. Each tab writes only records of its own:
// a session resumed is kept from then on under a new record, and the one
// it came from is removed, so that a tab where it is still open writes
// its own again, and neither tab's replies are lost.

import {MAX_SECOND, utc} from './seconds.js';

export function SavedSessions({list, note, forgetAll, keepButton, storage, onResume}) {
  const PREFIX = 'doe-sim.session.';
  // Sessions listed, most recent first; older ones are forgotten when
  // storage runs short, but never the KEEP most recent.
  const KEEP = 20;
  const LIMIT = 50;
  const SAVE_DELAY_MS = 300;

  // The session in progress: {key, record, replaces}, replaces being the
  // key of the record it was resumed from until its own is written.
  let current = null;
  let forgotten = false; // the user forgot every session, this one too
  let unkept = false;   // the last try to keep it failed
  let saveTimer = null;

  function say(text) {
    note.textContent = text;
  }

  function store() {
    try {
      return storage();
    } catch {
      return null;
    }
  }

  // A stored record, if it is one this page wrote; otherwise null.
  function valid(record) {
    return record !== null && typeof record === 'object' && record.version === 1 &&
      Number.isInteger(record.second) && record.second >= 0 && record.second <= MAX_SECOND &&
      Number.isFinite(record.created) && Number.isInteger(record.runs) && record.runs >= 0 &&
      typeof record.ended === 'boolean' && typeof record.finished === 'boolean' &&
      (record.name === undefined || typeof record.name === 'string') &&
      Array.isArray(record.input) &&
      record.input.every((entry) => Array.isArray(entry) && entry.length === 2 &&
                                    typeof entry[0] === 'string' &&
                                    Number.isInteger(entry[1]) && entry[1] > 0);
  }

  // Every kept session, most recent first: [{key, record}].
  function kept() {
    const local = store();
    if (!local) return [];
    const found = [];
    let unreadable = 0;
    try {
      for (let i = 0; i < local.length; i++) {
        const key = local.key(i);
        if (!key || !key.startsWith(PREFIX)) continue;
        let record = null;
        try {
          record = JSON.parse(local.getItem(key));
        } catch {
          record = null;
        }
        if (valid(record)) found.push({key, record});
        else unreadable++;
      }
    } catch {
      return [];
    }
    if (unreadable) {
      say(`${unreadable === 1 ? 'A stored session was' : unreadable + ' stored sessions were'} ` +
          'not written by this page and ' + (unreadable === 1 ? 'is' : 'are') + ' left out.');
    }
    return found.sort((a, b) => b.record.created - a.record.created);
  }

  function newKey(created) {
    return PREFIX + created.toString(36) + '.' + Math.random().toString(36).slice(2, 8);
  }

  // Writes the current session; forgets the oldest sessions beyond KEEP
  // while storage is short. Says once if it cannot be kept, and says when
  // it is kept again. Returns whether it is kept.
  function save() {
    clearTimeout(saveTimer);
    saveTimer = null;
    if (!current || !current.record.input.length || forgotten) return false;
    const local = store();
    const text = JSON.stringify(current.record);
    for (;;) {
      try {
        if (!local) throw new Error('no storage');
        local.setItem(current.key, text);
        if (current.replaces) {
          forget(current.replaces);
          current.replaces = null;
        }
        if (unkept) {
          unkept = false;
          say('This session is kept again: there is room for it now.');
        }
        return true;
      } catch (error) {
        const older = kept().filter(({key}) => key !== current.key);
        if (local && older.length > KEEP) {
          try {
            local.removeItem(older[older.length - 1].key);
            continue;
          } catch {
            // Falls through: storage is refused.
          }
        }
        if (!unkept) {
          unkept = true;
          say('This session will not be kept: the browser ' +
              (local ? 'has no room for it' : 'does not let this page keep sessions') +
              '. Everything else works as usual; download the CSV to keep the runs.');
        }
        return false;
      }
    }
  }

  function later() {
    if (saveTimer === null) saveTimer = setTimeout(save, SAVE_DELAY_MS);
  }
  addEventListener('pagehide', save);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') save();
  });
  // Sessions kept or forgotten in another tab.
  addEventListener('storage', function (event) {
    if (event.key === null || event.key.startsWith(PREFIX)) show();
  });

  function label(record) {
    const runs = record.runs === 1 ? '1 run' : `${record.runs} runs`;
    return `${utc(record.second)}${record.name ? ' · ' + record.name : ''} · ${runs} · ` +
      (record.finished || record.ended ? 'ended' : 'running');
  }

  function button(text, name, action) {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    element.setAttribute('aria-label', name);
    element.addEventListener('click', action);
    return element;
  }

  // Lists the kept sessions but the current one, and forgets those beyond
  // LIMIT.
  function show() {
    const others = kept().filter(({key}) => !current || key !== current.key);
    for (const {key} of others.slice(LIMIT)) forget(key);
    const items = others.slice(0, LIMIT).map(function ({key, record}) {
      const item = document.createElement('li');
      const what = document.createElement('span');
      what.textContent = label(record);
      item.append(
        what,
        button('Resume', `Resume the session of ${label(record)}`, function () {
          const input = record.input.map(([line, count]) => line.repeat(count)).join('');
          save();
          // Kept from now on as a record of this tab's own.
          const created = Date.now();
          current = {key: newKey(created), replaces: key,
                     record: {...record, created, input: record.input.map((entry) => [...entry])}};
          forgotten = false;
          unkept = false;
          keepButton.hidden = true;
          say('');
          onResume({second: record.second, name: record.name || '', input, ended: record.ended});
          save();
          show();
        }),
        button('Forget', `Forget the session of ${label(record)}`, function () {
          forget(key);
          // There may be room now for the session in progress.
          if (unkept) save();
          show();
        }));
      return item;
    });
    list.replaceChildren(...items);
    list.parentElement.hidden = items.length === 0;
  }

  function forget(key) {
    try {
      store().removeItem(key);
    } catch {
      // Nothing to forget, or storage refused: it stays listed.
    }
  }

  forgetAll.addEventListener('click', function () {
    for (const {key} of kept()) forget(key);
    // The session in progress is forgotten too, and no longer kept.
    forgotten = true;
    clearTimeout(saveTimer);
    saveTimer = null;
    show();
    if (current && current.record.input.length) {
      keepButton.hidden = false;
      say('Every kept session is forgotten, this one too: it will no longer be kept in ' +
          'this browser. To keep it again, press Keep this session; a session begun with ' +
          'Start again is kept as usual.');
    } else {
      say('Every kept session is forgotten.');
    }
  });

  keepButton.addEventListener('click', function () {
    forgotten = false;
    keepButton.hidden = true;
    say('');
    save();
    show();
  });

  // A new session at second, of name ('' for none); it is kept once it
  // has input.
  this.begin = function (second, name) {
    save();
    forgotten = false;
    unkept = false;
    keepButton.hidden = true;
    const created = Date.now();
    current = {
      key: newKey(created),
      replaces: null,
      record: {version: 1, second, created, runs: 0, ended: false, finished: false, input: [],
               ...(name ? {name} : {})},
    };
    say('');
    show();
  };

  // Text sent to the current session: lines, each with its line end but
  // for a last one cut short by the end of the input. A line sent again
  // and again is kept once, with its count.
  this.sent = function (text) {
    if (!current || !text) return;
    const input = current.record.input;
    for (let at = 0; at < text.length;) {
      const last = input[input.length - 1];
      if (last && last[0].endsWith('\n') && text.startsWith(last[0], at)) {
        // A run of the same line, such as a pasted column of 1s, is counted
        // in one go.
        const run = new RegExp(`(?:${last[0].replace(/[\\^$.*+?()[\]{}|]/g, '\\$&')})+`, 'y');
        run.lastIndex = at;
        const length = /** @type {RegExpExecArray} */ (run.exec(text))[0].length;
        last[1] += length / last[0].length;
        at += length;
        continue;
      }
      const end = text.indexOf('\n', at);
      const next = end < 0 ? text.length : end + 1;
      input.push([text.slice(at, next), 1]);
      at = next;
    }
    save();
  };

  this.ended = function () {
    if (!current) return;
    current.record.ended = true;
    later();
  };

  this.runs = function (count) {
    if (!current || current.record.runs === count) return;
    current.record.runs = count;
    later();
  };

  this.finished = function (runs) {
    if (!current) return;
    current.record.runs = runs;
    current.record.finished = true;
    save();
  };

  show();
}
