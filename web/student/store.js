// Long columns of data, kept so that a session of a million runs stays
// light for the browser: the transcript's lines and the notebook's runs.
//
// StringStore keeps many short strings as few: in blocks of BLOCK strings
// joined into one, each with the offsets of its strings. Given strings to
// keep (add), it tells the string kept at an index (get).
//
// A browser's garbage collector visits every string still in use; a
// million small ones make each of its passes long enough to freeze the
// page, while a few hundred long ones cost it almost nothing.

/** @constructor */
export function StringStore() {
  const BLOCK = 4096;
  /** @type {{text: string, offsets: Uint32Array}[]} full blocks */
  const sealed = [];
  /** @type {string[]} the strings of the block being filled */
  let open = [];
  let size = 0;

  /**
   * Keeps text; returns its index.
   * @param {string} text
   * @returns {number}
   */
  this.add = function (text) {
    open.push(text);
    if (open.length === BLOCK) {
      const offsets = new Uint32Array(BLOCK + 1);
      let at = 0;
      for (let i = 0; i < BLOCK; i++) {
        offsets[i] = at;
        at += open[i].length;
      }
      offsets[BLOCK] = at;
      sealed.push({text: open.join(''), offsets});
      open = [];
    }
    return size++;
  };

  /**
   * The string kept at index.
   * @param {number} index
   * @returns {string}
   */
  this.get = function (index) {
    const block = Math.floor(index / BLOCK);
    const at = index - block * BLOCK;
    if (block === sealed.length) return open[at];
    const {text, offsets} = sealed[block];
    return text.slice(offsets[at], offsets[at + 1]);
  };

  this.size = () => size;
}

// A column of numbers, one per line or run, in pages of a fixed size, so
// that it grows without ever copying what it holds (a copy of a long
// column would freeze the page for a moment). Type is a typed array's
// constructor, such as Int32Array.

/**
 * The typed arrays a column may be made of.
 * @typedef {Int32Array | Uint32Array | Uint8Array} ColumnPage
 */

/**
 * @constructor
 * @param {{new (length: number): ColumnPage}} Type
 */
export function NumberColumn(Type) {
  const PAGE = 65536;
  /** @type {ColumnPage[]} */
  const pages = [];

  /**
   * @param {number} index
   * @param {number} value
   */
  this.set = function (index, value) {
    const page = Math.floor(index / PAGE);
    while (pages.length <= page) pages.push(new Type(PAGE));
    pages[page][index - page * PAGE] = value;
  };

  /**
   * @param {number} index
   * @returns {number}
   */
  this.get = function (index) {
    const page = Math.floor(index / PAGE);
    return pages[page][index - page * PAGE];
  };
}
