// Clock seconds: the second that seeds each session, chosen from the
// device's clock or pinned by the page's link (doe-sim.html#second=N), and
// shown as a number and as a date and time in UTC; and whose session it
// is, when the link names a student (#second=N&name=NAME, the name
// percent-encoded as UTF-8, as doe-sim-class assign writes it).
//
// Owns: the line that shows the session's second and whose it is
//   (#clock-second) and the note that says the clock is pinned, or that a
//   link's second is no second (#pinned).
// Given: the page's link (location.hash), read whenever a session starts.
// Tells: the second and the name for the next session (next(), name()),
//   the second the link gives (linked()),
//   the text of a second as a date (utc()), and a name as it goes into a
//   file's name (fileNamePart()).
//
// The second is a whole number from 0 to 2^53, so that any second a
// terminal session was recorded at can be replayed; the program seeds its
// noise with its low 32 bits.

export const MAX_SECOND = 2 ** 53;

/**
 * The whole number text stands for, if it is one from 0 to MAX_SECOND;
 * otherwise null.
 * @param {string} text
 * @returns {number | null}
 */
function secondOf(text) {
  if (!/^[0-9]{1,16}$/.test(text)) return null;
  const second = Number(text);
  return second <= MAX_SECOND ? second : null;
}

/**
 * second as 'YYYY-MM-DD hh:mm:ss UTC', for any second up to MAX_SECOND
 * (beyond the range of Date), in the proleptic Gregorian calendar.
 * @param {number} second
 * @returns {string}
 */
export function utc(second) {
  const days = Math.floor(second / 86400);
  const time = second - days * 86400;
  // Days since 1970-01-01 to a civil date, counting in 400-year eras.
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const dayOfEra = z - era * 146097;
  const yearOfEra = Math.floor((dayOfEra - Math.floor(dayOfEra / 1460) +
                                Math.floor(dayOfEra / 36524) -
                                Math.floor(dayOfEra / 146096)) / 365);
  const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) -
                                Math.floor(yearOfEra / 100));
  const shifted = Math.floor((5 * dayOfYear + 2) / 153);
  const day = dayOfYear - Math.floor((153 * shifted + 2) / 5) + 1;
  const month = shifted < 10 ? shifted + 3 : shifted - 9;
  const year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const two = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${String(year).padStart(4, '0')}-${two(month)}-${two(day)} ` +
         `${two(Math.floor(time / 3600))}:${two(Math.floor(time / 60) % 60)}:${two(time % 60)} UTC`;
}

// Longest name part of a file's name, in characters.
const MAX_NAME_PART = 60;

/**
 * name as it goes into a file's name after the second: its letters and
 * digits, of any script, each run of anything else (spaces, slashes,
 * punctuation) as one '-', at most MAX_NAME_PART characters; '' when
 * nothing is left.
 * @param {string} name
 * @returns {string}
 */
export function fileNamePart(name) {
  const part = name.normalize('NFC').replace(/[^\p{L}\p{M}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '');
  return Array.from(part).slice(0, MAX_NAME_PART).join('').replace(/-+$/, '');
}

/**
 * @constructor
 * @param {{shown: HTMLElement, note: HTMLElement}} parts
 */
export function Seconds({shown, note}) {
  const link = () => new URLSearchParams(location.hash.replace(/^#/, ''));

  // The second the link pins, or null; read from the link each time.
  function pinned() {
    const asked = link().get('second');
    if (asked === null) {
      note.textContent = '';
      return null;
    }
    const second = secondOf(asked.trim());
    note.textContent = second === null ?
      `The link asks for second “${asked}”, which is not a whole number from 0 to ` +
      `${MAX_SECOND}: sessions are seeded from the clock.` :
      `The clock is pinned by the link: every session of this page is seeded with ` +
      `second ${second} (${utc(second)}), not the clock, so the same replies give the ` +
      'same runs.';
    return second;
  }

  /**
   * The second the link gives, or null for none (or one that is no
   * second); nothing is said of it.
   * @returns {number | null}
   */
  this.linked = function () {
    const asked = link().get('second');
    return asked === null ? null : secondOf(asked.trim());
  };

  // The second for a session starting now.
  this.next = function () {
    const second = pinned();
    return second !== null ? second : Math.floor(Date.now() / 1000);
  };

  /**
   * The name the link gives the next session ('' for none).
   * @returns {string}
   */
  this.name = () => (link().get('name') || '').trim();

  /**
   * Shows the second of the session in progress, and whose it is.
   * @param {number} second
   * @param {string} name
   */
  this.show = function (second, name) {
    shown.replaceChildren('Clock second ');
    const number = document.createElement('strong');
    number.textContent = String(second);
    shown.append(number, ` (${utc(second)})`);
    if (name) {
      const whose = document.createElement('strong');
      whose.className = 'whose';
      whose.textContent = name;
      shown.append(' · session of ', whose);
    }
  };
}
