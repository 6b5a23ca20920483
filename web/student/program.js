// The compiled program: the C++ dialogue, model and readers, built for the
// page with Emscripten (createDoeSim, from the script before the page's
// own). This is the one place that says what passes between it and the
// page's units; nothing else calls createDoeSim or names its hooks.
//
// Owns: the contract with the compiled program, as types.
// Given: the hooks of a copy (startProgram).
// Tells: a started copy (ProgramCopy), through which its main, its reader
//   of designs, its random order of a design's runs, its check of results
//   files, its analysis and its writer of results are called, and the
//   kinds of S/N its analysis offers.

/**
 * What the program waits for when it reads: the level of factor A, B, C or
 * D, the answer to the repeat question or to the another-experiment
 * question.
 * @typedef {'A' | 'B' | 'C' | 'D' | 'repeat' | 'another'} Asked
 */

/** @type {readonly Asked[]} The names the program tells. */
const ASKED = ['A', 'B', 'C', 'D', 'repeat', 'another'];

/**
 * The Asked the program names name.
 * @param {string} name
 * @returns {Asked}
 */
function askedNamed(name) {
  const asked = ASKED.find((known) => known === name);
  if (!asked) throw new Error(`the program asks for ${JSON.stringify(name)}, which the page does not know`);
  return asked;
}

/**
 * A copy's hooks, called by the program as it runs.
 * @typedef {object} ProgramHooks
 * @property {number} [clockSecond] the second time() gives (the seed takes
 *   its low 32 bits).
 * @property {(levels: number[][]) => void} onLevels the factors' levels:
 *   an array per factor, A to D, each its three levels in the order of its
 *   table (a level of -0 as 0); told once, before main starts.
 * @property {(room: number, deliver: (bytes: Uint8Array) => void) => void} [onRead]
 *   a read of standard input with room for room bytes: deliver gives it
 *   its bytes, or none at the end of the input, now or later.
 * @property {(fd: number, bytes: Uint8Array) => void} [onWrite] bytes
 *   written on standard output (1) or standard error (2).
 * @property {(experiment: number, replicate: number, position: number,
 *   performance: string) => void} onRun a run: its experiment and
 *   replicate, its configuration's position (see positionLevels in
 *   levels.js) and its performance as printed.
 * @property {(asked: Asked) => void} [onAsk] what the next read of a reply
 *   is for, told before it reads.
 * @property {(code: number, toThrow: unknown) => void} [quit] the program
 *   ends with exit status code; toThrow must be thrown.
 */

/**
 * The hooks as the compiled program calls them: what a read is for comes
 * as the Asked's name, a string.
 * @typedef {Omit<ProgramHooks, 'onAsk'> & {onAsk: (name: string) => void}} CompiledHooks
 */

/**
 * A design as the program reads it: its rows, as positions, and whether
 * its levels were written as codes; or the problems that keep it from
 * running, with how many more there are than are told.
 * @typedef {{rows: number[], coded: boolean} |
 *           {problems: {line: number, message: string}[], more: number}} DesignAnswer
 */

/**
 * A results file's check: doe-sim-check's line for it, in two parts: the
 * file's name as it shows it (its control characters escaped), and what
 * follows the name; and whether every run is genuine.
 * @typedef {{name: string, verdict: string, genuine: boolean}} CheckVerdict
 */

/**
 * A row of the response tables: a factor's level, with the mean and the
 * S/N of the experiments at it (null for none), and the half-width of the
 * band of noise about each (two standard errors; null where there is no
 * error to measure it by), each the number its text reads as; and those
 * texts as doe-sim-analyze prints its figures ('' for none).
 * @typedef {object} EffectsRow
 * @property {string} factor 'A' to 'D'
 * @property {number} level
 * @property {number | null} mean
 * @property {number | null} sn
 * @property {number | null} meanBand
 * @property {number | null} snBand
 * @property {{level: string, mean: string, sn: string, meanBand: string,
 *   snBand: string}} printed
 */

/**
 * An analysis of variance, of the means or of the S/N: its heading ('Analysis
 * of variance of the means (27 runs)', or why there is none), its rows
 * (none when there is none), each its source ('A', 'B (pooled)', 'error',
 * 'total') and its df, SS, MS, F, p and percent for people to read
 * ('0.0064', '< 0.0001', no exponent where a figure fits; '' for none),
 * and what its error holds and what was pooled into it (a paragraph).
 * @typedef {{heading: string, rows: string[][], notes: string}} AnovaAnswer
 */

/**
 * Where a confirmation would go: the position of the levels of step 1,
 * whether the prediction there has an interval to confirm, and the runs a
 * confirmation should have.
 * @typedef {{position: number, confirmable: boolean, runs: number, why: string}}
 *   ConfirmationPlace
 */

/**
 * The analysis of a session's runs so far, in doe-sim-analyze's words:
 * what was analysed (a line of runs and experiments, a line of the S/N
 * used), the response tables as rows (A to D, each factor's levels in the
 * order of its table) and as doe-sim-analyze --csv=effects writes them,
 * for the notebook's CSV, and what they say (paragraphs of lines); the
 * analyses of variance of the means and of the S/N, with how to read
 * them (a paragraph); the prediction at the levels of step 1 ('' without runs),
 * and where a confirmation of it would go; and what each confirmation
 * says, by experiment number, in the order their first runs came.
 * @typedef {object} AnalysisAnswer
 * @property {string} runs
 * @property {EffectsRow[]} rows
 * @property {string} effects
 * @property {string} reading
 * @property {AnovaAnswer} meanAnova
 * @property {AnovaAnswer} snAnova
 * @property {string} rule
 * @property {string} prediction
 * @property {ConfirmationPlace} confirmation
 * @property {{number: number, text: string}[]} confirmations
 * @property {string} targetProblem why the target typed is none, "" where
 *   it is empty or taken
 */

/**
 * A kind of signal-to-noise ratio, as doe-sim-analyze's --sn names it
 * (the argument of one of the program's SignalToNoiseKinds).
 * @typedef {string} SignalToNoise
 */

/**
 * A kind of signal-to-noise ratio as the program describes it: the
 * argument doe-sim-analyze's --sn takes, its name, its formula, why an
 * experiment may have none, and the label the page's menu gives it.
 * @typedef {object} SignalToNoiseKind
 * @property {SignalToNoise} argument 'nominal'
 * @property {string} name 'nominal-the-best'
 * @property {string} formula '10 log10(mean^2 / s^2)'
 * @property {string} missing 'a single run, no spread, or a mean of 0'
 * @property {string} label 'nominal-the-best: 10 log10(mean² / s²)'
 * @property {boolean} chosen whether it is the one analysed unless the
 *   student chooses another (doe-sim-analyze's own when --sn is not given)
 */

/**
 * A started copy of the program.
 * @typedef {object} ProgramCopy
 * @property {(ident: string, returnType: string | null, argTypes: string[],
 *   args: unknown[], options?: {async?: boolean}) => unknown} ccall
 *   calls a function of the program's (a promise of its result when async)
 * @property {Uint8Array | null} fileBytes the file the readers read.
 * @property {number} fileAt how much of it they have read.
 * @property {(position: number) => void} [onDesignRow]
 * @property {(line: number, message: string) => void} [onDesignProblem]
 * @property {(runs: boolean, coded: boolean, untold: number) => void} [onDesignRead]
 * @property {(row: number) => void} [onOrderedRun]
 * @property {(genuine: boolean, name: string, verdict: string) => void} [onCheckVerdict]
 * @property {(argument: string, name: string, formula: string, missing: string,
 *   label: string, chosen: boolean) => void} [onSignalToNoiseKind]
 * @property {(factor: string, level: number, mean: number | null, sn: number | null,
 *   meanBand: number | null, snBand: number | null, levelText: string, meanText: string,
 *   snText: string, meanBandText: string, snBandText: string) => void} [onEffectsRow]
 * @property {(ratio: boolean, heading: string, notes: string) => void} [onAnova]
 * @property {(ratio: boolean, cells: string[]) => void} [onAnovaRow]
 * @property {(number: number, text: string) => void} [onConfirmation]
 * @property {(runs: string, effects: string, reading: string, rule: string,
 *   prediction: string, place: ConfirmationPlace, targetProblem: string) => void} [onAnalysis]
 * @property {SignalToNoiseKind[]} [signalToNoiseKinds] the kinds, once asked
 * @property {(bytes: Uint8Array<ArrayBuffer>) => void} [onResults]
 * @property {HeldRuns | null} [heldRuns] the runs the results are written of
 * @property {() => void} _ResetAnalysisForPage
 * @property {(experiment: number, position: number, performance: number,
 *   confirmation: number) => number} _AddRunForPage
 * @property {() => void} _TellSignalToNoiseKindsForPage
 * @property {(rows: number, replicates: number, second: number, earlier: number) => void}
 *   _TellRunOrderForPage
 * @property {(separator: number) => void} _WriteResultsHeaderForPage
 * @property {(from: number, count: number, separator: number) => void} _WriteResultsForPage
 */

/**
 * Runs as the page holds them: how many, and each one's experiment,
 * replicate, configuration's position (see positionLevels in levels.js)
 * and performance as printed.
 * @typedef {object} HeldRuns
 * @property {() => number} size
 * @property {(i: number) => number} experimentAt
 * @property {(i: number) => number} replicateAt
 * @property {(i: number) => number} positionAt
 * @property {(i: number) => string} performanceAt
 */

/**
 * Starts a copy of the program with hooks; main is not started.
 * @param {ProgramHooks} hooks
 * @returns {Promise<ProgramCopy>}
 */
export function startProgram(hooks) {
  const onAsk = hooks.onAsk;
  return createDoeSim({
    ...hooks,
    onAsk: onAsk ? (/** @type {string} */ name) => onAsk(askedNamed(name)) : () => {},
  });
}

/**
 * Runs the program's main; promises its exit status when it returns, or
 * rejects with what it threw (after quit, the exit).
 * @param {ProgramCopy} copy
 * @returns {Promise<number>}
 */
export function runMain(copy) {
  return Promise.resolve().then(() => /** @type {Promise<number> | number} */ (
    copy.ccall('main', 'number', [], [], {async: true})));
}

/**
 * Reads bytes as a design, with the program's own reader (doe-sim-batch's).
 * @param {ProgramCopy} copy
 * @param {Uint8Array} bytes
 * @returns {DesignAnswer}
 */
export function readDesign(copy, bytes) {
  /** @type {number[]} */
  const rows = [];
  /** @type {{line: number, message: string}[]} */
  const problems = [];
  /** @type {{answer: DesignAnswer | null}} */
  const told = {answer: null};
  copy.onDesignRow = (position) => rows.push(position);
  copy.onDesignProblem = (line, message) => problems.push({line, message});
  copy.onDesignRead = (runs, coded, untold) => {
    told.answer = runs ? {rows, coded} : {problems, more: untold};
  };
  holding(copy, bytes, () => copy.ccall('ReadDesignForPage', null, [], []));
  if (!told.answer) throw new Error('the program did not say how it read the design');
  return told.answer;
}

/**
 * The random order of the runs of a design of rows rows, replicates times
 * each, in a session seeded at second that has made earlier runs before
 * them: each run's row, from 0, as the program draws it (doe-sim-batch
 * --random-order --second=SECOND's order when earlier is 0).
 * @param {ProgramCopy} copy
 * @param {number} rows
 * @param {number} replicates
 * @param {number} second
 * @param {number} earlier
 * @returns {number[]}
 */
export function runOrder(copy, rows, replicates, second, earlier) {
  /** @type {number[]} */
  const order = [];
  copy.onOrderedRun = (row) => order.push(row);
  copy._TellRunOrderForPage(rows, replicates, second, earlier);
  if (order.length !== rows * replicates) throw new Error('the program did not give every run');
  return order;
}

/**
 * Checks bytes, a results file called name, as doe-sim-check does: at
 * second (the text of a field) when typed, as doe-sim-check
 * --second=SECOND does, whatever the name says; else at the second its
 * name gives; else at second.
 * @param {ProgramCopy} copy
 * @param {string} name
 * @param {Uint8Array} bytes
 * @param {string} second
 * @param {boolean} typed
 * @returns {CheckVerdict}
 */
export function checkResults(copy, name, bytes, second, typed) {
  /** @type {{verdict: CheckVerdict | null}} */
  const told = {verdict: null};
  copy.onCheckVerdict = (genuine, shown, verdict) => {
    told.verdict = {genuine, name: shown, verdict};
  };
  holding(copy, bytes, () => copy.ccall('CheckResultsForPage', null,
                                        ['string', 'string', 'number'],
                                        [name, second, typed ? 1 : 0]));
  if (!told.verdict) throw new Error('the program gave no verdict');
  return told.verdict;
}

/**
 * The kinds of S/N the copy's analysis offers, in the order of the codes
 * it takes; the one chosen is doe-sim-analyze's own when --sn is not given.
 * @param {ProgramCopy} copy
 * @returns {readonly SignalToNoiseKind[]}
 */
export function signalToNoiseKinds(copy) {
  if (!copy.signalToNoiseKinds) {
    /** @type {SignalToNoiseKind[]} */
    const kinds = [];
    copy.onSignalToNoiseKind = (argument, name, formula, missing, label, chosen) =>
      kinds.push({argument, name, formula, missing, label, chosen});
    copy._TellSignalToNoiseKindsForPage();
    copy.signalToNoiseKinds = kinds;
  }
  return copy.signalToNoiseKinds;
}

/**
 * The results of runs as doe-sim-batch writes them with separator (',',
 * or ';' with decimal commas), written by its own writer: the header and a
 * row per run, as parts of bytes to be joined. Never call it in a copy
 * whose dialogue runs.
 * @param {ProgramCopy} copy
 * @param {HeldRuns} runs
 * @param {string} separator
 * @returns {Uint8Array<ArrayBuffer>[]}
 */
export function resultsTable(copy, runs, separator) {
  /** @type {Uint8Array<ArrayBuffer>[]} */
  const parts = [];
  const code = separator.charCodeAt(0);
  copy.onResults = (bytes) => parts.push(bytes);
  copy.heldRuns = runs;
  try {
    copy._WriteResultsHeaderForPage(code);
    copy._WriteResultsForPage(0, runs.size(), code);
  } finally {
    copy.heldRuns = null;
  }
  return parts;
}

/**
 * Forgets the runs the copy's analysis holds.
 * @param {ProgramCopy} copy
 */
export function resetAnalysis(copy) {
  copy._ResetAnalysisForPage();
}

/**
 * Adds a run to the copy's analysis: its experiment, its configuration's
 * position and its performance as printed (as a number: the same number
 * the printed text reads as); a confirmation's run is kept out of the
 * tables, beside the prediction. Returns whether the analysis took it.
 * @param {ProgramCopy} copy
 * @param {number} experiment
 * @param {number} position
 * @param {number} performance
 * @param {boolean} confirmation
 */
export function addRun(copy, experiment, position, performance, confirmation) {
  return copy._AddRunForPage(experiment, position, performance, confirmation ? 1 : 0) === 1;
}

/**
 * The analysis of the runs added to the copy, with S/N of kind and the
 * target typed, as the program reads it ('' for none); the effects as CSV
 * with separator ',' (decimal points) or ';' (decimal commas). Never call
 * it in a copy whose dialogue runs: that one is suspended between its
 * reads, and must not be called into.
 * @param {ProgramCopy} copy
 * @param {SignalToNoise} kind
 * @param {string} [separator]
 * @param {string} [target]
 * @returns {AnalysisAnswer}
 */
export function analyze(copy, kind, separator = ',', target = '') {
  /** @type {EffectsRow[]} */
  const rows = [];
  /** @type {{answer: AnalysisAnswer | null}} */
  const told = {answer: null};
  copy.onEffectsRow = (factor, level, mean, sn, meanBand, snBand, levelText, meanText, snText,
                      meanBandText, snBandText) =>
    rows.push({factor, level, mean, sn, meanBand, snBand,
               printed: {level: levelText, mean: meanText, sn: snText, meanBand: meanBandText,
                         snBand: snBandText}});
  /** @type {AnovaAnswer[]} the means' and the S/N's */
  const anovas = [{heading: '', rows: [], notes: ''}, {heading: '', rows: [], notes: ''}];
  copy.onAnova = (ratio, heading, notes) => {
    anovas[ratio ? 1 : 0] = {heading, rows: [], notes};
  };
  copy.onAnovaRow = (ratio, cells) => anovas[ratio ? 1 : 0].rows.push(cells);
  /** @type {{number: number, text: string}[]} */
  const confirmations = [];
  copy.onConfirmation = (number, text) => confirmations.push({number, text});
  copy.onAnalysis = (runs, effects, reading, rule, prediction, confirmation, targetProblem) => {
    told.answer = {runs, rows, effects, reading, meanAnova: anovas[0], snAnova: anovas[1], rule,
                   prediction, confirmation, confirmations, targetProblem};
  };
  const code = signalToNoiseKinds(copy).findIndex(({argument}) => argument === kind);
  copy.ccall('AnalyzeForPage', null, ['number', 'number', 'string'],
             [code, separator.charCodeAt(0), target]);
  if (!told.answer) throw new Error('the program gave no analysis');
  return told.answer;
}

/**
 * Calls read with bytes held as the file the program's readers read.
 * @template T
 * @param {ProgramCopy} copy
 * @param {Uint8Array} bytes
 * @param {() => T} read
 * @returns {T}
 */
function holding(copy, bytes, read) {
  copy.fileBytes = bytes;
  copy.fileAt = 0;
  try {
    return read();
  } finally {
    copy.fileBytes = null;
  }
}
