// The compiled program: the C++ dialogue, model and readers, built for the
// page with Emscripten (createDoeSim, from the script before the page's
// own). This is the one place that says what passes between it and the
// page's units; nothing else calls createDoeSim or names its hooks.
//
// Owns: the contract with the compiled program, as types.
// Given: the hooks of a copy (startProgram).
// Tells: a started copy (ProgramCopy), through which its main, its reader
//   of designs and its check of results files are called.

/**
 * What the program waits for when it reads: the level of factor A, B, C or
 * D, the answer to the repeat question or to the another-experiment
 * question.
 * @typedef {'A' | 'B' | 'C' | 'D' | 'repeat' | 'another'} Asked
 */

/** @type {readonly Asked[]} In the order of the codes the program tells. */
const ASKED = ['A', 'B', 'C', 'D', 'repeat', 'another'];

/**
 * A copy's hooks, called by the program as it runs.
 * @typedef {object} ProgramHooks
 * @property {number} [clockSecond] the second time() gives (the seed takes
 *   its low 32 bits).
 * @property {(levels: number[][]) => void} onLevels the factors' levels:
 *   four arrays, A to D, of three numbers each, in table order; told once,
 *   before main starts.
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
 * as a code, 0 to 5 for the Asked in their order.
 * @typedef {Omit<ProgramHooks, 'onAsk'> & {onAsk: (code: number) => void}} CompiledHooks
 */

/**
 * A design as the program reads it: its rows, as positions, and whether
 * its levels were written as codes; or the problems that keep it from
 * running, with how many more there are than are told.
 * @typedef {{rows: number[], coded: boolean} |
 *           {problems: {line: number, message: string}[], more: number}} DesignAnswer
 */

/**
 * A results file's check: doe-sim-check's line for it, and whether every
 * run is genuine.
 * @typedef {{line: string, genuine: boolean}} CheckVerdict
 */

/**
 * The analysis of a session's runs so far, in doe-sim-analyze's words:
 * what was analysed (a line of runs and experiments, a line of the S/N
 * used), the response tables as doe-sim-analyze --csv=effects writes
 * them for the notebook's CSV, and what they say (paragraphs of lines).
 * @typedef {{runs: string, effects: string, reading: string}} AnalysisAnswer
 */

/**
 * The kinds of signal-to-noise ratio, as doe-sim-analyze's --sn names them.
 * @typedef {'nominal' | 'variance' | 'smaller' | 'larger'} SignalToNoise
 */

/**
 * A started copy of the program.
 * @typedef {object} ProgramCopy
 * @property {(ident: string, returnType: string | null, argTypes: string[],
 *   args: unknown[], options?: {async?: boolean}) => any} ccall
 * @property {Uint8Array | null} fileBytes the file the readers read.
 * @property {number} fileAt how much of it they have read.
 * @property {(position: number) => void} [onDesignRow]
 * @property {(line: number, message: string) => void} [onDesignProblem]
 * @property {(runs: string, effects: string, reading: string) => void} [onAnalysis]
 * @property {() => void} _ResetAnalysisForPage
 * @property {(experiment: number, position: number, performance: number) => number} _AddRunForPage
 * @property {(kind: number, separator: number) => void} _AnalyzeForPage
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
    onAsk: onAsk ? (/** @type {number} */ code) => onAsk(ASKED[code]) : () => {},
  });
}

/**
 * Runs the program's main; promises its exit status when it returns, or
 * rejects with what it threw (after quit, the exit).
 * @param {ProgramCopy} copy
 * @returns {Promise<number>}
 */
export function runMain(copy) {
  return Promise.resolve().then(() => copy.ccall('main', 'number', [], [], {async: true}));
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
  copy.onDesignRow = (position) => rows.push(position);
  copy.onDesignProblem = (line, message) => problems.push({line, message});
  const told = holding(copy, bytes, () => copy.ccall('ReadDesignForPage', 'number', [], []));
  return told >= 0 ? {rows, coded: told === 1} : {problems, more: -1 - told};
}

/**
 * Checks bytes, a results file called name, as doe-sim-check does,
 * against the runs at the second its name gives.
 * @param {ProgramCopy} copy
 * @param {string} name
 * @param {Uint8Array} bytes
 * @returns {CheckVerdict}
 */
export function checkResults(copy, name, bytes) {
  /** @type {string} */
  const told = holding(copy, bytes,
                       () => copy.ccall('CheckResultsForPage', 'string', ['string'], [name]));
  return {genuine: told.startsWith('0'), line: told.slice(2)};
}

/** @type {readonly SignalToNoise[]} In the order of the codes the program takes. */
const KINDS = ['nominal', 'variance', 'smaller', 'larger'];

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
 * the printed text reads as). Returns whether the analysis took it.
 * @param {ProgramCopy} copy
 * @param {number} experiment
 * @param {number} position
 * @param {number} performance
 */
export function addRun(copy, experiment, position, performance) {
  return copy._AddRunForPage(experiment, position, performance) === 1;
}

/**
 * The analysis of the runs added to the copy, with S/N of kind; the
 * effects as CSV with separator ',' (decimal points) or ';' (decimal
 * commas). Never call it in a copy whose dialogue runs: that one is
 * suspended between its reads, and must not be called into.
 * @param {ProgramCopy} copy
 * @param {SignalToNoise} kind
 * @param {string} [separator]
 * @returns {AnalysisAnswer}
 */
export function analyze(copy, kind, separator = ',') {
  /** @type {AnalysisAnswer} */
  let answer = {runs: '', effects: '', reading: ''};
  copy.onAnalysis = (runs, effects, reading) => { answer = {runs, effects, reading}; };
  copy._AnalyzeForPage(KINDS.indexOf(kind), separator.charCodeAt(0));
  return answer;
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
