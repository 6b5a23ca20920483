// Sessions kept in the browser, so that none is lost to a reload, a closed
// tab or a crash. A session is kept as its clock second and its input
// (every line sent, and whether the input was ended), never its output:
// the same second and the same input give the same transcript and
// notebook again, byte for byte. Which of its experiments are
// confirmations (Confirm's), which its input does not tell, is kept
// beside it, and so is the target typed for its analysis. The list that
// shows them is saved-view.js's.
//
// Owns: the records of the kept sessions and of the session in progress,
//   and the browser's local storage under the keys doe-sim.*.
// Given: storage (the browser's local storage, or whatever stands in for
//   it; it may be missing, full or refused); the session in progress: its
//   start (begin), what is sent to it (sent), the end of its input
//   (ended), its runs (runs), its confirmations (confirmed), its target
//   (targeted) and its end (finished).
// Tells, whoever listens (listen): say(text), once, when the session
//   cannot be kept (and when it is kept again), and when a stored value is
//   not one this page wrote; changed(), when sessions were kept or
//   forgotten in another tab. Tells, when asked: the
//   kept sessions but the one in progress (others), and a kept session to
//   replay (resume).
//
// The current session is stored once it has a run, and again, a moment
// later, whenever it changes; at once when the page is hidden or closed.
// One that found no room is tried again at each change, so that it is
// kept again once there is room. Each tab writes only records of its own:
// a session resumed is kept from then on under a new record, and the one
// it came from is removed, so that a tab where it is still open writes
// its own again, and neither tab's replies are lost.

import {MAX_SECOND} from './seconds.js';

/**
 * A kept session as stored: its second, when the record was made, its
 * runs, whether its input was ended and whether the program finished,
 * whose it is (if anyone's), the experiment numbers of its confirmations
 * (if any), the target typed for its analysis (if any), and its input:
 * each line sent, with its line end but for a
 * last one cut short by the end of the input, and how many times in a row
 * it was sent.
 * @typedef {object} SessionRecord
 * @property {1} version
 * @property {number} second
 * @property {number} created
 * @property {number} runs
 * @property {boolean} ended
 * @property {boolean} finished
 * @property {string} [name]
 * @property {number[]} [confirmations]
 * @property {string} [target]
 * @property {[string, number][]} input
 */

/**
 * A stored record under its key.
 * @typedef {{key: string, record: SessionRecord}} KeptSession
 */

/**
 * A kept session to replay: its second, whose it is ('' for nobody's),
 * its input as the text sent, whether the input was ended, and the
 * experiment numbers of its confirmations, and its target ('' for none).
 * @typedef {{second: number, name: string, input: string, ended: boolean,
 *   confirmations: number[], target: string}} Replay
 */

const PREFIX = 'doe-sim.session.';

/**
 * Whether a stored value is a record this page wrote.
 * @param {unknown} value
 * @returns {value is SessionRecord}
 */
function valid(value) {
  if (value === null || typeof value !== 'object') return false;
  const record = /** @type {Record<string, unknown>} */ (value);
  const {second, created, runs, input} = record;
  return record.version === 1 &&
    Number.isInteger(second) && Number(second) >= 0 && Number(second) <= MAX_SECOND &&
    Number.isFinite(created) && Number.isInteger(runs) && Number(runs) >= 0 &&
    typeof record.ended === 'boolean' && typeof record.finished === 'boolean' &&
    (record.name === undefined || typeof record.name === 'string') &&
    (record.target === undefined || typeof record.target === 'string') &&
    (record.confirmations === undefined ||
     (Array.isArray(record.confirmations) &&
      record.confirmations.every((number) => Number.isInteger(number) && number > 0))) &&
    Array.isArray(input) &&
    input.every((entry) => Array.isArray(entry) && entry.length === 2 &&
                           typeof entry[0] === 'string' &&
                           Number.isInteger(entry[1]) && entry[1] > 0);
}

/**
 * What the kept sessions tell.
 * @typedef {object} KeptSessionsListener
 * @property {(text: string) => void} say
 * @property {() => void} changed
 */

/**
 * @constructor
 * @param {() => Storage} storage
 */
export function KeptSessions(storage) {
  // Sessions listed, most recent first; older ones are forgotten when
  // storage runs short, but never the KEEP most recent.
  const KEEP = 20;
  const LIMIT = 50;
  const SAVE_DELAY_MS = 300;

  /**
   * The session in progress, replaces being the key of the record it was
   * resumed from until its own is written.
   * @type {{key: string, record: SessionRecord, replaces: string | null} | null}
   */
  let current = null;
  let forgotten = false; // the user forgot every session, this one too
  let unkept = false;   // the last try to keep it failed
  /** @type {ReturnType<typeof setTimeout> | null} */
  let saveTimer = null;
  /** @type {KeptSessionsListener} */
  let listener = {say() {}, changed() {}};
  /** @param {string} text */
  const say = (text) => listener.say(text);

  /** @param {KeptSessionsListener} given */
  this.listen = function (given) {
    listener = given;
  };

  function store() {
    try {
      return storage();
    } catch {
      return null;
    }
  }

  /**
   * Every kept session, most recent first.
   * @returns {KeptSession[]}
   */
  function kept() {
    const local = store();
    if (!local) return [];
    /** @type {KeptSession[]} */
    const found = [];
    let unreadable = 0;
    try {
      for (let i = 0; i < local.length; i++) {
        const key = local.key(i);
        if (!key || !key.startsWith(PREFIX)) continue;
        /** @type {unknown} */
        let record = null;
        try {
          record = JSON.parse(local.getItem(key) ?? 'null');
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

  /** @param {number} created */
  function newKey(created) {
    return PREFIX + created.toString(36) + '.' + Math.random().toString(36).slice(2, 8);
  }

  /** @param {string} key */
  function forget(key) {
    try {
      /** @type {Storage} */ (store()).removeItem(key);
    } catch {
      // Nothing to forget, or storage refused: it stays listed.
    }
  }

  function stopTimer() {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  }

  // Writes the current session; forgets the oldest sessions beyond KEEP
  // while storage is short. Says once if it cannot be kept, and says when
  // it is kept again. Returns whether it is kept.
  function save() {
    stopTimer();
    // A session with no run is not worth resuming: it is not kept.
    if (!current || !current.record.runs || forgotten) return false;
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
        const mine = current.key;
        const older = kept().filter(({key}) => key !== mine);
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
  this.save = save;

  function later() {
    if (saveTimer === null) saveTimer = setTimeout(save, SAVE_DELAY_MS);
  }
  addEventListener('pagehide', save);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') save();
  });
  // Sessions kept or forgotten in another tab.
  addEventListener('storage', function (event) {
    if (event.key === null || event.key.startsWith(PREFIX)) listener.changed();
  });

  /**
   * The kept sessions but the current one, most recent first; those
   * beyond LIMIT are forgotten.
   * @returns {KeptSession[]}
   */
  this.others = function () {
    // Those with no run (as an earlier page kept them) are forgotten.
    const all = kept();
    for (const {key} of all.filter(({record}) => !record.runs)) forget(key);
    const others = all.filter(({key, record}) => record.runs && (!current || key !== current.key));
    for (const {key} of others.slice(LIMIT)) forget(key);
    return others.slice(0, LIMIT);
  };

  /**
   * Takes up a kept session, to be replayed: the session in progress is
   * saved, and the one resumed is kept from now on as a record of this
   * tab's own, under a new key, which replaces the old one once written.
   * @param {KeptSession} session
   * @returns {Replay}
   */
  this.resume = function ({key, record}) {
    const input = record.input.map(([line, count]) => line.repeat(count)).join('');
    save();
    const created = Date.now();
    current = {key: newKey(created), replaces: key,
               record: {...record, created,
                        input: record.input.map(([line, count]) => [line, count])}};
    forgotten = false;
    unkept = false;
    return {second: record.second, name: record.name || '', input, ended: record.ended,
            confirmations: record.confirmations ? [...record.confirmations] : [],
            target: record.target || ''};
  };

  /**
   * Forgets a kept session; there may be room now for the session in
   * progress.
   * @param {string} key
   */
  this.forget = function (key) {
    forget(key);
    if (unkept) save();
  };

  // Forgets every kept session, the one in progress too, which is no
  // longer kept.
  this.forgetAll = function () {
    for (const {key} of kept()) forget(key);
    forgotten = true;
    stopTimer();
  };

  // Whether the session in progress has input.
  this.hasInput = () => Boolean(current && current.record.input.length);

  // Keeps the session in progress again after forgetAll (save does it).
  this.keepAgain = function () {
    forgotten = false;
  };

  /**
   * A new session at second, of name ('' for none); it is kept once it
   * has input.
   * @param {number} second
   * @param {string} name
   */
  this.begin = function (second, name) {
    save();
    forgotten = false;
    unkept = false;
    const created = Date.now();
    current = {
      key: newKey(created),
      replaces: null,
      record: {version: 1, second, created, runs: 0, ended: false, finished: false, input: [],
               ...(name ? {name} : {})},
    };
  };

  /**
   * Text sent to the current session: lines, each with its line end but
   * for a last one cut short by the end of the input. A line sent again
   * and again is kept once, with its count.
   * @param {string} text
   */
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

  /**
   * The experiment numbers of the current session's confirmations, all of
   * them so far.
   * @param {number[]} numbers
   */
  this.confirmed = function (numbers) {
    if (!current) return;
    current.record.confirmations = [...numbers];
    save();
  };

  /**
   * The target typed for the current session's analysis ('' for none).
   * @param {string} text
   */
  this.targeted = function (text) {
    if (!current || (current.record.target || '') === text) return;
    if (text) {
      current.record.target = text;
    } else {
      delete current.record.target;
    }
    later();
  };

  this.ended = function () {
    if (!current) return;
    current.record.ended = true;
    later();
  };

  /** @param {number} count */
  this.runs = function (count) {
    if (!current || current.record.runs === count) return;
    const first = !current.record.runs;
    current.record.runs = count;
    // Kept at once from its first run on.
    if (first) save();
    else later();
  };

  /** @param {number} runs */
  this.finished = function (runs) {
    if (!current) return;
    current.record.runs = runs;
    current.record.finished = true;
    save();
  };
}
