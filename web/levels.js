// The factors' levels, as the program itself holds them.
//
// Owns: the table of levels in the page's header.
// Given: the program's own levels (set): four arrays, A to D, of three
//   numbers each, in table order.
// Tells: the cells of a configuration (cells), given as the position of
//   each factor's level: A's times 27, plus B's times 9, C's times 3 and
//   D's, as the program reports its runs.

/**
 * The levels of the configuration at position (see position.h), as each
 * factor's level counted from 0, A to D: position is A's times 27, plus
 * B's times 9, C's times 3 and D's.
 * @param {number} position
 * @returns {number[]}
 */
export function positionLevels(position) {
  return [27, 9, 3, 1].map((weight) => Math.floor(position / weight) % 3);
}

/**
 * @constructor
 * @param {HTMLTableElement} table
 */
export function Levels(table) {
  const FACTORS = ['A', 'B', 'C', 'D'];
  let levels = null;
  // Each configuration's cells, made once: 81 of them.
  let cells = [];

  /** @param {number[][]} told */
  this.set = function (told) {
    if (levels) return;
    levels = told.map((row) => row.map(String));
    for (let position = 0; position < 81; position++) {
      const at = positionLevels(position);
      cells.push(at.map((level, factor) => levels[factor][level]));
    }
    const body = document.createElement('tbody');
    levels.forEach(function (row, factor) {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = FACTORS[factor];
      tr.appendChild(th);
      for (const level of row) {
        const td = document.createElement('td');
        td.textContent = level;
        tr.appendChild(td);
      }
      body.appendChild(tr);
    });
    table.replaceChildren(...(table.caption ? [table.caption] : []), body);
  };

  // The levels of the configuration at position, A to D, as text.
  this.cells = (position) => cells[position];
}
