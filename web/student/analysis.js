// The analysis beside the lab notebook: the main effects of the session's
// runs, as doe-sim-analyze gives them for the notebook's CSV, computed by
// the program's own analysis (see reader.js, analyzeRuns).
//
// Owns: the Analysis section: the S/N menu (#sn-kind), the target's field
//   (#target) and what is wrong with what it holds, what was analysed,
//   the Main effects table (#effects), the main-effects plots (a panel per
//   factor for the mean and for the S/N, each level's average with its band
//   of noise, two standard errors either side, and each with its text
//   alternative), the analyses of variance of the means and of the S/N
//   (a table each, with what its error holds and what was pooled, and
//   their rule), what the tables say, the prediction at the levels of step
//   1 and what each confirmation says.
// Given: kinds(), the kinds of S/N the program offers, for the menu, in
//   its order, the program's own chosen at first; analyze(kind, separator,
//   target), the analysis of the session's runs so far for the target
//   typed (read by the program, as doe-sim-analyze --target reads it),
//   its effects as CSV with
//   separator; each null before the program starts; a function to ask for a
//   frame, in which draw() is to be called, and whether runs are pouring
//   in (draw's argument); each run (addRun) and a new session (clear).
// Tells: the effects table as CSV with a separator (effectsCsv), for
//   saving; the analysis as last drawn (latest), for Confirm; the target
//   as typed, when it changes (targeted) and when asked (target), for
//   keeping with the session; and takes one back (setTarget) for a
//   session resumed.
//
// Drawing costs the same however many runs there are: the analysis keeps
// sums, the view twelve rows, eight small plots and two tables of six
// rows; while runs pour in it is drawn at the pace of pace.js.

import {Pace} from './pace.js';

/** @typedef {import('./program.js').SignalToNoise} SignalToNoise */
/** @typedef {import('./program.js').AnalysisAnswer} AnalysisAnswer */
/** @typedef {import('./program.js').EffectsRow} EffectsRow */
/** @typedef {import('./program.js').AnovaAnswer} AnovaAnswer */
/** @typedef {import('./program.js').SignalToNoiseKind} SignalToNoiseKind */

const SVG = 'http://www.w3.org/2000/svg';
const FACTORS = ['A', 'B', 'C', 'D'];
// What a missing figure shows as.
const MISSING = '—';

/**
 * A point of a plot: a figure of the response tables, as a number and as
 * printed (null for none), and the half-width of its band, likewise.
 * @typedef {{value: number | null, text: string, band: number | null, bandText: string}} Point
 */

/**
 * text with its formulas written as the S/N menu writes them: mean² and
 * s² rather than mean^2 and s^2.
 * @param {string} text
 */
const typeset = (text) => text.replace(/\^2\b/g, '²');

/**
 * A value at an end of a plot's scale, as short as it can be told apart:
 * four significant digits.
 * @param {number} value
 */
const scaleText = (value) => String(Number(value.toPrecision(4)));

/**
 * An analysis of variance's table (its caption and header in the page) and
 * the paragraph beside it.
 * @typedef {{table: HTMLTableElement, notes: HTMLElement}} AnovaParts
 */

/**
 * @typedef {object} AnalysisParts
 * @property {HTMLSelectElement} kind
 * @property {HTMLInputElement} target
 * @property {HTMLElement} targetNote
 * @property {HTMLElement} runs
 * @property {HTMLTableElement} table
 * @property {HTMLElement} plots
 * @property {HTMLElement} rule
 * @property {AnovaParts} meanAnova
 * @property {AnovaParts} snAnova
 * @property {HTMLElement} reading
 * @property {HTMLElement} prediction
 * @property {HTMLElement} confirmations
 */

/**
 * @constructor
 * @param {AnalysisParts} parts
 * @param {object} program
 * @param {() => readonly SignalToNoiseKind[] | null} program.kinds
 * @param {(kind: SignalToNoise, separator?: string, target?: string) => AnalysisAnswer | null}
 *   program.analyze
 * @param {() => void} requestFrame
 * @param {(target: string) => void} targeted
 */
export function AnalysisView({kind, target, targetNote, runs, table, plots, rule, meanAnova,
                              snAnova, reading, prediction, confirmations}, {kinds, analyze},
                             requestFrame, targeted) {
  const pace = new Pace(requestFrame);
  let changed = true;
  const body = table.tBodies[0] || table.appendChild(document.createElement('tbody'));
  /** @type {AnalysisAnswer | null} */
  let latest = null;

  const chosen = () => /** @type {SignalToNoise} */ (kind.value);

  kind.addEventListener('change', () => this.changed());
  target.addEventListener('input', () => {
    targeted(target.value);
    this.changed();
  });

  // The target as typed ('' for none).
  this.target = () => target.value;

  /**
   * The target of a session resumed ('' for none).
   * @param {string} text
   */
  this.setTarget = function (text) {
    target.value = text;
    this.changed();
  };

  this.changed = function () {
    changed = true;
    requestFrame();
  };
  this.clear = function () {
    latest = null;
    changed = true;
    requestFrame();
  };
  this.addRun = this.changed;
  // The analysis as last drawn, or null.
  this.latest = () => latest;

  // Offers the program's kinds in the menu, in their order, the program's
  // own chosen, once the program has started. Returns whether it has.
  function offerKinds() {
    if (kind.options.length) return true;
    const offered = kinds();
    if (!offered) return false;
    kind.replaceChildren(...offered.map(function ({argument, label, chosen}) {
      const option = document.createElement('option');
      option.value = argument;
      option.textContent = label;
      option.selected = chosen;
      return option;
    }));
    return true;
  }

  /**
   * The effects table as doe-sim-analyze --csv=effects writes it for the
   * notebook's CSV with separator, or null.
   * @param {string} separator
   */
  this.effectsCsv = function (separator) {
    const answer = analyze(chosen(), separator, target.value.trim());
    return answer && answer.effects;
  };

  /** @param {boolean} pouring */
  this.draw = function (pouring) {
    if (!changed || !pace.due(pouring)) return;
    const answer = offerKinds() ? analyze(chosen(), undefined, target.value.trim()) : null;
    if (!answer) {
      // Not yet: the program that analyses is still starting.
      setTimeout(requestFrame, 100);
      return;
    }
    changed = false;
    latest = answer;
    show(answer);
  };

  /**
   * An analysis of variance in its table: a row per source, a missing
   * figure as the Main effects table shows one; and its heading and notes
   * beside it. A table without rows is hidden: its heading says why.
   * @param {AnovaParts} parts
   * @param {AnovaAnswer} anova
   */
  function showAnova({table: anovaTable, notes}, anova) {
    const anovaBody = anovaTable.tBodies[0];
    anovaBody.replaceChildren(...anova.rows.map(function ([source, ...figures]) {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.setAttribute('scope', 'row');
      th.textContent = source;
      tr.appendChild(th);
      for (const text of figures) {
        const td = document.createElement('td');
        td.textContent = text === '' ? MISSING : text;
        tr.appendChild(td);
      }
      return tr;
    }));
    // (With its scrolling box, which has nothing to scroll then.)
    const box = anovaTable.closest('.table-box') || anovaTable;
    if (box instanceof HTMLElement) box.hidden = !anova.rows.length;
    notes.textContent = typeset([anova.heading, anova.notes].filter(Boolean).join('\n'));
  }

  /** @param {AnalysisAnswer} answer */
  function show(answer) {
    targetNote.textContent = answer.targetProblem;
    target.setAttribute('aria-invalid', answer.targetProblem ? 'true' : 'false');
    runs.textContent = typeset(answer.runs.trimEnd());
    reading.textContent = typeset(answer.reading.trimEnd());
    rule.textContent = answer.rule;
    showAnova(meanAnova, answer.meanAnova);
    showAnova(snAnova, answer.snAnova);
    prediction.textContent = typeset(answer.prediction.trimEnd());
    confirmations.textContent = typeset(answer.confirmations.map(({text}) => text.trimEnd())
      .join('\n\n'));
    // factor, level, mean, S/N: a row per level, A to D.
    body.replaceChildren(...answer.rows.map(function (row) {
      const tr = document.createElement('tr');
      const th = document.createElement('th');
      th.setAttribute('scope', 'row');
      th.textContent = row.factor;
      tr.appendChild(th);
      for (const text of [row.printed.level, row.printed.mean, row.printed.sn]) {
        const td = document.createElement('td');
        td.textContent = text === '' ? MISSING : text;
        tr.appendChild(td);
      }
      return tr;
    }));
    plots.replaceChildren(
      plotRow('Mean', answer.rows.map((row) => ({value: row.mean, text: row.printed.mean,
                                                 band: row.meanBand,
                                                 bandText: row.printed.meanBand})),
              answer.rows),
      plotRow('S/N (dB)', answer.rows.map((row) => ({value: row.sn, text: row.printed.sn,
                                                     band: row.snBand,
                                                     bandText: row.printed.snBand})),
              answer.rows));
  }

  /**
   * A row of four panels, one per factor, of values against the levels.
   * @param {string} what
   * @param {Point[]} points  a point per row of the table
   * @param {EffectsRow[]} rows
   */
  function plotRow(what, points, rows) {
    const figure = document.createElement('figure');
    figure.className = 'effects-row';
    const caption = document.createElement('figcaption');
    caption.textContent = what;
    figure.appendChild(caption);
    // The scale takes in each band.
    const numbers = points.flatMap(({value, band}) => (
      value === null ? [] : band === null ? [value] : [value - band, value + band]));
    let low = Math.min(...numbers);
    let high = Math.max(...numbers);
    if (!(low < high)) {
      low = (Number.isFinite(low) ? low : 0) - 1;
      high = (Number.isFinite(high) ? high : 0) + 1;
    }
    FACTORS.forEach(function (factor, f) {
      const levels = rows.slice(3 * f, 3 * f + 3).map((row) => row.printed.level);
      figure.appendChild(panel(what, factor, levels, points.slice(3 * f, 3 * f + 3), low, high));
    });
    return figure;
  }

  /**
   * One factor's panel: points at its three levels, joined, each with its
   * band as an error bar.
   * @param {string} what
   * @param {string} factor
   * @param {string[]} levels
   * @param {Point[]} points
   * @param {number} low
   * @param {number} high
   */
  function panel(what, factor, levels, points, low, high) {
    // Drawn at least this size (see the style), so that its 11px text is
    // at least 11 pixels high.
    const W = 160;
    const H = 120;
    const LEFT = 48;
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', `${what} against the level of ${factor}: ` +
      levels.map(function (level, i) {
        const {value, text, band, bandText} = points[i];
        if (value === null) return `none at ${level}`;
        return `${text}${band === null ? '' : ' ± ' + bandText} at ${level}`;
      }).join(', '));
    const x = (/** @type {number} */ i) => LEFT + 16 + i * (W - LEFT - 32) / 2;
    const y = (/** @type {number} */ v) => 22 + (high - v) / (high - low) * 66;
    /**
     * @param {string} name
     * @param {Record<string, string | number>} attributes
     * @param {string} [text]
     */
    const add = (name, attributes, text) => {
      const element = document.createElementNS(SVG, name);
      for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
      if (text !== undefined) element.textContent = text;
      svg.appendChild(element);
      return element;
    };
    add('line', {x1: LEFT, y1: 96, x2: W - 6, y2: 96, class: 'axis'});
    add('text', {x: 4, y: 13, class: 'factor'}, factor);
    // The values at the top and the bottom of the scale, each with its
    // rule.
    for (const value of [high, low]) {
      const at = y(value).toFixed(2);
      add('line', {x1: LEFT, y1: at, x2: W - 6, y2: at, class: 'tick'});
      add('text', {x: LEFT - 4, y: at, 'text-anchor': 'end', 'dominant-baseline': 'middle'},
          scaleText(value));
    }
    /** @type {string[]} */
    const drawn = [];
    levels.forEach(function (level, i) {
      add('text', {x: x(i), y: 112, 'text-anchor': 'middle'}, level);
      const {value: v, band} = points[i];
      if (v === null) return;
      if (band !== null) {
        const top = y(v + band).toFixed(2);
        const bottom = y(v - band).toFixed(2);
        add('path', {class: 'band', d: `M${x(i)},${top}V${bottom}` +
                     `M${x(i) - 4},${top}h8M${x(i) - 4},${bottom}h8`});
      }
      drawn.push(`${x(i)},${y(v).toFixed(2)}`);
      add('circle', {cx: x(i), cy: y(v).toFixed(2), r: 3});
    });
    if (drawn.length > 1) add('polyline', {points: drawn.join(' ')});
    return svg;
  }
}
