// Files read by the program's own readers, design files and results
// files, the random order of a design's runs, and the analysis of the
// session's runs.
//
// Owns: a copy of the program that only reads files and analyses; its
//   dialogue never runs. It holds one file at a time, so files wait their
//   turn, each read whole before the next is given. A copy that failed to
//   start, or failed while reading, is not kept: the next file starts a
//   fresh one. The runs it has been given for the analysis.
// Given: the files' bytes; the session's runs (see analyzeRuns); a
//   design's size, the session's second and its runs so far (see
//   shuffledRuns).
// Tells: what the program makes of each file, the random order of a
//   design's runs, the analysis of the runs, the kinds of S/N the
//   analysis offers, and the runs as doe-sim-batch writes them (see
//   program.js).

import {addRun, analyze, checkResults, readDesign, resetAnalysis, resultsTable, runOrder,
        signalToNoiseKinds, startProgram} from './program.js';

/** @typedef {import('./program.js').ProgramCopy} ProgramCopy */

/** @type {Promise<ProgramCopy> | null} */
let copy = null;
/** @type {ProgramCopy | null} the copy, once it has started */
let ready = null;
/** @type {Promise<unknown>} */
let lastTurn = Promise.resolve();

/**
 * Runs read on the copy once every earlier file is done.
 * @template T
 * @param {(copy: ProgramCopy) => T} read
 * @returns {Promise<T>}
 */
function inTurn(read) {
  const turn = lastTurn.then(async function () {
    if (!copy) copy = startProgram({onLevels() {}, onRun() {}});
    try {
      ready = await copy;
      return read(ready);
    } catch (error) {
      copy = null;
      ready = null;
      throw error;
    }
  });
  lastTurn = turn.catch(() => {});
  return turn;
}

/**
 * @param {Uint8Array} bytes
 * @returns {Promise<import('./program.js').DesignAnswer>}
 */
export function readDesignFile(bytes) {
  return inTurn((reader) => readDesign(reader, bytes));
}

/**
 * @param {string} name
 * @param {Uint8Array} bytes
 * @param {string} second the field's text: given when typed, else for a
 *   file whose name gives none
 * @param {boolean} typed
 * @returns {Promise<import('./program.js').CheckVerdict>}
 */
export function checkResultsFile(name, bytes, second, typed) {
  return inTurn((reader) => checkResults(reader, name, bytes, second, typed));
}

/**
 * The random order of the runs of a design of rows rows, replicates times
 * each, started in a session seeded at second after earlier runs: each
 * run's row, from 0 (see program.js's runOrder); null until the copy has
 * started (see started). It is computed at once, so that a design starts
 * from where the session is when it is asked.
 * @param {number} rows
 * @param {number} replicates
 * @param {number} second
 * @param {number} earlier
 * @returns {number[] | null}
 */
export function shuffledRuns(rows, replicates, second, earlier) {
  return ready && runOrder(ready, rows, replicates, second, earlier);
}

/**
 * Promises that the copy has started (a fresh one if the last failed),
 * once every earlier file is done.
 * @returns {Promise<void>}
 */
export function started() {
  return inTurn(() => {});
}

/**
 * The kinds of S/N the analysis offers, in its order, the first
 * doe-sim-analyze's own when --sn is not given; null until the copy has
 * started (as for analyzeRuns).
 * @returns {readonly import('./program.js').SignalToNoiseKind[] | null}
 */
export function offeredKinds() {
  return ready && signalToNoiseKinds(ready);
}

/**
 * The session's runs as doe-sim-batch writes them with separator (',',
 * or ';' with decimal commas), as parts of bytes; null until the copy has
 * started (see started).
 * @param {import('./program.js').HeldRuns} runs
 * @param {string} separator
 * @returns {Uint8Array<ArrayBuffer>[] | null}
 */
export function resultsCsv(runs, separator) {
  return ready && resultsTable(ready, runs, separator);
}

/**
 * A session's runs, as the notebook lists them; generation changes when
 * the runs start afresh. isConfirmation(experiment) says whether an
 * experiment is a confirmation, as soon as its first run is listed.
 * @typedef {object} Runs
 * @property {() => number} size
 * @property {() => number} generation
 * @property {(i: number) => number} experimentAt
 * @property {(i: number) => number} positionAt
 * @property {(i: number) => string} performanceAt
 * @property {(experiment: number) => boolean} isConfirmation
 */

// The runs the copy's analysis holds: of which copy, of which generation,
// how many.
/** @type {ProgramCopy | null} */
let fedCopy = null;
let fedGeneration = -1;
let fed = 0;

/**
 * The analysis of runs with S/N of kind and the target typed ('' for
 * none), the effects as CSV with separator; null until the copy has
 * started (the first file, or the
 * first design read, starts it). Hands the copy the runs it has not had
 * yet, all of them again after a new start, so that a call costs what the
 * runs since the last one cost.
 * @param {Runs} runs
 * @param {import('./program.js').SignalToNoise} kind
 * @param {string} [separator]
 * @param {string} [target]
 * @returns {import('./program.js').AnalysisAnswer | null}
 */
export function analyzeRuns(runs, kind, separator, target) {
  if (!ready) return null;
  if (ready !== fedCopy || runs.generation() !== fedGeneration) {
    resetAnalysis(ready);
    fedCopy = ready;
    fedGeneration = runs.generation();
    fed = 0;
  }
  for (const size = runs.size(); fed < size; fed++) {
    const experiment = runs.experimentAt(fed);
    addRun(ready, experiment, runs.positionAt(fed), Number(runs.performanceAt(fed)),
           runs.isConfirmation(experiment));
  }
  return analyze(ready, kind, separator, target);
}
