// The list of sessions kept in the browser (saved.js), and what acts on
// them.
//
// Owns: the list of recent sessions (#saved-list, and its section, hidden
//   while it is empty), its Resume and Forget buttons, Forget all, Keep
//   this session, and the note (#saved-note); the hint near the top of the
//   page that sessions can be resumed (#resume-hint), with its button,
//   which goes to the list.
// Given: the kept sessions (KeptSessions), and what they say;
//   onResume(replay), to replay a kept session (see saved.js's Replay); a
//   new session (begin).
// Tells: the user, in its note, what Forget all did to the session in
//   progress, and whatever the kept sessions say.

import {moveFocus} from './focus.js';
import {utc} from './seconds.js';

/** @typedef {import('./saved.js').KeptSessions} KeptSessions */
/** @typedef {import('./saved.js').SessionRecord} SessionRecord */
/** @typedef {import('./saved.js').Replay} Replay */

/**
 * How a kept session is listed: its second, whose it is, its runs, and
 * whether it ended.
 * @param {SessionRecord} record
 */
function label(record) {
  const runs = record.runs === 1 ? '1 run' : `${record.runs} runs`;
  return `${utc(record.second)}${record.name ? ' · ' + record.name : ''} · ${runs} · ` +
    (record.finished || record.ended ? 'ended' : 'running');
}

/**
 * A button with text, its accessible name, doing action.
 * @param {string} text
 * @param {string} name
 * @param {() => void} action
 */
function button(text, name, action) {
  const element = document.createElement('button');
  element.type = 'button';
  element.textContent = text;
  element.setAttribute('aria-label', name);
  element.addEventListener('click', action);
  return element;
}

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLUListElement} parts.list
 * @param {HTMLElement} parts.note
 * @param {HTMLButtonElement} parts.forgetAll
 * @param {HTMLButtonElement} parts.keepButton
 * @param {KeptSessions} parts.sessions
 * @param {HTMLElement} parts.hint
 * @param {HTMLButtonElement} parts.goButton
 * @param {HTMLElement} parts.heading  the heading of the part of the page
 *   the list is in
 * @param {(replay: Replay) => void} parts.onResume
 */
export function SavedSessionsView({list, note, forgetAll, keepButton, sessions, hint, goButton,
                                   heading, onResume}) {
  /** @param {string} text */
  function say(text) {
    note.textContent = text;
  }

  // Lists the kept sessions but the current one, as the latest asking
  // finds them, once what changes them (if anything) is done; busy till
  // then.
  let asked = 0;
  /** @param {Promise<void>} [change] */
  async function show(change) {
    const asking = ++asked;
    list.setAttribute('aria-busy', 'true');
    if (change) await change;
    const found = await sessions.others();
    if (asking !== asked) return;
    const items = found.map(function (kept, index) {
      const {key, record} = kept;
      const item = document.createElement('li');
      const what = document.createElement('span');
      what.textContent = label(record);
      item.append(
        what,
        button('Resume', `Resume the session of ${label(record)}`, async function () {
          const replay = await sessions.resume(kept);
          if (!replay) {
            say('That session is no longer kept here: it was forgotten, or resumed in ' +
                'another tab, meanwhile.');
            show();
            return;
          }
          keepButton.hidden = true;
          say('');
          onResume(replay);
          sessions.save();
          show();
        }),
        button('Forget', `Forget the session of ${label(record)}`, function () {
          show(sessions.forget(key)).then(() => refocus(index));
        }));
      return item;
    });
    list.replaceChildren(...items);
    list.setAttribute('aria-busy', 'false');
    /** @type {HTMLElement} */ (list.parentElement).hidden = items.length === 0;
    hint.hidden = items.length === 0;
  }

  // After a Forget (of the session listed at index) or Forget all, whose
  // button is gone or hidden: the focus goes to the Resume of the session
  // listed there now (or the last), else to Keep this session, else to the
  // heading of the part of the page the list was in; unless it is
  // somewhere else by now.
  /** @param {number} index */
  function refocus(index) {
    const focused = document.activeElement;
    if (focused && focused !== document.body && focused.isConnected &&
        /** @type {HTMLElement} */ (focused).offsetParent !== null) return;
    const resumes = list.querySelectorAll('li > button:first-of-type');
    const next = resumes[Math.min(index, resumes.length - 1)];
    if (next instanceof HTMLElement) {
      next.focus();
    } else if (!keepButton.hidden) {
      keepButton.focus();
    } else {
      moveFocus(heading);
    }
  }

  // Goes to the list: its heading in view, its first Resume focused.
  goButton.addEventListener('click', function () {
    const section = /** @type {HTMLElement} */ (list.parentElement);
    section.scrollIntoView({block: 'start'});
    const first = list.querySelector('button');
    if (first) first.focus({preventScroll: true});
  });
  sessions.listen({say, changed: show});

  forgetAll.addEventListener('click', function () {
    show(sessions.forgetAll()).then(() => refocus(0));
    if (sessions.hasInput()) {
      keepButton.hidden = false;
      say('Every kept session is forgotten, this one too: it will no longer be kept in ' +
          'this browser. To keep it again, press Keep this session; a session begun with ' +
          'Start again is kept as usual.');
    } else {
      say('Every kept session is forgotten.');
    }
  });

  keepButton.addEventListener('click', function () {
    sessions.keepAgain();
    keepButton.hidden = true;
    say('');
    sessions.save();
    show();
  });

  /**
   * A new session at second, of name ('' for none).
   * @param {number} second
   * @param {string} name
   */
  this.begin = function (second, name) {
    sessions.begin(second, name);
    keepButton.hidden = true;
    say('');
    show();
  };

  show();
}
