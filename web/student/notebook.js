// The lab notebook's runs: every run of the session, kept as data. The
// table that shows them is notebook-view.js's; the CSV they are saved as is
// the program's (reader.js, resultsCsv).
//
// Owns: the runs of the session, and which of its experiments are
//   confirmations.
// Given: each run as the program reports it (add): its experiment and
//   replicate, its configuration's position (see Levels) and its
//   performance as printed; the levels, for the cells; the experiments
//   that are confirmations (markConfirmation), each before its first run
//   is added.
// Tells: the number of runs (size), each run's cells (cellsOf), in the
//   columns doe-sim-batch writes, and numbers (experimentAt, replicateAt,
//   positionAt, performanceAt); whether an experiment is a confirmation
//   (isConfirmation) and which are (confirmations); generation, which
//   changes when the runs start afresh.
//
// A confirmation's runs are runs like any other in the CSV (the checker
// and a replay know nothing of confirmations); only the analysis keeps
// them apart.
//
// A million runs are no million things for the browser to keep track of:
// each is kept as numbers, its performance in blocks of text (store.js).

import {NumberColumn, StringStore} from './store.js';

/**
 * A run as the program reports it: its experiment and replicate, its
 * configuration's position (see positionLevels in levels.js) and its
 * performance as printed.
 * @typedef {object} Run
 * @property {number} experiment
 * @property {number} replicate
 * @property {number} position
 * @property {string} performance
 */

/**
 * @constructor
 * @param {{cells: (position: number) => string[]}} levels
 */
export function NotebookRuns(levels) {
  let size = 0;
  // Per run: its experiment, its replicate, its configuration, and its
  // performance as printed.
  let experiments = new NumberColumn(Int32Array);
  let replicates = new NumberColumn(Int32Array);
  let positions = new NumberColumn(Uint8Array);
  let shown = new StringStore();
  // Changes whenever the notebook is emptied for a new session.
  let generation = 0;
  /** @type {Set<number>} the experiments that are confirmations */
  let confirmations = new Set();

  /** @param {Run} run */
  this.add = function ({experiment, replicate, position, performance}) {
    experiments.set(size, experiment);
    replicates.set(size, replicate);
    positions.set(size, position);
    shown.add(performance);
    size++;
  };

  /** @param {number} experiment */
  this.markConfirmation = (experiment) => { confirmations.add(experiment); };
  /** @param {number} experiment */
  this.isConfirmation = (experiment) => confirmations.has(experiment);
  /** @returns {number[]} in the order they were marked */
  this.confirmations = () => Array.from(confirmations);

  this.size = () => size;
  this.generation = () => generation;
  /** @param {number} i */
  this.experimentAt = (i) => experiments.get(i);
  /** @param {number} i */
  this.replicateAt = (i) => replicates.get(i);
  /** @param {number} i */
  this.positionAt = (i) => positions.get(i);
  /** @param {number} i */
  this.performanceAt = (i) => shown.get(i);

  /**
   * The cells of run i, as the table gives them.
   * @param {number} i
   * @returns {string[]}
   */
  function cellsOf(i) {
    return [String(experiments.get(i)), String(replicates.get(i)),
            ...levels.cells(positions.get(i)), shown.get(i)];
  }
  this.cellsOf = cellsOf;

  // Empties the notebook for a new session.
  this.clear = function () {
    size = 0;
    generation++;
    experiments = new NumberColumn(Int32Array);
    replicates = new NumberColumn(Int32Array);
    positions = new NumberColumn(Uint8Array);
    shown = new StringStore();
    confirmations = new Set();
  };
}
