// Long lists in a scrolling box, of which only the rows near the view are
// in the document: the transcript's lines once it is long, and the
// notebook's runs.
//
// Owns: nothing but the arithmetic from a box's scroll position to rows.
// Given: the number of rows, the height of one, the box's scroll position
//   and the height of its view.
// Tells: the height to give the list, and the row at the top of the view.
//
// Browsers cannot lay out a box much over ten million pixels tall (Firefox
// stops near 17.9 million), so a list taller than MAX_LIST_PX is drawn
// scaled: its scroll bar spans MAX_LIST_PX, and each pixel of scrolling
// moves proportionally more rows past.

const MAX_LIST_PX = 15e6;

// The height of a list of rows rows of rowPx each, as it is laid out.
function listExtent(rows, rowPx) {
  return Math.min(rows * rowPx, MAX_LIST_PX);
}

// The row, with its fraction, at the top of a view viewPx tall scrolled to
// scrollTop, in a list of rows rows of rowPx each.
function rowAtTop(scrollTop, viewPx, rows, rowPx) {
  const full = rows * rowPx;
  if (full <= MAX_LIST_PX) return Math.max(0, scrollTop / rowPx);
  const range = MAX_LIST_PX - viewPx;
  if (range <= 0) return 0;
  return Math.min(1, Math.max(0, scrollTop / range)) * (full - viewPx) / rowPx;
}

// Where, in the list's own pixels, to place a row: row first is drawn at
// the place that keeps the row at the view's top (top, from rowAtTop)
// where it belongs.
function rowPlace(row, scrollTop, top, rowPx) {
  return scrollTop - (top - row) * rowPx;
}
