// The transcript as data: all that the program wrote and each reply it
// took, in order, as lines, with where each reply was taken, as a
// terminal keeps its scrollback apart from what draws it. The views of it
// are in transcript-view.js.
//
// Owns: the lines ended and the line not yet ended.
// Given: the program's output as text (addOutput); each reply line when
//   the program takes it, so that it stands after the question it answers
//   (addReply); a function called after each change (changed).
// Tells: the number of lines ended (size), each line's pieces (piecesOf:
//   text the program wrote and replies, in order), its text (textOf),
//   whether it holds a reply (holdsReply), and its width in columns with
//   tabs expanded (widthOf); the whole as a terminal shows it, replies
//   included, for saving (parts).
//
// A million lines are no million things for the browser to keep track of:
// each line is kept as numbers (see below), its text in blocks.

import {NumberColumn, StringStore} from './store.js';

/** @typedef {[string, boolean]} Piece  a piece of a line, and whether it is a reply */

// Tab stops, as in the log's style.
const TAB = 8;

/**
 * The columns text takes, tabs expanded.
 * @param {string} text
 * @returns {number}
 */
function columnsOf(text) {
  if (text.indexOf('\t') < 0) return text.length;
  let width = 0;
  for (let i = 0; i < text.length; i++) {
    width = text.charCodeAt(i) === 9 ? (Math.floor(width / TAB) + 1) * TAB : width + 1;
  }
  return width;
}

/**
 * @constructor
 * @param {() => void} changed
 */
export function TranscriptLines(changed) {
  const MAX_SHARED = 1024;

  // The lines ended, without their line ends, as numbers (codes): a line
  // that recurs (a question, a prompt, an empty line, a reply of 1) is
  // kept once, in shared, and coded -1 - its place there; any other is
  // kept in store, and coded by its index there.
  let count = 0;
  let codes = new NumberColumn(Int32Array);
  let store = new StringStore();
  /** @type {string[]} */
  let shared = [];
  /** @type {Map<string, number>} line -> its code, for the lines in shared */
  let sharedCodes = new Map();
  // Per line: 0 the program's, 1 a reply, 2 both (see mixed).
  let kinds = new NumberColumn(Uint8Array);
  // Per line: its columns, tabs expanded.
  let widths = new NumberColumn(Uint32Array);
  /** @type {Map<number, Piece[]>} line -> its pieces, for lines of kind 2 */
  let mixed = new Map();
  /** @type {Piece[]} the pieces of the line not yet ended */
  let open = [];
  // The lines written last, where a line is first seen to recur.
  const recent = new Array(8).fill('');
  let recentNext = 0;

  /**
   * The code of line.
   * @param {string} line
   */
  function keep(line) {
    const code = sharedCodes.get(line);
    if (code !== undefined) return code;
    if (recent.includes(line) && shared.length < MAX_SHARED) {
      shared.push(line);
      sharedCodes.set(line, -shared.length);
      return -shared.length;
    }
    recent[recentNext] = line;
    recentNext = (recentNext + 1) % recent.length;
    return store.add(line);
  }

  /** @param {Piece[]} pieces */
  function endLine(pieces) {
    const n = count;
    let line;
    let kind;
    if (pieces.length === 1) {
      line = pieces[0][0];
      kind = pieces[0][1] ? 1 : 0;
    } else {
      line = pieces.map((piece) => piece[0]).join('');
      const replies = pieces.filter((piece) => piece[1]).length;
      kind = replies === 0 ? 0 : replies === pieces.length ? 1 : 2;
      if (kind === 2) mixed.set(n, pieces);
    }
    codes.set(n, keep(line));
    kinds.set(n, kind);
    widths.set(n, columnsOf(line));
    count++;
  }

  /**
   * @param {string} text
   * @param {boolean} isReply
   */
  function add(text, isReply) {
    let start = 0;
    for (;;) {
      const end = text.indexOf('\n', start);
      if (end < 0) {
        if (start < text.length) open.push([text.slice(start), isReply]);
        break;
      }
      /** @type {Piece} */
      const piece = [text.slice(start, end), isReply];
      if (open.length) {
        // The line end is the piece's, even where it ends the line alone.
        open.push(piece);
        const pieces = open;
        open = [];
        endLine(pieces);
      } else {
        endLine([piece]);
      }
      start = end + 1;
    }
    changed();
  }

  /** @param {string} text */
  this.addOutput = (text) => add(text, false);
  /** @param {string} text */
  this.addReply = (text) => add(text, true);

  /** The number of lines ended. */
  this.size = () => count;

  /**
   * The text of line i, ended (i < size()).
   * @param {number} i
   * @returns {string}
   */
  function textOf(i) {
    const code = codes.get(i);
    return code >= 0 ? store.get(code) : shared[-1 - code];
  }
  this.textOf = textOf;

  /**
   * Whether line i holds a reply (i < size()).
   * @param {number} i
   */
  this.holdsReply = (i) => kinds.get(i) !== 0;

  /**
   * The pieces of line i; of the line not yet ended when i is size().
   * @param {number} i
   * @returns {Piece[]}
   */
  this.piecesOf = function (i) {
    if (i === count) return open;
    const kind = kinds.get(i);
    return kind === 2 ? /** @type {Piece[]} */ (mixed.get(i)) : [[textOf(i), kind === 1]];
  };

  /**
   * The columns line i takes, tabs expanded; of the line not yet ended
   * when i is size().
   * @param {number} i
   */
  this.widthOf = (i) =>
    (i === count ? columnsOf(open.map((piece) => piece[0]).join('')) : widths.get(i));

  /** Whether there is a line not yet ended. */
  this.hasOpen = () => open.length > 0;

  /**
   * The whole transcript, as strings to be joined.
   * @returns {string[]}
   */
  this.parts = function () {
    const parts = [];
    const STEP = 10000;
    for (let i = 0; i < count; i += STEP) {
      const texts = [];
      for (let j = i; j < Math.min(count, i + STEP); j++) texts.push(textOf(j));
      parts.push(texts.join('\n') + '\n');
    }
    parts.push(open.map((piece) => piece[0]).join(''));
    return parts;
  };

  // Empties the transcript for a new session.
  this.clear = function () {
    count = 0;
    codes = new NumberColumn(Int32Array);
    store = new StringStore();
    shared = [];
    sharedCodes = new Map();
    kinds = new NumberColumn(Uint8Array);
    widths = new NumberColumn(Uint32Array);
    mixed = new Map();
    open = [];
    changed();
  };
}
