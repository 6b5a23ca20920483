// The factors' levels, as the program itself holds them.
//
// Owns: the table of levels above the transcript.
// Given: the program's own levels (set): an array per factor, A to D, each
//   its three levels in the order of its table.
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
  /** @type {string[][] | null} each factor's levels as text */
  let levels = null;
  /** @type {string[][]} each configuration's cells, made once: 81 of them */
  const cells = [];

  /**
   * Takes the program's levels, the first time only. Every level is a
   * whole number (factors.h), written as the program writes it.
   * @param {number[][]} given
   */
  this.set = function (given) {
    if (levels) return;
    const texts = given.map((row) => row.map((level) => String(level)));
    levels = texts;
    for (let position = 0; position < 81; position++) {
      const at = positionLevels(position);
      cells.push(at.map((level, factor) => texts[factor][level]));
    }
    const body = document.createElement('tbody');
    texts.forEach(function (row, factor) {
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

  /**
   * The three levels of factor (0 for A to 3 for D), as text, in the order
   * of its table; none before the program has told them.
   * @param {number} factor
   * @returns {string[]}
   */
  this.of = (factor) => (levels ? levels[factor] : []);

  /**
   * The levels of the configuration at position, A to D, as text.
   * @param {number} position
   * @returns {string[]}
   */
  this.cells = (position) => cells[position];
}
