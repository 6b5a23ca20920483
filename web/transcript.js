// The transcript: all that the program wrote and each reply it took, in
// order, kept as data, with the log (role="log") as its view.
//
// Owns: the log element's content, its scrolling and its aria-busy state.
// Given: the program's output as text (addOutput); each reply line when
//   the program takes it, so that it shows after the question it answers
//   (addReply); whether lines are pouring in unattended (setBusy); a
//   function to ask for a frame, in which render() is to be called.
// Tells: nothing. parts() is the whole transcript as a terminal shows it,
//   replies included, for saving.
//
// A transcript of up to MAX_DOCUMENT_LINES lines is in the document whole,
// in blocks of BLOCK_LINES lines that the browser lays out only near the
// view, so that the browser's own find works in it. A longer one is drawn
// as a window of the lines near the view, as a terminal draws its
// scrollback, so that a frame costs the same however long the session.

function Transcript(log, requestFrame) {
  const MAX_DOCUMENT_LINES = 10000;
  const BLOCK_LINES = 64;
  // Lines added to the document in one frame, at most.
  const LINES_PER_FRAME = 1500;
  // Rows drawn beyond each edge of the view, in the window.
  const OVERSCAN_ROWS = 20;
  // Lines counted together in the running sums of rows.
  const SUM_LINES = 256;
  // Tab stops, as in the log's style.
  const TAB = 8;

  // ---- The data ----

  // The lines ended, without their line ends, as numbers (codes), so that
  // a million lines are no million things for the browser to keep track
  // of: a line that recurs (a question, a prompt, an empty line, a reply of
  // 1) is kept once, in shared, and coded -1 - its place there; any other
  // is kept in store, and coded by its index there.
  let count;    // lines ended
  let codes;    // per line (a NumberColumn)
  let store;
  let shared;
  let sharedCodes;  // line -> its code, for the lines in shared
  let kinds;    // per line: 0 the program's, 1 a reply, 2 both (see mixed)
  let widths;   // per line: its columns, tabs expanded
  let mixed;    // line -> its pieces [text, isReply], for lines of kind 2
  let open;     // pieces of the line not yet ended
  // The lines written last, where a line is first seen to recur.
  const recent = new Array(8).fill('');
  let recentNext = 0;
  const MAX_SHARED = 1024;

  // The code of line.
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

  // The text of line i, ended.
  function textOf(i) {
    const code = codes.get(i);
    return code >= 0 ? store.get(code) : shared[-1 - code];
  }

  function columns(text) {
    if (text.indexOf('\t') < 0) return text.length;
    let width = 0;
    for (let i = 0; i < text.length; i++) {
      width = text.charCodeAt(i) === 9 ? (Math.floor(width / TAB) + 1) * TAB : width + 1;
    }
    return width;
  }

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
    widths.set(n, columns(line));
    count++;
  }

  function add(text, isReply) {
    let start = 0;
    for (;;) {
      const end = text.indexOf('\n', start);
      if (end < 0) {
        if (start < text.length) open.push([text.slice(start), isReply]);
        break;
      }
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
    requestFrame();
  }

  this.addOutput = (text) => add(text, false);
  this.addReply = (text) => add(text, true);

  // The pieces of line i: [text, isReply] each.
  function piecesOf(i) {
    if (i === count) return open;
    const kind = kinds.get(i);
    return kind === 2 ? mixed.get(i) : [[textOf(i), kind === 1]];
  }

  // The whole transcript, as strings to be joined.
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

  // The question the transcript ends with: 'A' for the prompt for factor
  // A, 'another' for whether to perform another experiment, or null.
  this.asking = function () {
    const n = count;
    if (open.length || !n || kinds.get(n - 1) !== 0) return null;
    if (textOf(n - 1) === 'Enter the level of factor A:\t') return 'A';
    if (n >= 2 && textOf(n - 1) === '' && kinds.get(n - 2) === 0 &&
        textOf(n - 2) === 'Would you like to perform another experiment (0=no, 1=yes)?') {
      return 'another';
    }
    return null;
  };

  // ---- The view ----

  let mode;         // 'whole' or 'window'
  let following;    // the view is at the end and follows new lines
  // The log's scroll position and the height of its view, as last seen:
  // kept rather than read while drawing, which would make the browser lay
  // out the page then.
  let scrollTop = 0;
  let viewPx = 0;
  let busy = false;

  // Whether the log is scrolled to (or near) its end.
  function atEnd() {
    return log.scrollHeight - log.scrollTop - log.clientHeight < 24;
  }

  log.addEventListener('scroll', function () {
    scrollTop = log.scrollTop;
    // A window's lines may wrap into more rows than counted, and reach
    // past the spacer: its end is the spacer's.
    following = mode === 'window' ?
      scrollTop + viewPx >= extentPx + paddingPx - 24 : atEnd();
    if (mode === 'window') requestFrame();
  }, {passive: true});

  // While lines pour in, assistive technology is told to wait, so that a
  // long paste is not read out line by line; what the program writes
  // before it waits for the user is then news.
  function showBusy() {
    log.setAttribute('aria-busy', String(busy));
  }

  this.setBusy = function (value) {
    busy = value;
    showBusy();
  };

  // Adds the pieces of a line to element: text, and replies as elements of
  // their own. end is the line's end, if it has one.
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

  function appendText(element, text) {
    const last = element.lastChild;
    if (last && last.nodeType === Node.TEXT_NODE) last.appendData(text);
    else element.appendChild(document.createTextNode(text));
  }

  // -- The whole transcript in the document --

  let shown;        // lines in the document
  let block;        // the block lines go into
  let blockLines;
  let tail;         // the line not yet ended

  function renderWhole() {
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
        if (kinds.get(shown) === 0) {
          text += textOf(shown) + '\n';
          continue;
        }
        if (text) appendText(block, text);
        text = '';
        appendPieces(block, piecesOf(shown), '\n');
      }
      if (text) appendText(block, text);
    }
    tail.replaceChildren();
    if (shown < count) requestFrame();
    else appendPieces(tail, open, '');
    if (following) log.scrollTop = log.scrollHeight;
  }

  // -- A window of the transcript --

  let spacer;       // as tall as the transcript
  let view;         // the lines drawn, placed in the spacer
  let probe;        // measures a character
  let rowPx;        // height of a row of text
  let paddingPx;    // the log's padding, above and below
  let extentPx = 0; // the spacer's height
  let columnsWide;  // characters in a row
  let sums;         // rows in each SUM_LINES lines
  let summed;       // lines counted in sums
  let totalRows;    // rows of the lines ended
  let drawn;        // lines drawn: {first, end, open}

  function enterWindow() {
    mode = 'window';
    log.replaceChildren();
    spacer = document.createElement('div');
    spacer.className = 'spacer';
    view = document.createElement('div');
    view.className = 'window';
    probe = document.createElement('span');
    probe.className = 'probe';
    probe.setAttribute('aria-hidden', 'true');
    probe.textContent = '0'.repeat(50);
    spacer.append(view, probe);
    log.appendChild(spacer);
    measure();
    drawn = {first: 0, end: 0, open: false};
    showBusy();
  }

  // Measures rows and characters, and counts the rows again if a row now
  // holds another number of characters.
  function measure() {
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
  }

  function rowsOf(i) {
    const width = i === count ?
      columns(open.map((piece) => piece[0]).join('')) : widths.get(i);
    return width > columnsWide ? Math.ceil(width / columnsWide) : 1;
  }

  function countRows() {
    for (; summed < count; summed++) {
      const at = Math.floor(summed / SUM_LINES);
      if (at === sums.length) sums.push(0);
      const rows = rowsOf(summed);
      sums[at] += rows;
      totalRows += rows;
    }
  }

  // The line holding row, and the row it starts at.
  function lineAt(row) {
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

  function lineElement(i) {
    const element = document.createElement('div');
    element.className = 'line';
    appendPieces(element, piecesOf(i), '');
    return element;
  }

  function renderWindow() {
    countRows();
    const hasOpen = open.length > 0;
    const rows = totalRows + (hasOpen ? rowsOf(count) : 0);
    const extent = listExtent(rows, rowPx);
    spacer.style.height = extent + 'px';
    extentPx = extent;
    if (following) {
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
      view.lastChild.remove();
      drawn.end--;
      drawn.open = false;
    }
    drawn = drawRows(view, drawn, first, end, lineElement);
    drawn.open = hasOpen && end === limit;
    view.style.top = rowPlace(firstRow, scrollTop, top, rowPx) + 'px';
  }

  new ResizeObserver(function () {
    if (mode !== 'window') return;
    measure();
    requestFrame();
  }).observe(log);

  // ---- Both ----

  this.render = function () {
    if (mode === 'whole' && count > MAX_DOCUMENT_LINES) enterWindow();
    if (mode === 'whole') renderWhole();
    else renderWindow();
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
    mode = 'whole';
    following = true;
    shown = 0;
    block = null;
    blockLines = 0;
    tail = document.createElement('span');
    log.replaceChildren(tail);
    columnsWide = 0;
    busy = false;
    showBusy();
    requestFrame();
  };
  this.clear();
}
