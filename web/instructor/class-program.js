// The instructor's page's compiled program: doe-sim-class's roster,
// grading and design units with their glue (class.cpp), built with
// Emscripten (createDoeSimClass, from the script before the page's own).
// This is the one place that says what passes between it and the page.
//
// Owns: the contract with the compiled program, as types; a copy's words
//   on standard error, gathered a call at a time.
// Given: the rosters, designs and files handed in, as bytes.
// Tells: doe-sim-class's words about them (each line as the command says
//   it, without its "doe-sim-class: "), the roster assign writes, and the
//   grades, as rows and as the bytes grade writes.

/**
 * @typedef {object} ClassCopy
 * @property {(ident: string, returnType: string | null, argTypes: string[],
 *   args: unknown[]) => unknown} ccall
 * @property {Uint8Array | null} fileBytes the file the readers read.
 * @property {number} fileAt how much of it they have read.
 * @property {(fd: number, bytes: Uint8Array) => void} onWrite
 * @property {(kind: number, bytes: Uint8Array) => void} [onOutput]
 * @property {(label: string, second: number, link: string) => void} [onStudent]
 * @property {(name: string) => void} [onGradeColumn]
 * @property {(text: string) => void} [onGradeCell]
 * @property {(finding: string) => void} [onGradeRow]
 * @property {(path: string) => void} [onHandIn]
 * @property {(index: number, path: string) => void} [onZipEntry]
 */

/**
 * A student of a roster assigned: the name as messages give it, the
 * second and the link.
 * @typedef {{label: string, second: number, link: string}} AssignedStudent
 */

/**
 * What a grading found, by the name the program tells.
 * @typedef {'genuine' | 'others' | 'not genuine' | 'not checked' | 'no file'} Finding
 */

/** @type {readonly Finding[]} */
const FINDINGS = ['genuine', 'others', 'not genuine', 'not checked', 'no file'];

/**
 * The Finding the program names name.
 * @param {string} name
 * @returns {Finding}
 */
function findingNamed(name) {
  const finding = FINDINGS.find((known) => known === name);
  if (!finding) throw new Error(`the program found ${JSON.stringify(name)}, which the page does not know`);
  return finding;
}

/**
 * A row of grades: its cells, a cell per column (gradeColumns), each as
 * doe-sim-class grade writes it (the file as its messages show a path; a
 * name of '' for a file that is no student's), and what was found.
 * @typedef {{finding: Finding, cells: string[]}} GradeRow
 */

const PREFIX = 'doe-sim-class: ';

/**
 * A started copy, and what it says on standard error during a call.
 * @typedef {{copy: ClassCopy, said: Uint8Array[]}} ClassProgram
 */

/**
 * Starts a copy of the program.
 * @returns {Promise<ClassProgram>}
 */
export async function startClassProgram() {
  /** @type {Uint8Array[]} */
  const said = [];
  const copy = await createDoeSimClass({
    onWrite(fd, bytes) {
      if (fd === 2) said.push(bytes);
    },
  });
  return {copy, said};
}

/**
 * Runs call with bytes (if any) held as the file the program reads;
 * returns what it returned and the lines it said, each without the
 * program's name.
 * @template T
 * @param {ClassProgram} program
 * @param {Uint8Array | null} bytes
 * @param {() => T} call
 * @returns {{value: T, messages: string[]}}
 */
function saying(program, bytes, call) {
  program.said.length = 0;
  program.copy.fileBytes = bytes;
  program.copy.fileAt = 0;
  try {
    const value = call();
    const text = new TextDecoder().decode(concat(program.said));
    const messages = text.split('\n').filter((line) => line !== '')
      .map((line) => line.startsWith(PREFIX) ? line.slice(PREFIX.length) : line);
    return {value, messages};
  } finally {
    program.copy.fileBytes = null;
    program.said.length = 0;
  }
}

/**
 * @param {Uint8Array[]} parts
 * @returns {Uint8Array}
 */
function concat(parts) {
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

/**
 * Reads bytes, a roster file called name, for assign or grade. Returns
 * whether it can be used and what doe-sim-class says of it.
 * @param {ClassProgram} program
 * @param {string} name
 * @param {Uint8Array} bytes
 * @param {'assign' | 'grade'} use
 * @returns {{usable: boolean, messages: string[]}}
 */
export function readRoster(program, name, bytes, use) {
  const {value, messages} = saying(program, bytes, () =>
    program.copy.ccall('ReadRosterForPage', 'number', ['string', 'number'],
                       [name, use === 'assign' ? 0 : 1]));
  return {usable: value === 1, messages};
}

/**
 * Gives each student of the roster read for assign without a second one,
 * drawn in the year before now (a count of seconds), as doe-sim-class
 * assign does; with links to page for everyone (replace) or where a
 * student's link gives no page of its own. Returns the students and the
 * roster as assign writes it, and what it says (that the links are
 * relative).
 * @param {ClassProgram} program
 * @param {number} now
 * @param {string} page
 * @param {boolean} replace
 * @returns {{students: AssignedStudent[], bytes: Uint8Array, messages: string[]}}
 */
export function assign(program, now, page, replace) {
  /** @type {AssignedStudent[]} */
  const students = [];
  /** @type {Uint8Array} */
  let bytes = new Uint8Array(0);
  program.copy.onStudent = (label, second, link) => students.push({label, second, link});
  program.copy.onOutput = (_kind, output) => { bytes = output; };
  const {messages} = saying(program, null, () =>
    program.copy.ccall('AssignForPage', null, ['number', 'string', 'number'],
                       [now, page, replace ? 1 : 0]));
  return {students, bytes, messages};
}

/**
 * Reads bytes, a design file called name, for the grading. Returns
 * whether it can be used and what doe-sim-class says of it.
 * @param {ClassProgram} program
 * @param {string} name
 * @param {Uint8Array} bytes
 * @returns {{usable: boolean, messages: string[]}}
 */
export function readDesign(program, name, bytes) {
  const {value, messages} = saying(program, bytes, () =>
    program.copy.ccall('ReadDesignForPage', 'number', ['string'], [name]));
  return {usable: value === 1, messages};
}

/**
 * Lists files, paths relative to a folder, for listedHandIns; a folder's
 * may be listed in several calls.
 * @param {ClassProgram} program
 * @param {string[]} files
 */
export function listFiles(program, files) {
  for (const file of files) program.copy.ccall('ListFileForPage', null, ['string'], [file]);
}

/**
 * The files doe-sim-class grade finds in a folder called folder that
 * holds the files listed (listFiles), in the order it grades them, as
 * folder/FILE; and what it says of the others.
 * @param {ClassProgram} program
 * @param {string} folder
 * @returns {{paths: string[], messages: string[]}}
 */
export function listedHandIns(program, folder) {
  /** @type {string[]} */
  const paths = [];
  program.copy.onHandIn = (path) => paths.push(path);
  const {messages} = saying(program, null, () =>
    program.copy.ccall('ListHandInsForPage', null, ['string'], [folder]));
  return {paths, messages};
}

/**
 * Starts grading against the roster read for grade, with the design read
 * last and replicates, or without a design.
 * @param {ClassProgram} program
 * @param {boolean} withDesign
 * @param {number} replicates
 */
export function startGrading(program, withDesign, replicates) {
  program.copy.ccall('StartGradingForPage', null, ['number', 'number'],
                     [withDesign ? 1 : 0, replicates]);
}

/**
 * Grades the next file handed in, path: its bytes, or why they could not
 * be read ("cannot read it: ...").
 * @param {ClassProgram} program
 * @param {string} path
 * @param {Uint8Array | string} contents
 */
export function gradeFile(program, path, contents) {
  const bytes = typeof contents === 'string' ? new Uint8Array(0) : contents;
  const error = typeof contents === 'string' ? contents : '';
  saying(program, bytes, () =>
    program.copy.ccall('GradeFileForPage', null, ['string', 'string'], [path, error]));
}

/**
 * The grades of the files graded: the bytes doe-sim-class grade writes,
 * whether every student passed (its exit status 0, else 1), and what it
 * says of the grading as a whole. Their rows are then told by gradeRows.
 * @param {ClassProgram} program
 * @returns {{bytes: Uint8Array, passed: boolean, messages: string[]}}
 */
export function finishGrading(program) {
  /** @type {Uint8Array} */
  let bytes = new Uint8Array(0);
  program.copy.onOutput = (_kind, output) => { bytes = output; };
  const {value, messages} = saying(program, null, () =>
    program.copy.ccall('FinishGradingForPage', 'number', [], []));
  return {bytes, passed: value === 1, messages};
}

/**
 * The rows of the grades finishGrading gave last, from the row numbered
 * from (from 0), at most count of them: fewer only at their end.
 * @param {ClassProgram} program
 * @param {number} from
 * @param {number} count
 * @returns {GradeRow[]}
 */
export function gradeRows(program, from, count) {
  /** @type {GradeRow[]} */
  const rows = [];
  /** @type {string[]} */
  let cells = [];
  program.copy.onGradeCell = (text) => cells.push(text);
  program.copy.onGradeRow = (finding) => {
    rows.push({finding: findingNamed(finding), cells});
    cells = [];
  };
  program.copy.ccall('GradeRowsForPage', 'number', ['number', 'number'], [from, count]);
  return rows;
}

/**
 * The names of the grades' own columns, in their order, as the header
 * doe-sim-class grade writes names them (the roster's other columns follow
 * them there, but not in the rows of gradeRows).
 * @param {ClassProgram} program
 * @returns {string[]}
 */
export function gradeColumns(program) {
  /** @type {string[]} */
  const names = [];
  program.copy.onGradeColumn = (name) => names.push(name);
  program.copy.ccall('TellGradeColumnsForPage', null, [], []);
  return names;
}

/**
 * Lists names, the next entries' names of an archive as it stores them,
 * each with whether the archive marks it UTF-8, for listZip; an archive's
 * may be listed in several calls.
 * @param {ClassProgram} program
 * @param {{name: Uint8Array, utf8: boolean}[]} names
 */
export function listEntries(program, names) {
  try {
    for (const {name, utf8} of names) {
      program.copy.fileBytes = name;
      program.copy.fileAt = 0;
      program.copy.ccall('ListEntryForPage', null, ['number'], [utf8 ? 1 : 0]);
    }
  } finally {
    program.copy.fileBytes = null;
  }
}

/**
 * The entries doe-sim-class grade grades of an archive called archive
 * whose entries are those listed (listEntries), in the order it grades
 * them, each by its index among them and with its path, archive/ENTRY;
 * what it says of the others; and whether it would end with trouble for
 * them (an entry refused: its exit status 2).
 * @param {ClassProgram} program
 * @param {string} archive
 * @returns {{entries: {index: number, path: string}[], messages: string[], trouble: boolean}}
 */
export function listZip(program, archive) {
  /** @type {{index: number, path: string}[]} */
  const entries = [];
  program.copy.onZipEntry = (index, path) => entries.push({index, path});
  const {value, messages} = saying(program, null, () =>
    program.copy.ccall('ListZipForPage', 'number', ['string'], [archive]));
  return {entries, messages, trouble: value === 1};
}

/**
 * Why an archive cannot be opened, as the page's zip reader finds it, by
 * the name the program takes (ZipFault).
 * @typedef {'not a zip' | 'inconsistent'} ZipFault
 */

/**
 * What doe-sim-class grade says of an archive called archive that cannot
 * be opened, for fault.
 * @param {ClassProgram} program
 * @param {string} archive
 * @param {ZipFault} fault
 * @returns {string[]}
 */
export function unopenedZip(program, archive, fault) {
  const {value, messages} = saying(program, null, () =>
    program.copy.ccall('UnopenedZipForPage', 'number', ['string', 'string'], [archive, fault]));
  if (value !== 1) throw new Error(`the program knows no zip fault ${JSON.stringify(fault)}`);
  return messages;
}
