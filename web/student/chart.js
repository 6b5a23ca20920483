// The chart of performances by configuration: a column per configuration,
// in the order of its first run, and a dot per run, spread a little
// sideways so that repeated runs stay apart.
//
// Owns: the canvas (#chart), its accessible name and its columns in words
//   (columnsText, the canvas's description); what it needs of the runs:
//   per configuration, the count, lowest, highest and sum, and the first
//   DOTS performances.
// Given: each run (addRun): its configuration and performance; a new
//   session (clear); the levels, for the columns' names; a function to ask
//   for a frame, in which draw() is to be called, and whether runs are
//   pouring in (draw's argument).
// Tells: nothing.
//
// A column of more than DOTS runs shows its first DOTS as dots, and all of
// them as a line from the lowest to the highest with a mark at the mean,
// so that drawing the chart costs the same whatever the number of runs.

import {Pace} from './pace.js';

/** @typedef {import('./notebook.js').Run} Run */

/**
 * What the chart keeps of a configuration's runs.
 * @typedef {object} Column
 * @property {number} count
 * @property {number} low
 * @property {number} high
 * @property {number} sum
 * @property {Float64Array} dots  the first DOTS performances
 */

/**
 * @constructor
 * @param {HTMLCanvasElement} canvas
 * @param {HTMLElement} columnsText
 * @param {{cells: (position: number) => string[]}} levels
 * @param {() => void} requestFrame
 */
export function Chart(canvas, columnsText, levels, requestFrame) {
  const DOTS = 300;
  const pace = new Pace(requestFrame);

  /** @type {Map<number, Column>} position -> its column */
  let columns = new Map();
  /** @type {number[]} positions in the order of their first run */
  let order = [];
  let runs = 0;
  let low = Infinity;
  let high = -Infinity;
  let changed = true;

  /** @param {Run} run */
  this.addRun = ({position, performance}) => add(position, Number(performance));

  /**
   * @param {number} position
   * @param {number} value
   */
  function add(position, value) {
    let column = columns.get(position);
    if (!column) {
      column = {count: 0, low: Infinity, high: -Infinity, sum: 0,
                dots: new Float64Array(DOTS)};
      columns.set(position, column);
      order.push(position);
    }
    if (column.count < DOTS) column.dots[column.count] = value;
    column.count++;
    runs++;
    if (Number.isFinite(value)) {
      column.low = Math.min(column.low, value);
      column.high = Math.max(column.high, value);
      column.sum += value;
      low = Math.min(low, value);
      high = Math.max(high, value);
    }
    changed = true;
    requestFrame();
  }

  /**
   * Round steps for an axis from bottom to top: about five ticks.
   * @param {number} bottom
   * @param {number} top
   */
  function ticks(bottom, top) {
    const raw = (top - bottom) / 5 || 1;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5].map((m) => m * power).find((s) => s >= raw) || 10 * power;
    const first = Math.ceil(bottom / step) * step;
    const result = [];
    for (let t = first; t <= top + step * 1e-9; t += step) {
      result.push(Number(t.toPrecision(12)));
    }
    return result;
  }

  // The chart's size and colours, kept up to date here rather than read
  // at each drawing, which would make the browser lay out the page then.
  let size = {width: 0, height: 0};
  let colours = {ink: '#000', muted: '#666', accent: '#1f5f99'};
  function readColours() {
    const style = getComputedStyle(document.documentElement);
    /**
     * @param {string} name
     * @param {string} fallback
     */
    const colour = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    colours = {ink: colour('--ink', '#000'), muted: colour('--muted', '#666'),
               accent: colour('--accent', '#1f5f99')};
  }
  new ResizeObserver(function (entries) {
    const box = entries[entries.length - 1].contentRect;
    size = {width: box.width, height: box.height};
    changed = true;
    requestFrame();
  }).observe(canvas);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function () {
    readColours();
    changed = true;
    requestFrame();
  });
  readColours();

  /** @param {boolean} pouring */
  this.draw = function (pouring) {
    if (!changed || !pace.due(pouring)) return;
    changed = false;
    draw();
  };

  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const {width, height} = size;
    if (!width || !height) return;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const g = canvas.getContext('2d');
    if (!g) return;
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const {ink, muted, accent} = colours;
    g.font = '11px system-ui, sans-serif';
    g.fillStyle = muted;

    if (!runs) {
      g.fillText('The performance of each run appears here.', 12, height / 2);
      canvas.setAttribute('aria-label',
                          'Chart of the performances by configuration: no runs yet');
      columnsText.textContent = '';
      return;
    }

    let bottom = low;
    let top = high;
    if (!(bottom < top)) {
      bottom = (Number.isFinite(bottom) ? bottom : 0) - 1;
      top = (Number.isFinite(top) ? top : 0) + 1;
    }
    const pad = (top - bottom) * 0.05;
    bottom -= pad;
    top += pad;

    const left = 48;
    const right = 8;
    const above = 8;
    const columnWidth = (width - left - right) / order.length;
    const vertical = columnWidth < 80;
    const below = vertical ? 86 : 22;
    const plotHeight = height - above - below;
    const y = (/** @type {number} */ v) => above + (top - v) / (top - bottom) * plotHeight;

    g.strokeStyle = muted;
    g.lineWidth = 1;
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    for (const t of ticks(bottom, top)) {
      const ty = Math.round(y(t)) + 0.5;
      g.globalAlpha = 0.25;
      g.beginPath();
      g.moveTo(left, ty);
      g.lineTo(width - right, ty);
      g.stroke();
      g.globalAlpha = 1;
      g.fillText(String(t), left - 4, ty);
    }

    // Each dot solid, in the accent colour (at least 3:1 against the
    // panel); a column's dots are one path. The line from the lowest to
    // the highest and the mark at the mean are in ink, to be seen over
    // the dots.
    g.fillStyle = accent;
    g.strokeStyle = ink;
    order.forEach(function (position, i) {
      const column = /** @type {Column} */ (columns.get(position));
      const centre = left + columnWidth * (i + 0.5);
      const spread = Math.min(columnWidth * 0.35, 14);
      g.beginPath();
      for (let n = 0; n < Math.min(column.count, DOTS); n++) {
        const v = column.dots[n];
        if (!Number.isFinite(v)) continue;
        // A fixed sideways offset for the n-th run of the column.
        const x = centre + ((n * 0.618034) % 1 - 0.5) * 2 * spread;
        g.moveTo(x + 3, y(v));
        g.arc(x, y(v), 3, 0, 2 * Math.PI);
      }
      g.fill();
      if (column.count > DOTS && column.low <= column.high) {
        const mean = y(column.sum / column.count);
        g.lineWidth = 2;
        g.beginPath();
        g.moveTo(centre, y(column.high));
        g.lineTo(centre, y(column.low));
        g.moveTo(centre - spread, mean);
        g.lineTo(centre + spread, mean);
        g.stroke();
      }
    });
    g.globalAlpha = 1;

    // The columns' names; where the columns are too narrow for each to
    // have its own, every so many of them (their names all in the text
    // alternative).
    g.fillStyle = ink;
    const every = vertical ? Math.ceil(13 / columnWidth) : 1;
    order.forEach(function (position, i) {
      const key = levels.cells(position).join(' ');
      const centre = left + columnWidth * (i + 0.5);
      if (vertical) {
        if (i % every) return;
        g.save();
        g.translate(centre, height - below + 4);
        g.rotate(-Math.PI / 2);
        g.textAlign = 'right';
        g.fillText(key, 0, 0);
        g.restore();
      } else {
        g.textAlign = 'center';
        g.textBaseline = 'top';
        g.fillText(key, centre, height - below + 6);
      }
    });

    canvas.setAttribute('aria-label',
      'Chart of the performances by configuration: ' + runs +
      (runs === 1 ? ' run of ' : ' runs of ') + order.length +
      (order.length === 1 ? ' configuration' : ' configurations') +
      ', from ' + low + ' to ' + high + '. The table below lists them.');
    // Column by column, left to right, as drawn.
    columnsText.textContent = order.map(function (position) {
      const column = /** @type {Column} */ (columns.get(position));
      return `${levels.cells(position).join(' ')}: ` +
        (column.count === 1 ? '1 run' : `${column.count} runs`) +
        (column.low <= column.high ? `, from ${column.low} to ${column.high}` : '');
    }).join('; ') + '.';
  }

  // Empties the chart for a new session.
  this.clear = function () {
    columns = new Map();
    order = [];
    runs = 0;
    low = Infinity;
    high = -Infinity;
    changed = true;
    requestFrame();
  };
  this.clear();
}
