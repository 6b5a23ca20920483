// Files read by the program's own readers: design files and results files.
//
// Owns: a copy of the program that only reads files; its dialogue never
//   runs. It holds one file at a time, so files wait their turn, each read
//   whole before the next is given. A copy that failed to start, or
//   failed while reading, is not kept: the next file starts a fresh one.
// Given: the files' bytes.
// Tells: what the program makes of each (see program.js).

import {checkResults, readDesign, startProgram} from './program.js';

/** @typedef {import('./program.js').ProgramCopy} ProgramCopy */

/** @type {Promise<ProgramCopy> | null} */
let copy = null;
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
      return read(await copy);
    } catch (error) {
      copy = null;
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
 * @returns {Promise<import('./program.js').CheckVerdict>}
 */
export function checkResultsFile(name, bytes) {
  return inTurn((reader) => checkResults(reader, name, bytes));
}
