// The lab notebook's table: a view of the rows near sight of the
// session's runs (notebook.js).
//
// Owns: the table of runs (#runs) and its scrolling box.
// Given: the runs (NotebookRuns); each run as it comes (addRun) and a new
//   session (clear); a function to ask for a frame, in which draw() is to
//   be called.
// Tells: nothing.
//
// Only the rows near the view are in the document, so that the table
// costs the same to keep up whatever its length. The table says how many
// rows it has (aria-rowcount) and each row its place (aria-rowindex), for
// assistive technology. A confirmation's rows say so beside their
// experiment number.

import {drawRows, listExtent, rowAtTop, rowPlace} from './scroll.js';

/** @typedef {import('./notebook.js').NotebookRuns} NotebookRuns */

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLTableElement} parts.table
 * @param {HTMLElement} parts.box
 * @param {NotebookRuns} parts.runs
 * @param {() => void} parts.requestFrame
 */
export function NotebookView({table, box, runs, requestFrame}) {
  // Rows drawn beyond each edge of the view.
  const OVERSCAN = 20;
  const head = /** @type {HTMLTableSectionElement} */ (table.tHead);

  const body = document.createElement('tbody');
  body.setAttribute('role', 'rowgroup');
  table.appendChild(body);
  head.rows[0].setAttribute('aria-rowindex', '1');

  let following = true;    // the box is at the end and follows new runs
  /** @type {{first: number, end: number}} runs drawn */
  let drawn = {first: 0, end: 0};
  // The box's scroll position, the height of its view and of the table's
  // header, and the height of a row once one is drawn: kept rather than
  // read while drawing, which would make the browser lay out the page then.
  let scrollTop = 0;
  let viewPx = 0;
  let headPx = 0;
  let rowPx = 0;

  box.addEventListener('scroll', function () {
    scrollTop = box.scrollTop;
    following = box.scrollHeight - scrollTop - box.clientHeight < 4;
    requestFrame();
  }, {passive: true});
  new ResizeObserver(function () {
    viewPx = box.clientHeight;
    headPx = head.getBoundingClientRect().height;
    rowPx = 0;
    requestFrame();
  }).observe(box);

  /** @param {number} i */
  function rowElement(i) {
    const tr = document.createElement('tr');
    tr.setAttribute('role', 'row');
    tr.setAttribute('aria-rowindex', String(i + 2));
    for (const cell of runs.cellsOf(i)) {
      const td = document.createElement('td');
      td.setAttribute('role', 'cell');
      td.textContent = cell;
      tr.appendChild(td);
    }
    if (runs.isConfirmation(runs.experimentAt(i))) {
      tr.classList.add('confirmation');
      const note = document.createElement('span');
      note.className = 'note';
      note.textContent = ' (confirmation)';
      tr.cells[0].appendChild(note);
    }
    return tr;
  }

  this.addRun = requestFrame;

  this.draw = function () {
    const size = runs.size();
    table.setAttribute('aria-rowcount', String(size + 1));
    if (!size) return;
    if (!rowPx) {
      // Measures a row, drawn where the first belongs.
      const row = body.firstElementChild || body.appendChild(rowElement(0));
      rowPx = row.getBoundingClientRect().height || 24;
    }
    const extent = listExtent(size, rowPx);
    body.style.height = extent + 'px';
    if (following) {
      scrollTop = Math.max(0, headPx + extent - viewPx);
      box.scrollTop = scrollTop;
    }
    const rowsTop = Math.max(0, scrollTop - headPx);
    const rowsPx = Math.max(rowPx, viewPx - headPx);
    const top = rowAtTop(rowsTop, rowsPx, size, rowPx);
    const first = Math.max(0, Math.floor(top) - OVERSCAN);
    const end = Math.min(size, Math.ceil(top + rowsPx / rowPx) + OVERSCAN);
    drawn = drawRows(body, drawn, first, end, rowElement);
    body.style.paddingTop = rowPlace(first, rowsTop, top, rowPx) + 'px';
  };

  // Empties the table for a new session (whose runs are cleared apart).
  this.clear = function () {
    following = true;
    drawn = {first: 0, end: 0};
    body.replaceChildren();
    body.style.height = '0px';
    body.style.paddingTop = '0px';
    box.scrollTop = 0;
    scrollTop = 0;
    requestFrame();
  };
  this.clear();
}
