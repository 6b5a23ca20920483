// Long lists in a scrolling box, of which only the rows near the view are
// in the document: the transcript's lines once it is long, and the
// notebook's runs.
//
// Owns: the arithmetic from a box's scroll position to rows, and the
//   drawing of a range of rows into their container.
// Given: the number of rows, the height of one, the box's scroll position
//   and the height of its view.
// Tells: the height to give the list, the row at the top of the view, and
//   where to place the first row drawn.
//
// Browsers cannot lay out a box much over ten million pixels tall (Firefox
// stops near 17.9 million), so a list taller than MAX_LIST_PX is drawn
// scaled: its scroll bar spans MAX_LIST_PX, and each pixel of scrolling
// moves proportionally more rows past.

const MAX_LIST_PX = 15e6;

/**
 * The height of a list of rows rows of rowPx each, as it is laid out.
 * @param {number} rows
 * @param {number} rowPx
 * @returns {number}
 */
export function listExtent(rows, rowPx) {
  return Math.min(rows * rowPx, MAX_LIST_PX);
}

/**
 * The row, with its fraction, at the top of a view viewPx tall scrolled to
 * scrollTop, in a list of rows rows of rowPx each.
 * @param {number} scrollTop
 * @param {number} viewPx
 * @param {number} rows
 * @param {number} rowPx
 * @returns {number}
 */
export function rowAtTop(scrollTop, viewPx, rows, rowPx) {
  const full = rows * rowPx;
  if (full <= MAX_LIST_PX) return Math.max(0, scrollTop / rowPx);
  const range = MAX_LIST_PX - viewPx;
  if (range <= 0) return 0;
  return Math.min(1, Math.max(0, scrollTop / range)) * (full - viewPx) / rowPx;
}

/**
 * Where, in the list's own pixels, to place row, so that the row at the
 * top of the view (top, from rowAtTop) shows there.
 * @param {number} row
 * @param {number} scrollTop
 * @param {number} top
 * @param {number} rowPx
 * @returns {number}
 */
export function rowPlace(row, scrollTop, top, rowPx) {
  return scrollTop - (top - row) * rowPx;
}

/**
 * Draws rows first to end (not included) in container, which holds rows
 * drawn.first to drawn.end: the rows still wanted stay, the others go, and
 * make(i) makes the element of row i. Returns the range now drawn.
 * @param {Element} container
 * @param {{first: number, end: number}} drawn
 * @param {number} first
 * @param {number} end
 * @param {(i: number) => Element} make
 * @returns {{first: number, end: number}}
 */
export function drawRows(container, drawn, first, end, make) {
  if (first >= drawn.end || end <= drawn.first) {
    const rows = document.createDocumentFragment();
    for (let i = first; i < end; i++) rows.appendChild(make(i));
    container.replaceChildren(rows);
  } else {
    for (let i = drawn.first; i < first; i++) container.firstChild?.remove();
    for (let i = end; i < drawn.end; i++) container.lastChild?.remove();
    const before = document.createDocumentFragment();
    for (let i = first; i < drawn.first; i++) before.appendChild(make(i));
    container.insertBefore(before, container.firstChild);
    for (let i = Math.max(first, drawn.end); i < end; i++) container.appendChild(make(i));
  }
  return {first, end};
}
