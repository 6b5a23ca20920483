// The transcript's views: the log (role="log") drawn from the transcript's
// lines (transcript.js), as a terminal's renderer draws its buffer.
//
// Owns: the log element's content, its scrolling and its aria-busy state.
// Given: the lines (TranscriptLines); whether lines are pouring in
//   unattended (setBusy); a new session (clear); when to show the end of
//   the transcript (follow); a function to ask for a frame, in which
//   draw() is to be called.
// Tells: nothing.
//
// Two views, one at a time. A transcript of up to MAX_DOCUMENT_LINES lines
// is in the document whole (WholeView), in blocks of BLOCK_LINES lines
// that the browser lays out only near the view, so that the browser's own
// find works in it. A longer one is drawn as a window of the lines near
// the view (WindowView), as a terminal draws its scrollback, so that a
// frame costs the same however long the session. Each keeps what it last
// saw of the log's scrolling rather than reading it while drawing, which
// would make the browser lay out the page then.

import {drawRows, listExtent, rowAtTop, rowPlace} from './scroll.js';

/** @typedef {import('./transcript.js').TranscriptLines} TranscriptLines */
/** @typedef {import('./transcript.js').Piece} Piece */

const MAX_DOCUMENT_LINES = 10000;

/**
 * Adds the pieces of a line to element: text, and replies as elements of
 * their own. end is the line's end, if it has one.
 * @param {Element} element
 * @param {Piece[]} pieces
 * @param {string} end
 */
function appendPieces(element, pieces, end) {
  pieces.forEach(function (piece, i) {
    const text = piece[0] + (i === pieces.length - 1 ? end : '');
    if (piece[1]) {
      const reply = document.createElement('span');
      reply.className = 'reply';
      reply.textContent = text;
      element.appendChild(reply);
    } else if (text) {
      appendText(element, text);
    }
  });
}

/**
 * @param {Element} element
 * @param {string} text
 */
function appendText(element, text) {
  const last = element.lastChild;
  if (last instanceof Text) last.appendData(text);
  else element.appendChild(document.createTextNode(text));
}

/**
 * The whole transcript in the document, lines added as they come.
 * @constructor
 * @param {HTMLElement} log
 * @param {TranscriptLines} lines
 * @param {() => void} requestFrame
 */
function WholeView(log, lines, requestFrame) {
  const BLOCK_LINES = 64;
  // Lines added to the document in one frame, at most.
  const LINES_PER_FRAME = 1500;

  let shown = 0;    // lines in the document
  /** @type {HTMLElement | null} the block lines go into */
  let block = null;
  let blockLines = 0;
  const tail = document.createElement('span');  // the line not yet ended
  log.replaceChildren(tail);
  // The view is at the end and follows new lines.
  this.following = true;
  // Where draw last put the view: its own scrolling, told a frame later,
  // when the lines may have been laid out taller since, is no reason to
  // stop following.
  let placedAt = -1;

  this.scrolled = () => {
    if (Math.abs(log.scrollTop - placedAt) < 1) return;
    placedAt = -1;
    this.following = log.scrollHeight - log.scrollTop - log.clientHeight < 24;
  };

  this.draw = () => {
    const count = lines.size();
    const last = Math.min(count, shown + LINES_PER_FRAME);
    while (shown < last) {
      if (!block || blockLines === BLOCK_LINES) {
        block = document.createElement('div');
        block.className = 'block';
        log.insertBefore(block, tail);
        blockLines = 0;
      }
      const end = Math.min(last, shown + BLOCK_LINES - blockLines);
      let text = '';
      for (; shown < end; shown++, blockLines++) {
        if (!lines.holdsReply(shown)) {
          text += lines.textOf(shown) + '\n';
          continue;
        }
        if (text) appendText(block, text);
        text = '';
        appendPieces(block, lines.piecesOf(shown), '\n');
      }
      if (text) appendText(block, text);
    }
    tail.replaceChildren();
    if (shown < count) requestFrame();
    else appendPieces(tail, lines.piecesOf(count), '');
    if (this.following) {
      log.scrollTop = log.scrollHeight;
      placedAt = log.scrollTop;
    }
  };
}

/**
 * A window of the lines near the view, placed in a spacer as tall as the
 * whole transcript.
 * @constructor
 * @param {HTMLElement} log
 * @param {TranscriptLines} lines
 * @param {boolean} following
 */
function WindowView(log, lines, following) {
  // Rows drawn beyond each edge of the view.
  const OVERSCAN_ROWS = 20;
  // Lines counted together in the running sums of rows.
  const SUM_LINES = 256;

  const spacer = document.createElement('div');  // as tall as the transcript
  spacer.className = 'spacer';
  const view = document.createElement('div');    // the lines drawn
  view.className = 'window';
  const probe = document.createElement('span');  // measures a character
  probe.className = 'probe';
  probe.setAttribute('aria-hidden', 'true');
  probe.textContent = '0'.repeat(50);
  spacer.append(view, probe);
  log.replaceChildren(spacer);

  this.following = following;
  let scrollTop = 0;
  let viewPx = 0;
  let rowPx = 18;       // height of a row of text
  let paddingPx = 0;    // the log's padding, above and below
  let extentPx = 0;     // the spacer's height
  let columnsWide = 0;  // characters in a row
  /** @type {number[]} rows in each SUM_LINES lines */
  let sums = [];
  let summed = 0;       // lines counted in sums
  let totalRows = 0;    // rows of the lines ended
  /** @type {{first: number, end: number, open?: boolean}} lines drawn */
  let drawn = {first: 0, end: 0, open: false};

  this.scrolled = () => {
    scrollTop = log.scrollTop;
    // Lines may wrap into more rows than counted, and reach past the
    // spacer: its end is the spacer's.
    this.following = scrollTop + viewPx >= extentPx + paddingPx - 24;
  };

  // Measures rows and characters, and counts the rows again if a row now
  // holds another number of characters.
  this.measure = function () {
    const box = probe.getBoundingClientRect();
    const style = getComputedStyle(log);
    const inner = log.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    paddingPx = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    viewPx = log.clientHeight;
    scrollTop = log.scrollTop;
    rowPx = box.height || 18;
    const wide = Math.max(1, Math.floor(inner / ((box.width || 400) / 50)));
    if (wide !== columnsWide) {
      columnsWide = wide;
      sums = [];
      summed = 0;
      totalRows = 0;
    }
  };
  this.measure();

  /** @param {number} i */
  function rowsOf(i) {
    const width = lines.widthOf(i);
    return width > columnsWide ? Math.ceil(width / columnsWide) : 1;
  }

  function countRows() {
    for (const count = lines.size(); summed < count; summed++) {
      const at = Math.floor(summed / SUM_LINES);
      if (at === sums.length) sums.push(0);
      const rows = rowsOf(summed);
      sums[at] += rows;
      totalRows += rows;
    }
  }

  /**
   * The line holding row, and the row it starts at.
   * @param {number} row
   * @returns {[number, number]}
   */
  function lineAt(row) {
    const count = lines.size();
    let before = 0;
    let at = 0;
    while (at < sums.length && before + sums[at] <= row) before += sums[at++];
    let line = at * SUM_LINES;
    for (;;) {
      if (line >= count) return [count, before];
      const rows = rowsOf(line);
      if (before + rows > row) return [line, before];
      before += rows;
      line++;
    }
  }

  /** @param {number} i */
  function lineElement(i) {
    const element = document.createElement('div');
    element.className = 'line';
    appendPieces(element, lines.piecesOf(i), '');
    return element;
  }

  this.draw = () => {
    countRows();
    const count = lines.size();
    const hasOpen = lines.hasOpen();
    const rows = totalRows + (hasOpen ? rowsOf(count) : 0);
    const extent = listExtent(rows, rowPx);
    spacer.style.height = extent + 'px';
    extentPx = extent;
    if (this.following) {
      scrollTop = Math.max(0, extent + paddingPx - viewPx);
      log.scrollTop = scrollTop;
    }
    const top = rowAtTop(scrollTop, viewPx, rows, rowPx);
    const [first, firstRow] = lineAt(Math.max(0, Math.floor(top) - OVERSCAN_ROWS));
    const lastRow = Math.min(rows, Math.ceil(top + viewPx / rowPx) + OVERSCAN_ROWS);
    let end = first;
    let row = firstRow;
    const limit = count + (hasOpen ? 1 : 0);
    while (end < limit && row < lastRow) row += rowsOf(end++);

    // The line not yet ended is drawn afresh each time.
    if (drawn.open) {
      view.lastChild?.remove();
      drawn.end--;
      drawn.open = false;
    }
    drawn = drawRows(view, drawn, first, end, lineElement);
    drawn.open = hasOpen && end === limit;
    view.style.top = rowPlace(firstRow, scrollTop, top, rowPx) + 'px';
  };
}

/**
 * @constructor
 * @param {HTMLElement} log
 * @param {TranscriptLines} lines
 * @param {() => void} requestFrame
 */
export function TranscriptView(log, lines, requestFrame) {
  /** @type {WholeView | WindowView} */
  let shown = new WholeView(log, lines, requestFrame);
  let busy = false;

  log.addEventListener('scroll', function () {
    shown.scrolled();
    if (shown instanceof WindowView) requestFrame();
  }, {passive: true});
  // A log made shorter or narrower keeps its last lines, the question
  // being asked among them, in view while it follows them; and so does
  // one told to follow them (follow). For STICK_MS after, while the lines
  // are laid out again (blocks out of sight take their own height only
  // once drawn) and the browser tells of scrolling it did meanwhile, it is
  // kept at the end at each frame.
  const STICK_MS = 400;
  let stickUntil = 0;
  new ResizeObserver(function () {
    if (shown instanceof WindowView) shown.measure();
    if (shown.following) stickUntil = performance.now() + STICK_MS;
    requestFrame();
  }).observe(log);

  // Shows the end of the transcript, and follows it.
  this.follow = function () {
    shown.following = true;
    stickUntil = performance.now() + STICK_MS;
    requestFrame();
  };

  // While lines pour in, assistive technology is told to wait, so that a
  // long paste is not read out line by line; what the program writes
  // before it waits for the user is then news.
  function showBusy() {
    log.setAttribute('aria-busy', String(busy));
  }

  /** @param {boolean} value */
  this.setBusy = function (value) {
    busy = value;
    showBusy();
  };

  this.draw = function () {
    if (shown instanceof WholeView && lines.size() > MAX_DOCUMENT_LINES) {
      shown = new WindowView(log, lines, shown.following);
    }
    if (performance.now() < stickUntil) {
      shown.following = true;
      requestFrame();
    }
    shown.draw();
  };

  // Runs are the notebook's.
  this.addRun = () => {};

  // Starts afresh, for a new session (whose lines are cleared apart).
  this.clear = function () {
    shown = new WholeView(log, lines, requestFrame);
    busy = false;
    showBusy();
    requestFrame();
  };
  showBusy();
}
