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
//   in the browser's IndexedDB database doe-sim; and the records an
//   earlier page kept in local storage under the keys doe-sim.session.*,
//   which it moves to the database.
// Given: databases (the browser's IndexedDB, or whatever stands in for
//   it; it may be missing, full or refused) and legacy (local storage);
//   the session in progress: its start (begin), what is sent to it
//   (sent), the end of its input (ended), its runs (runs), its
//   confirmations (confirmed), its target (targeted) and its end
//   (finished).
// Tells, whoever listens (listen): say(text), once, when the session
//   cannot be kept (and when it is kept again), and when a stored value is
//   not one this page wrote; changed(), when sessions were kept or
//   forgotten in another tab. Tells, when asked: the kept sessions but the
//   one in progress (others), and a kept session to replay (resume), each
//   in time (a promise).
//
// A session's input is kept in parts, each written once and never again:
// what was sent since the last write is the next part. The session's
// record (its second, runs, confirmations and so on, and how many parts
// its input has) is small and written again with each part, in the same
// transaction, so that a write costs the same at the millionth run as at
// the first, and the record and its input always agree.
//
// The session in progress is written once it has a run, and again, a
// moment later, whenever it changes; at once when the page is hidden or
// closed. One write is under way at a time; what comes meanwhile goes
// into the next. One that found no room is tried again a few seconds
// after the next change, so that it is kept again once there is room.
// Each tab writes only records of its own: a session resumed is kept from
// then on under a new record, and the one it came from is removed, so
// that a tab where it is still open writes its own again, whole, and
// neither tab's replies are lost.

import {MAX_SECOND} from './seconds.js';

/**
 * A kept session's record: its second, when the record was made, its
 * runs, whether its input was ended and whether the program finished,
 * whose it is (if anyone's), the experiment numbers of its confirmations
 * (if any), the target typed for its analysis (if any), and how many
 * parts its input is kept in (under [key, 0], [key, 1] and so on, each
 * the text of the lines sent, with their line ends but for a last one cut
 * short by the end of the input).
 * @typedef {object} SessionRecord
 * @property {2} version
 * @property {string} key
 * @property {number} second
 * @property {number} created
 * @property {number} runs
 * @property {boolean} ended
 * @property {boolean} finished
 * @property {string} [name]
 * @property {number[]} [confirmations]
 * @property {string} [target]
 * @property {number} parts
 */

/**
 * A record as an earlier page kept it in local storage: the same, but for
 * its input, each line sent with how many times in a row it was sent.
 * @typedef {Omit<SessionRecord, 'version' | 'key' | 'parts'> &
 *   {version: 1, input: [string, number][]}} LegacyRecord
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
const DATABASE = 'doe-sim';
const SESSIONS = 'sessions';
const INPUT = 'input';
const CHANNEL = 'doe-sim.sessions';

/**
 * Whether a value holds what every record holds, as this page writes it.
 * @param {unknown} value
 * @returns {value is Record<string, unknown>}
 */
function described(value) {
  if (value === null || typeof value !== 'object') return false;
  const record = /** @type {Record<string, unknown>} */ (value);
  const {second, created, runs} = record;
  return Number.isInteger(second) && Number(second) >= 0 && Number(second) <= MAX_SECOND &&
    Number.isFinite(created) && Number.isInteger(runs) && Number(runs) >= 0 &&
    typeof record.ended === 'boolean' && typeof record.finished === 'boolean' &&
    (record.name === undefined || typeof record.name === 'string') &&
    (record.target === undefined || typeof record.target === 'string') &&
    (record.confirmations === undefined ||
     (Array.isArray(record.confirmations) &&
      record.confirmations.every((number) => Number.isInteger(number) && number > 0)));
}

/**
 * Whether a stored value is a record this page wrote.
 * @param {unknown} value
 * @returns {value is SessionRecord}
 */
function valid(value) {
  if (!described(value)) return false;
  return value.version === 2 && typeof value.key === 'string' && value.key.startsWith(PREFIX) &&
    Number.isInteger(value.parts) && Number(value.parts) >= 0;
}

/**
 * Whether a value in local storage is a record an earlier page wrote.
 * @param {unknown} value
 * @returns {value is LegacyRecord}
 */
function validLegacy(value) {
  if (!described(value)) return false;
  const {input} = value;
  return value.version === 1 && Array.isArray(input) &&
    input.every((entry) => Array.isArray(entry) && entry.length === 2 &&
                           typeof entry[0] === 'string' &&
                           Number.isInteger(entry[1]) && entry[1] > 0);
}

/**
 * A request's result, in time.
 * @template T
 * @param {IDBRequest<T>} request
 * @returns {Promise<T>}
 */
function result(request) {
  return new Promise(function (resolve, reject) {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/**
 * A transaction's end: it is committed, or else fails with why.
 * @param {IDBTransaction} transaction
 * @returns {Promise<void>}
 */
function committed(transaction) {
  return new Promise(function (resolve, reject) {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error || new Error('the write was abandoned'));
  });
}

/**
 * The keys of a session's parts.
 * @param {string} key
 */
function partsOf(key) {
  return IDBKeyRange.bound([key, 0], [key, Infinity]);
}

/**
 * Removes a session's record and its input, within transaction.
 * @param {IDBTransaction} transaction
 * @param {string} key
 */
function remove(transaction, key) {
  transaction.objectStore(SESSIONS).delete(key);
  transaction.objectStore(INPUT).delete(partsOf(key));
}

/**
 * What the kept sessions tell.
 * @typedef {object} KeptSessionsListener
 * @property {(text: string) => void} say
 * @property {() => void} changed
 */

/**
 * The session in progress: its key and record; the key of the record it
 * was resumed from, until its own is written; its input's parts (parts),
 * how many of them are written (written) or handed to a write not yet
 * done (handed), and the text sent since the last part (pending).
 * @typedef {object} Current
 * @property {string} key
 * @property {SessionRecord} record
 * @property {string | null} replaces
 * @property {string[]} parts
 * @property {number} written
 * @property {number} handed
 * @property {string[]} pending
 */

/**
 * @constructor
 * @param {() => IDBFactory} databases
 * @param {() => Storage} legacy
 */
export function KeptSessions(databases, legacy) {
  // Sessions listed, most recent first; older ones are forgotten when
  // storage runs short, but never the KEEP most recent.
  const KEEP = 20;
  const LIMIT = 50;
  const SAVE_DELAY_MS = 300;
  // A session with no room is tried again no sooner than this.
  const RETRY_DELAY_MS = 3000;

  /** @type {Current | null} */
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

  // ---- The database, and what an earlier page left in local storage ----

  /** @type {Promise<IDBDatabase | null> | null} */
  let opened = null;
  // Records in local storage that this page did not write, left there.
  let legacyUnreadable = 0;

  /** @returns {Promise<IDBDatabase | null>} */
  function database() {
    if (!opened) opened = openDatabase().then(moveLegacy);
    return opened;
  }

  /** @returns {Promise<IDBDatabase | null>} */
  function openDatabase() {
    return new Promise(function (resolve) {
      /** @type {IDBOpenDBRequest} */
      let request;
      try {
        request = databases().open(DATABASE, 1);
      } catch {
        resolve(null);
        return;
      }
      request.onupgradeneeded = function () {
        const db = request.result;
        db.createObjectStore(SESSIONS, {keyPath: 'key'});
        db.createObjectStore(INPUT);
      };
      request.onsuccess = function () {
        const db = request.result;
        // A later page that changes the database's shape: this one steps
        // aside rather than hold it up.
        db.onversionchange = () => db.close();
        resolve(db);
      };
      request.onerror = () => resolve(null);
    });
  }

  function legacyStore() {
    try {
      return legacy();
    } catch {
      return null;
    }
  }

  // Moves the records an earlier page kept in local storage to the
  // database, each with its input as one part; they are removed from local
  // storage once written. Those it did not write are counted, and left.
  /**
   * @param {IDBDatabase | null} db
   * @returns {Promise<IDBDatabase | null>}
   */
  async function moveLegacy(db) {
    const local = legacyStore();
    if (!local) return db;
    /** @type {{key: string, record: LegacyRecord}[]} */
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
        if (validLegacy(record)) found.push({key, record});
        else unreadable++;
      }
    } catch {
      return db;
    }
    legacyUnreadable = unreadable;
    if (!db || !found.length) return db;
    try {
      const transaction = db.transaction([SESSIONS, INPUT], 'readwrite');
      for (const {key, record: {input, ...rest}} of found) {
        transaction.objectStore(SESSIONS).put({...rest, version: 2, key, parts: 1});
        transaction.objectStore(INPUT).put(input.map(([line, count]) => line.repeat(count)).join(''),
                                           [key, 0]);
      }
      await committed(transaction);
      for (const {key} of found) local.removeItem(key);
    } catch {
      // Left in local storage, to be moved another time.
    }
    return db;
  }

  // ---- Telling other tabs ----

  /** @type {BroadcastChannel | null} */
  let channel = null;
  try {
    channel = new BroadcastChannel(CHANNEL);
    channel.onmessage = function () {
      lost();
      listener.changed();
    };
  } catch {
    channel = null;
  }
  let toldAt = -Infinity;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let tellTimer = null;
  // Tells other tabs that the kept sessions changed: at once, or, while a
  // session pours in, at most every SAVE_DELAY_MS.
  function tell() {
    if (!channel || tellTimer !== null) return;
    const wait = toldAt + SAVE_DELAY_MS - performance.now();
    const post = function () {
      tellTimer = null;
      toldAt = performance.now();
      /** @type {BroadcastChannel} */ (channel).postMessage('changed');
    };
    if (wait <= 0) post();
    else tellTimer = setTimeout(post, wait);
  }

  // Another tab changed the kept sessions: if it took up the session in
  // progress (resumed or forgot it), its record is gone, and the next
  // write writes it whole again.
  async function lost() {
    const session = current;
    const db = await database();
    if (!db || !session || !session.written) return;
    try {
      const key = await result(db.transaction(SESSIONS).objectStore(SESSIONS).getKey(session.key));
      if (key === undefined && session.written === session.handed) {
        session.written = session.handed = 0;
      }
    } catch {
      // Found out at the next write instead.
    }
  }

  // ---- Reading and forgetting ----

  /**
   * Every kept session, most recent first.
   * @returns {Promise<KeptSession[]>}
   */
  async function kept() {
    const db = await database();
    /** @type {unknown[]} */
    let records = [];
    if (db) {
      try {
        records = await result(db.transaction(SESSIONS).objectStore(SESSIONS).getAll());
      } catch {
        records = [];
      }
    }
    /** @type {KeptSession[]} */
    const found = [];
    let unreadable = legacyUnreadable;
    for (const record of records) {
      if (valid(record)) found.push({key: record.key, record});
      else unreadable++;
    }
    if (unreadable) {
      say(`${unreadable === 1 ? 'A stored session was' : unreadable + ' stored sessions were'} ` +
          'not written by this page and ' + (unreadable === 1 ? 'is' : 'are') + ' left out.');
    }
    return found.sort((a, b) => b.record.created - a.record.created);
  }

  /**
   * Forgets a kept session; tells whether it could.
   * @param {string} key
   * @returns {Promise<boolean>}
   */
  async function forget(key) {
    const db = await database();
    if (!db) return false;
    try {
      const transaction = db.transaction([SESSIONS, INPUT], 'readwrite');
      remove(transaction, key);
      await committed(transaction);
      tell();
      return true;
    } catch {
      // Storage refused: it stays listed.
      return false;
    }
  }

  // ---- Writing the session in progress ----

  /** @param {number} created */
  function newKey(created) {
    return PREFIX + created.toString(36) + '.' + Math.random().toString(36).slice(2, 8);
  }

  function stopTimer() {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  }

  /** @type {Current[]} sessions waiting for a write, in order */
  const queue = [];
  let writing = false;

  // Writes session's record, and the parts of its input not yet written.
  // Where its record is gone (forgotten, or resumed in another tab), its
  // whole input is written again. Where there is no room, forgets the
  // oldest sessions beyond KEEP while that makes room. Says once if it
  // cannot be kept, and says when it is kept again.
  /**
   * @param {Current} session
   * @param {boolean} going
   */
  async function write(session, going) {
    const db = await database();
    for (;;) {
      if (session === current && forgotten) return;
      if (session.pending.length) {
        session.parts.push(session.pending.join(''));
        session.pending = [];
      }
      const to = session.parts.length;
      const record = {...session.record, parts: to};
      const replaced = session.replaces;
      const from = session.handed;
      session.handed = to;
      try {
        if (!db) throw new Error('no storage');
        const transaction = db.transaction([SESSIONS, INPUT], 'readwrite');
        const done = committed(transaction);
        const sessions = transaction.objectStore(SESSIONS);
        // A put refused (no room) abandons the whole write.
        /** @param {number} start */
        const put = function (start) {
          try {
            const input = transaction.objectStore(INPUT);
            for (let i = start; i < to; i++) input.put(session.parts[i], [session.key, i]);
            sessions.put(record);
            if (replaced) remove(transaction, replaced);
          } catch {
            transaction.abort();
          }
        };
        // A page going away writes what is new at once: it may not live to
        // hear whether its record is still there (see lost).
        if (from && !going) {
          const request = sessions.getKey(session.key);
          request.onsuccess = () => put(request.result === undefined ? 0 : from);
        } else {
          put(from);
          // Nothing more comes: committed now, before the page goes.
          if (going && transaction.commit) transaction.commit();
        }
        await done;
        session.written = Math.max(session.written, to);
        if (session.replaces === replaced) session.replaces = null;
        tell();
        if (unkept && session === current) {
          unkept = false;
          say('This session is kept again: there is room for it now.');
        }
        return;
      } catch {
        session.handed = session.written;
        if (db) {
          const older = (await kept()).filter(({key}) => key !== session.key);
          if (older.length > KEEP && await forget(older[older.length - 1].key)) continue;
        }
        if (session === current && !unkept) {
          unkept = true;
          say('This session will not be kept: the browser ' +
              (db ? 'has no room for it' : 'does not let this page keep sessions') +
              '. Everything else works as usual; download the CSV to keep the runs.');
        }
        return;
      }
    }
  }

  async function pump() {
    if (writing) return;
    writing = true;
    while (queue.length) await write(/** @type {Current} */ (queue.shift()), false);
    writing = false;
  }

  // Writes the current session, after any write under way; now, alongside
  // it, if the page is going (the browser keeps the order of the two).
  /** @param {boolean} [going] */
  function save(going = false) {
    stopTimer();
    // A session with no run is not worth resuming: it is not kept.
    if (!current || !current.record.runs || forgotten) return;
    if (going) {
      const waiting = queue.indexOf(current);
      if (waiting >= 0) queue.splice(waiting, 1);
      write(current, true);
      return;
    }
    if (!queue.includes(current)) queue.push(current);
    pump();
  }
  this.save = () => save();

  function later() {
    if (saveTimer === null) saveTimer = setTimeout(save, unkept ? RETRY_DELAY_MS : SAVE_DELAY_MS);
  }
  addEventListener('pagehide', () => save(true));
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') save(true);
  });

  // ---- What the page asks ----

  /**
   * The kept sessions but the current one, most recent first; those
   * beyond LIMIT are forgotten.
   * @returns {Promise<KeptSession[]>}
   */
  this.others = async function () {
    // Those with no run (as an earlier page kept them) are forgotten.
    const all = await kept();
    for (const {key} of all.filter(({record}) => !record.runs)) forget(key);
    const others = all.filter(({key, record}) => record.runs && (!current || key !== current.key));
    for (const {key} of others.slice(LIMIT)) forget(key);
    return others.slice(0, LIMIT);
  };

  /**
   * Takes up a kept session, to be replayed: the session in progress is
   * saved, and the one resumed is kept from now on as a record of this
   * tab's own, under a new key, which replaces the old one once written.
   * Tells null if it is no longer kept (forgotten, or resumed in another
   * tab, meanwhile).
   * @param {KeptSession} session
   * @returns {Promise<Replay | null>}
   */
  this.resume = async function ({key, record}) {
    const db = await database();
    if (!db) return null;
    /** @type {string[]} */
    let parts;
    try {
      const transaction = db.transaction([SESSIONS, INPUT]);
      const [now, texts] = await Promise.all([
        result(transaction.objectStore(SESSIONS).get(key)),
        result(transaction.objectStore(INPUT).getAll(partsOf(key))),
      ]);
      if (!valid(now) || texts.length !== now.parts) return null;
      parts = texts;
      record = now;
    } catch {
      return null;
    }
    const input = parts.join('');
    save();
    const created = Date.now();
    const newer = newKey(created);
    current = {key: newer, replaces: key, record: {...record, key: newer, created},
               parts: input ? [input] : [], written: 0, handed: 0, pending: []};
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
   * @returns {Promise<void>}
   */
  this.forget = async function (key) {
    await forget(key);
    if (unkept) save();
  };

  /**
   * Forgets every kept session, the one in progress too, which is no
   * longer kept.
   * @returns {Promise<void>}
   */
  this.forgetAll = async function () {
    forgotten = true;
    stopTimer();
    queue.length = 0;
    if (current) current.written = current.handed = 0;
    const db = await database();
    if (!db) return;
    try {
      const transaction = db.transaction([SESSIONS, INPUT], 'readwrite');
      transaction.objectStore(SESSIONS).clear();
      transaction.objectStore(INPUT).clear();
      if (transaction.commit) transaction.commit();
      await committed(transaction);
      tell();
    } catch {
      // Storage refused: they stay listed.
    }
  };

  // Whether the session in progress has input.
  this.hasInput = () => Boolean(current && (current.parts.length || current.pending.length));

  // Keeps the session in progress again after forgetAll (save does it).
  this.keepAgain = function () {
    forgotten = false;
  };

  /**
   * A new session at second, of name ('' for none); it is kept once it
   * has a run.
   * @param {number} second
   * @param {string} name
   */
  this.begin = function (second, name) {
    save();
    forgotten = false;
    unkept = false;
    const created = Date.now();
    const key = newKey(created);
    current = {
      key, replaces: null, parts: [], written: 0, handed: 0, pending: [],
      record: {version: 2, key, second, created, runs: 0, ended: false, finished: false, parts: 0,
               ...(name ? {name} : {})},
    };
  };

  /**
   * Text sent to the current session: lines, each with its line end but
   * for a last one cut short by the end of the input.
   * @param {string} text
   */
  this.sent = function (text) {
    if (!current || !text) return;
    current.pending.push(text);
    later();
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
