// The pace of views that draw the whole of what they show each time (the
// chart, the analysis): while runs pour in, at most every INTERVAL_MS, so
// that a long paste is not slowed by them, and never two in the same
// half interval, so that the page is never kept from the keyboard by both
// at once; otherwise at the next frame.
//
// Owns: when a view last drew, and when any view last drew while runs
//   poured in.
// Given: a function to ask for a frame.
// Tells: whether a view is due to draw now (due); if not, a frame is asked
//   for, in which to ask again.

const INTERVAL_MS = 500;

// When a view last drew while runs poured in, whichever view it was.
let anyDrawnAt = -Infinity;

/**
 * @constructor
 * @param {() => void} requestFrame
 */
export function Pace(requestFrame) {
  let drawnAt = -Infinity;

  /**
   * Whether the view may draw now, runs pouring in or not; if it may, it
   * is taken to draw.
   * @param {boolean} pouring
   */
  this.due = function (pouring) {
    const now = performance.now();
    if (pouring && (now - drawnAt < INTERVAL_MS || now - anyDrawnAt < INTERVAL_MS / 2)) {
      requestFrame();
      return false;
    }
    drawnAt = now;
    if (pouring) anyDrawnAt = now;
    return true;
  };
}
