// What a screen reader's user hears of the session: each new line the
// program writes, once and in order, when the program comes to wait for
// the user; or, after many runs at once (a design, a pasted sheet, a
// Resume), what they came to, in a sentence. The log itself is not a
// live region: a long transcript is drawn as a window of the lines near
// sight, and scrolling it must not read old lines out as news.
//
// Owns: the announcements region (#announcements): a polite live region,
//   out of sight, to which each announcement is added as a paragraph.
// Given: the transcript's lines (TranscriptLines); when the program waits
//   for the user or has ended (tell), with the session's runs and what the
//   program asks; a new session (clear); anything else to say (say).
// Tells: the user, through the region.
//
// Only what the program wrote is told: the replies were the user's own.
// Blank lines are left out.

/** @typedef {import('./transcript.js').TranscriptLines} TranscriptLines */
/** @typedef {import('./program.js').Asked} Asked */

// More new lines than this, or more than one run, are told as a sentence.
const MAX_LINES = 12;
// Announcements kept in the region; older ones are removed, untold.
const KEPT = 20;

/**
 * What the program asks, in words, after 'the program asks'.
 * @param {Asked | 'ended' | null} asking
 */
function question(asking) {
  switch (asking) {
    case 'A': case 'B': case 'C': case 'D': return `for the level of factor ${asking}`;
    case 'repeat': return 'whether to repeat the analysis of this configuration';
    case 'another': return 'whether to perform another experiment';
    default: return '';
  }
}

/**
 * The sentence for many runs at once: '27 runs done; the program asks
 * whether to perform another experiment'.
 * @param {number} runs
 * @param {number} lines
 * @param {Asked | 'ended' | null} asking
 */
function summaryText(runs, lines, asking) {
  const done = runs ? `${runs} ${runs === 1 ? 'run' : 'runs'} done` :
    `${lines} ${lines === 1 ? 'line' : 'lines'} written, no run done`;
  const asks = question(asking);
  return asking === 'ended' ? `${done}; the session has ended.` :
    asks ? `${done}; the program asks ${asks}.` : `${done}.`;
}

/**
 * @constructor
 * @param {HTMLElement} region
 * @param {TranscriptLines} lines
 */
export function Announcer(region, lines) {
  let told = 0;          // lines before this one have been told
  let openTold = false;  // line told, not yet ended then, was told
  let runsTold = 0;      // the session's runs when last told

  /** @param {string} text */
  function say(text) {
    const paragraph = document.createElement('p');
    paragraph.textContent = text;
    region.appendChild(paragraph);
    while (region.childElementCount > KEPT) region.firstElementChild?.remove();
  }
  this.say = say;

  /**
   * What the program wrote of line i, without the replies in it.
   * @param {number} i
   */
  function written(i) {
    return lines.piecesOf(i).filter((piece) => !piece[1]).map((piece) => piece[0]).join('')
      .replace(/\t/g, ' ').trim();
  }

  /**
   * Tells what is new: the program waits for the user, asking, or has
   * ended ('ended'), with runs runs in the session.
   * @param {number} runs
   * @param {Asked | 'ended' | null} asking
   */
  this.tell = function (runs, asking) {
    const count = lines.size();
    const open = lines.hasOpen();
    // The line that was not yet ended when told has been told.
    const first = told + (openTold ? 1 : 0);
    const end = count + (open ? 1 : 0);
    if (runs - runsTold > 1 || end - first > MAX_LINES) {
      say(summaryText(runs - runsTold, end - first, asking));
    } else {
      for (let i = first; i < end; i++) {
        const text = written(i);
        if (text) say(text);
      }
    }
    told = count;
    openTold = open;
    runsTold = runs;
  };

  // Starts afresh, for a new session.
  this.clear = function () {
    told = 0;
    openTold = false;
    runsTold = 0;
    region.replaceChildren();
  };
}
