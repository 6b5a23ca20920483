// The lab notebook's table: every run of the session, kept as data, with
// the table as a view of the rows near sight, and the CSV they are saved
// as.
//
// Owns: the runs of the session; the table of runs (#runs) and its
//   scrolling box; the CSV text.
// Given: each run as the program reports it (add): its experiment and
//   replicate, its configuration's position (see Levels) and its
//   performance as printed; the levels, for the cells; a function to ask
//   for a frame, in which render() is to be called.
// Tells: the number of runs (size) and the CSV (csvParts), in the columns
//   doe-sim-batch writes.
//
// Only the rows near the view are in the document, so that the table
// costs the same to keep up whatever its length. The table says how many
// rows it has (aria-rowcount) and each row its place (aria-rowindex), for
// assistive technology.

import {drawRows, listExtent, rowAtTop, rowPlace} from './scroll.js';
import {NumberColumn, StringStore} from './store.js';

export const CSV_HEADER = 'experiment,replicate,A,B,C,D,performance';

export function Notebook({table, box, levels, requestFrame}) {
  // Rows drawn beyond each edge of the view.
  const OVERSCAN = 20;
  let size;
  // Per run (NumberColumns): its experiment, its replicate, its
  // configuration.
  let experiments;
  let replicates;
  let positions;
  let shown;         // per run: its performance as printed (a StringStore)

  const body = document.createElement('tbody');
  body.setAttribute('role', 'rowgroup');
  table.appendChild(body);
  const header = table.tHead.rows[0];
  header.setAttribute('aria-rowindex', '1');

  this.add = function (experiment, replicate, position, performance) {
    experiments.set(size, experiment);
    replicates.set(size, replicate);
    positions.set(size, position);
    shown.add(performance);
    size++;
    requestFrame();
  };

  this.size = () => size;
  // Changes whenever the notebook is emptied for a new session.
  let generation = 0;
  this.generation = () => generation;
  /** @param {number} i */
  this.experimentAt = (i) => experiments.get(i);
  /** @param {number} i */
  this.positionAt = (i) => positions.get(i);
  /** @param {number} i */
  this.performanceAt = (i) => shown.get(i);

  function cellsOf(i) {
    return [String(experiments.get(i)), String(replicates.get(i)),
            ...levels.cells(positions.get(i)), shown.get(i)];
  }

  /**
   * The CSV, as strings to be joined, with separator ',' (numbers with a
   * decimal point) or ';' (with decimal commas), as doe-sim-batch writes
   * it with --sep.
   * @param {string} [separator]
   * @returns {string[]}
   */
  this.csvParts = function (separator = ',') {
    const decimalComma = separator === ';';
    const parts = [CSV_HEADER.split(',').join(separator) + '\n'];
    const STEP = 10000;
    for (let start = 0; start < size; start += STEP) {
      const rows = [];
      for (let i = start; i < Math.min(size, start + STEP); i++) {
        const cells = cellsOf(i);
        if (decimalComma) cells[6] = cells[6].replace('.', ',');
        rows.push(cells.join(separator));
      }
      parts.push(rows.join('\n') + '\n');
    }
    return parts;
  };

  // ---- The view ----

  let following;    // the box is at the end and follows new runs
  let drawn;        // runs drawn: {first, end}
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
    headPx = table.tHead.getBoundingClientRect().height;
    rowPx = 0;
    requestFrame();
  }).observe(box);

  function rowElement(i) {
    const tr = document.createElement('tr');
    tr.setAttribute('role', 'row');
    tr.setAttribute('aria-rowindex', String(i + 2));
    for (const cell of cellsOf(i)) {
      const td = document.createElement('td');
      td.setAttribute('role', 'cell');
      td.textContent = cell;
      tr.appendChild(td);
    }
    return tr;
  }

  this.render = function () {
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

  // Empties the notebook for a new session.
  this.clear = function () {
    size = 0;
    generation++;
    experiments = new NumberColumn(Int32Array);
    replicates = new NumberColumn(Int32Array);
    positions = new NumberColumn(Uint8Array);
    shown = new StringStore();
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
