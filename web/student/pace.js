// The pace of views that draw the whole of what they show each time (the
// chart, the analysis): while runs pour in, at most every INTERVAL_MS, so
// that a long paste is not slowed by them; otherwise at the next frame.
//
// Owns: when a view last drew.
// Given: a function to ask for a frame.
// Tells: whether a view is due to draw now (due); if not, a frame is asked
//   for, in which to ask again.

const INTERVAL_MS = 500;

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
    if (pouring && now - drawnAt < INTERVAL_MS) {
      requestFrame();
      return false;
    }
    drawnAt = now;
    return true;
  };
}
