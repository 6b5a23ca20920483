// The page around the simulator: a terminal for its standard input and
// output, and a lab notebook of its runs. The dialogue and the model are
// the program's own C++ (createDoeSim); this script only carries bytes to
// and from it and shows what it reports.
'use strict';

(function () {
  const log = document.getElementById('log');
  const form = document.getElementById('reply-form');
  const field = document.getElementById('reply');
  const sendButton = form.querySelector('button');
  const endButton = document.getElementById('end-input');
  const startButton = document.getElementById('start-again');
  const status = document.getElementById('status');
  const chart = document.getElementById('chart');
  const downloadButton = document.getElementById('download');
  const runsTable = document.getElementById('runs');

  const CSV_HEADER = 'experiment,replicate,A,B,C,D,performance';
  // How long the program may run before it lets the page handle events
  // and draw, in milliseconds.
  const SLICE_MS = 12;

  const encoder = new TextEncoder();
  let session = null;

  // ---- The terminal ----

  // Output waiting to be drawn, and whether a draw is due.
  let pendingOutput = '';
  let drawScheduled = false;

  function scheduleDraw() {
    if (drawScheduled) return;
    drawScheduled = true;
    requestAnimationFrame(draw);
  }

  function draw() {
    drawScheduled = false;
    flushOutput();
    drawNotebook();
  }

  // Whether the log is scrolled to (or near) its end, and so should follow
  // new lines.
  function atEnd() {
    return log.scrollHeight - log.scrollTop - log.clientHeight < 24;
  }

  // The log is a column of blocks of about CHUNK_LINES lines each, split
  // only at line ends, so that adding lines lays out the last block alone
  // however long the session grows.
  const CHUNK_LINES = 64;
  let chunk = null;
  let chunkLines = 0;
  let atLineStart = true;

  // Appends pieces of text, each a line or less, to the log: as text, or
  // as reply elements when reply is true.
  function appendLines(pieces, reply) {
    const follow = atEnd();
    let i = 0;
    while (i < pieces.length) {
      if (!chunk || (chunkLines >= CHUNK_LINES && atLineStart)) {
        chunk = document.createElement('div');
        chunk.className = 'chunk';
        log.appendChild(chunk);
        chunkLines = 0;
      }
      const taken = pieces.slice(i, i + Math.max(1, CHUNK_LINES - chunkLines));
      i += taken.length;
      if (reply) {
        for (const piece of taken) {
          const element = document.createElement('span');
          element.className = 'reply';
          element.textContent = piece;
          chunk.appendChild(element);
        }
      } else if (chunk.lastChild && chunk.lastChild.nodeType === Node.TEXT_NODE) {
        chunk.lastChild.appendData(taken.join(''));
      } else {
        chunk.appendChild(document.createTextNode(taken.join('')));
      }
      const last = taken[taken.length - 1];
      chunkLines += taken.length - (last.endsWith('\n') ? 0 : 1);
      atLineStart = last.endsWith('\n');
    }
    if (follow) log.scrollTop = log.scrollHeight;
  }

  function flushOutput() {
    if (!pendingOutput) return;
    const text = pendingOutput;
    pendingOutput = '';
    appendLines(text.match(/[^\n]*\n|[^\n]+/g), false);
  }

  // Shows lines sent to the program where a terminal echoes them: after
  // everything the program has written so far.
  function echo(lines) {
    flushOutput();
    appendLines(lines, true);
  }

  // ---- Replies ----

  const history = [];
  // Position in history while Up and Down are in use; history.length is
  // the line being written, kept in draft.
  let recall = 0;
  let draft = '';

  function remember(line) {
    if (line && history[history.length - 1] !== line) history.push(line);
    recall = history.length;
    draft = '';
  }

  // Sends text, one whole line or more, each ending with a line end.
  function sendLines(text) {
    const lines = text.split('\n').slice(0, -1);
    for (const line of lines) remember(line);
    session.send(lines.map((line) => line + '\n'));
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    if (!session || !session.accepting()) return;
    const text = field.value;
    field.value = '';
    sendLines(text + '\n');
    field.focus();
  });

  // A pasted block: every whole line goes at once, as if typed line by
  // line; a last line without a line end stays in the field.
  field.addEventListener('paste', function (event) {
    const pasted = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!pasted || !/[\r\n]/.test(pasted)) return;
    event.preventDefault();
    if (!session || !session.accepting()) return;
    const before = field.value.slice(0, field.selectionStart);
    const after = field.value.slice(field.selectionEnd);
    const text = before + pasted.replace(/\r\n?/g, '\n') + after;
    const cut = text.lastIndexOf('\n') + 1;
    sendLines(text.slice(0, cut));
    field.value = text.slice(cut);
    field.setSelectionRange(field.value.length - after.length,
                            field.value.length - after.length);
  });

  field.addEventListener('keydown', function (event) {
    if (event.isComposing) return;
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      const next = recall + (event.key === 'ArrowUp' ? -1 : 1);
      if (next < 0 || next > history.length) return;
      event.preventDefault();
      if (recall === history.length) draft = field.value;
      recall = next;
      field.value = recall === history.length ? draft : history[recall];
      field.setSelectionRange(field.value.length, field.value.length);
    } else if (event.key === 'd' && event.ctrlKey && !event.altKey &&
               !event.metaKey && !event.shiftKey) {
      // Ctrl-D, as at a terminal.
      event.preventDefault();
      endInput();
    }
  });

  // Ends the input, as Ctrl-D does at a terminal: a reply begun in the
  // field is sent as it is, without a line end, and then the input ends.
  function endInput() {
    if (!session || !session.accepting()) return;
    const text = field.value;
    field.value = '';
    if (text) session.send([text]);
    session.end();
  }

  endButton.addEventListener('click', endInput);
  startButton.addEventListener('click', function () {
    start();
    field.focus();
  });

  // ---- The notebook ----

  // Every run of the session: its cells as text (experiment, replicate,
  // A, B, C, D, performance), its configuration and its performance.
  let runs = [];
  // Rows of runs already in the table, and the row group they go into.
  let tabled = 0;
  let group = null;
  let chartDrawnAt = -1;
  let lastNotebookTime = -Infinity;

  // The table's rows come in groups of GROUP_ROWS, each a block that the
  // browser lays out once and skips while it is out of sight (see
  // page.css), so that thousands of runs cost no more to show than a few.
  const GROUP_ROWS = 100;

  function addRun(row) {
    const cells = row.split(',');
    runs.push({
      cells: cells,
      key: cells.slice(2, 6).join(' '),
      value: Number(cells[6]),
    });
    scheduleDraw();
  }

  // Adds to the table the runs not yet in it, at most limit of them.
  function tableRuns(limit) {
    const last = Math.min(runs.length, tabled + limit);
    while (tabled < last) {
      if (!group || group.rows.length === GROUP_ROWS) {
        group = document.createElement('tbody');
        group.setAttribute('role', 'rowgroup');
        runsTable.appendChild(group);
      }
      const rows = document.createDocumentFragment();
      const end = Math.min(last, tabled + GROUP_ROWS - group.rows.length);
      for (; tabled < end; tabled++) {
        const tr = document.createElement('tr');
        tr.setAttribute('role', 'row');
        for (const cell of runs[tabled].cells) {
          const td = document.createElement('td');
          td.setAttribute('role', 'cell');
          td.textContent = cell;
          tr.appendChild(td);
        }
        rows.appendChild(tr);
      }
      group.appendChild(rows);
    }
  }

  // While runs pour in, the table takes a few hundred rows a frame, so
  // that no frame takes long, and the chart is drawn twice a second.
  const ROWS_PER_FRAME = 250;

  function drawNotebook() {
    const busy = session && session.busy();
    tableRuns(busy ? ROWS_PER_FRAME : Infinity);
    const now = performance.now();
    if (busy && now - lastNotebookTime < 500) {
      if (tabled < runs.length || chartDrawnAt !== runs.length) scheduleDraw();
      return;
    }
    lastNotebookTime = now;
    if (tabled < runs.length) scheduleDraw();
    if (chartDrawnAt !== runs.length) drawChart();
  }

  function csvText() {
    return [CSV_HEADER].concat(runs.map((run) => run.cells.join(','))).join('\n') + '\n';
  }

  downloadButton.addEventListener('click', function () {
    const url = URL.createObjectURL(new Blob([csvText()], {type: 'text/csv'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'doe-sim-runs.csv';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  });

  // Round steps for an axis from low to high: about five ticks.
  function ticks(low, high) {
    const raw = (high - low) / 5 || 1;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
    const first = Math.ceil(low / step) * step;
    const result = [];
    for (let t = first; t <= high + step * 1e-9; t += step) {
      result.push(Number(t.toPrecision(12)));
    }
    return result;
  }

  // The performances by configuration: a column per configuration, in the
  // order first run, and a dot per run, spread a little sideways so that
  // repeated runs stay apart.
  function drawChart() {
    chartDrawnAt = runs.length;
    const ratio = window.devicePixelRatio || 1;
    const {width, height} = chartSize;
    if (!width || !height) return;
    chart.width = Math.round(width * ratio);
    chart.height = Math.round(height * ratio);
    const g = chart.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const {ink, muted, accent} = colours;
    g.font = '11px system-ui, sans-serif';
    g.fillStyle = muted;

    if (!runs.length) {
      g.fillText('The performance of each run appears here.', 12, height / 2);
      chart.setAttribute('aria-label',
                         'Chart of the performances by configuration: no runs yet');
      return;
    }

    const columns = new Map();
    let low = Infinity;
    let high = -Infinity;
    for (const run of runs) {
      if (!columns.has(run.key)) columns.set(run.key, []);
      columns.get(run.key).push(run.value);
      if (Number.isFinite(run.value)) {
        low = Math.min(low, run.value);
        high = Math.max(high, run.value);
      }
    }
    if (!(low < high)) {
      low -= 1;
      high += 1;
    }
    const pad = (high - low) * 0.05;
    low -= pad;
    high += pad;

    const keys = Array.from(columns.keys());
    const left = 48;
    const right = 8;
    const top = 8;
    const columnWidth = (width - left - right) / keys.length;
    const vertical = columnWidth < 80;
    const bottom = vertical ? 86 : 22;
    const plotHeight = height - top - bottom;
    const y = (v) => top + (high - v) / (high - low) * plotHeight;

    g.strokeStyle = muted;
    g.lineWidth = 1;
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    for (const t of ticks(low, high)) {
      const ty = Math.round(y(t)) + 0.5;
      g.globalAlpha = 0.25;
      g.beginPath();
      g.moveTo(left, ty);
      g.lineTo(width - right, ty);
      g.stroke();
      g.globalAlpha = 1;
      g.fillText(String(t), left - 4, ty);
    }

    g.fillStyle = accent;
    g.globalAlpha = 0.5;
    keys.forEach(function (key, i) {
      const values = columns.get(key);
      const centre = left + columnWidth * (i + 0.5);
      const spread = Math.min(columnWidth * 0.35, 14);
      g.beginPath();
      values.forEach(function (v, n) {
        if (!Number.isFinite(v)) return;
        // A fixed sideways offset for the n-th run of the column.
        const x = centre + ((n * 0.618034) % 1 - 0.5) * 2 * spread;
        g.moveTo(x + 3, y(v));
        g.arc(x, y(v), 3, 0, 2 * Math.PI);
      });
      g.fill();
    });
    g.globalAlpha = 1;

    g.fillStyle = ink;
    keys.forEach(function (key, i) {
      const centre = left + columnWidth * (i + 0.5);
      if (vertical) {
        if (columnWidth < 9) return;
        g.save();
        g.translate(centre, height - bottom + 4);
        g.rotate(-Math.PI / 2);
        g.textAlign = 'right';
        g.fillText(key, 0, 0);
        g.restore();
      } else {
        g.textAlign = 'center';
        g.textBaseline = 'top';
        g.fillText(key, centre, height - bottom + 6);
      }
    });

    chart.setAttribute('aria-label',
      'Chart of the performances by configuration: ' + runs.length +
      (runs.length === 1 ? ' run of ' : ' runs of ') + keys.length +
      (keys.length === 1 ? ' configuration' : ' configurations') +
      ', from ' + runs.reduce((m, r) => Math.min(m, r.value), Infinity) + ' to ' +
      runs.reduce((m, r) => Math.max(m, r.value), -Infinity) +
      '. The table below lists them.');
  }

  // The chart's size and colours, kept up to date here rather than read
  // at each drawing, which would make the browser lay out the page then.
  let chartSize = {width: 0, height: 0};
  let colours = {};
  function readColours() {
    const style = getComputedStyle(document.documentElement);
    const colour = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    colours = {ink: colour('--ink', '#000'), muted: colour('--muted', '#666'),
               accent: colour('--accent', '#1f5f99')};
  }
  function redrawChart() {
    chartDrawnAt = -1;
    scheduleDraw();
  }
  new ResizeObserver(function (entries) {
    const box = entries[entries.length - 1].contentRect;
    chartSize = {width: box.width, height: box.height};
    redrawChart();
  }).observe(chart);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function () {
    readColours();
    redrawChart();
  });
  readColours();

  // ---- A session: one run of the program ----

  // A running program with its own input. Lines sent wait their turn, as
  // typed-ahead lines do at a terminal; each read takes at most one line,
  // as a terminal gives it.
  function Session() {
    const queue = [];  // Uint8Arrays of bytes not yet read
    let ended = false;  // End input pressed
    let finished = false;  // the program has ended
    let abandoned = false;  // a newer session has taken the page
    let waiting = null;  // a read waiting for input: {room, deliver}
    let sliceStart = performance.now();
    const decoder = new TextDecoder();
    const errorDecoder = new TextDecoder();

    // Gives the next read its bytes: at most room of the first line, or
    // none once the input has ended.
    function take(room) {
      if (!queue.length) return new Uint8Array(0);
      const line = queue[0];
      if (line.length <= room) {
        queue.shift();
        return line;
      }
      queue[0] = line.subarray(room);
      return line.subarray(0, room);
    }

    // Runs deliver later, from a fresh task, so that the page stays
    // responsive while the program works through a long paste.
    const channel = new MessageChannel();
    let answering = false;
    channel.port1.onmessage = function () {
      answering = false;
      const read = waiting;
      if (!read || abandoned || (!queue.length && !ended)) return;
      waiting = null;
      sliceStart = performance.now();
      read.deliver(take(read.room));
    };

    // Answers a waiting read once there is input for it, or an end.
    function answer() {
      if (answering || !waiting || (!queue.length && !ended)) return;
      answering = true;
      channel.port2.postMessage(null);
    }

    const program = {
      onRead: function (room, deliver) {
        if (abandoned) return;  // never resumes
        if ((queue.length || ended) &&
            performance.now() - sliceStart < SLICE_MS) {
          deliver(take(room));
          return;
        }
        waiting = {room: room, deliver: deliver};
        if (queue.length || ended) {
          answer();
        } else {
          // Waiting for the user: what it wrote is drawn at once.
          flushOutput();
          log.setAttribute('aria-busy', 'false');
        }
      },
      onWrite: function (fd, bytes) {
        if (abandoned) return;
        pendingOutput += (fd === 2 ? errorDecoder : decoder).decode(bytes, {stream: true});
        scheduleDraw();
      },
      onRun: function (row) {
        if (!abandoned) addRun(row);
      },
      quit: function (code, toThrow) {
        exitStatus = code;
        throw toThrow;
      },
    };
    let exitStatus = null;

    function finish(code) {
      if (abandoned || finished) return;
      finished = true;
      flushOutput();
      drawNotebook();
      log.setAttribute('aria-busy', 'false');
      status.textContent = 'The program has ended: exit status ' + code + '.';
      setInputEnabled(false);
      startButton.focus();
    }

    function fail(error) {
      if (abandoned || finished) return;
      finished = true;
      flushOutput();
      status.textContent = 'The simulator stopped unexpectedly: ' + error;
      setInputEnabled(false);
      throw error;
    }

    createDoeSim(program).then(function (instance) {
      if (abandoned) return;
      sliceStart = performance.now();
      return Promise.resolve()
        .then(() => instance.ccall('main', 'number', [], [], {async: true}))
        .then(finish, function (error) {
          if (exitStatus !== null) finish(exitStatus);
          else fail(error);
        });
    }).catch(fail);

    // Sends lines (each with its line end, but for a last one cut short by
    // End input).
    this.send = function (lines) {
      if (finished || ended) return;
      echo(lines);
      for (const line of lines) queue.push(encoder.encode(line));
      log.setAttribute('aria-busy', 'true');
      answer();
    };
    this.end = function () {
      if (finished || ended) return;
      ended = true;
      setInputEnabled(false);
      answer();
    };
    this.accepting = () => !finished && !ended;
    this.busy = () => !finished && (queue.length > 0 || waiting === null);
    this.abandon = function () {
      abandoned = true;
      waiting = null;
    };
  }

  function setInputEnabled(enabled) {
    field.disabled = !enabled;
    sendButton.disabled = !enabled;
    endButton.disabled = !enabled;
  }

  // Starts a new session, seeded afresh from the clock, with an empty
  // transcript and notebook.
  function start() {
    if (session) session.abandon();
    pendingOutput = '';
    log.replaceChildren();
    chunk = null;
    chunkLines = 0;
    atLineStart = true;
    runs = [];
    tabled = 0;
    group = null;
    chartDrawnAt = -1;
    for (const body of runsTable.querySelectorAll('tbody')) body.remove();
    recall = history.length;
    draft = '';
    field.value = '';
    status.textContent = 'The program is running.';
    setInputEnabled(true);
    session = new Session();
    scheduleDraw();
  }

  start();
  field.focus();
})();
