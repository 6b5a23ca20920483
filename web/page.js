// The page: wires the session (session.js) to the transcript
// (transcript.js), the reply bar (replies.js), the lab notebook
// (notebook.js, chart.js), the clock second (seconds.js), the sessions kept
// in the browser (saved.js), design files (designs.js) and the check of
// results files (checks.js), and keeps the status line and the buttons
// that act on the whole session.
//
// Owns: the session in progress, the status line, Start again, the
//   downloads, and the copy of the program that reads files; the one frame
//   in which every view is drawn.
// Given: the document.
// Tells: the user, through the status line.
//
// Each view keeps its own data and draws, in the frame, only what is near
// sight, so that a frame costs the same however long the session.
// Features that act on a whole session go beside start(), as design files
// and kept sessions do: they type into the session through send() as a
// person would, and hear of it through the session's events below.

(function () {
  const $ = (id) => document.getElementById(id);
  const status = $('status');
  const startButton = $('start-again');

  let session = null;

  // ---- One frame for every view ----

  let frameDue = false;
  function requestFrame() {
    if (frameDue) return;
    frameDue = true;
    requestAnimationFrame(frame);
  }
  function frame() {
    frameDue = false;
    const pouring = Boolean(session && session.busy());
    transcript.render();
    notebook.render();
    chart.render(pouring);
  }

  const levels = new Levels(document.querySelector('table.levels'));
  const transcript = new Transcript($('log'), requestFrame);
  const notebook = new Notebook({table: $('runs'), box: document.querySelector('.runs'),
                                 levels, requestFrame});
  const chart = new Chart($('chart'), $('chart-columns'), levels, requestFrame);
  const seconds = new Seconds({shown: $('clock-second'), note: $('pinned')});
  const saved = new SavedSessions({
    list: $('saved-list'),
    note: $('saved-note'),
    forgetAll: $('forget-all'),
    keepButton: $('keep-session'),
    storage: () => window.localStorage,
    onResume: (kept) => start(kept),
  });

  // Lines typed, pasted or sent for the user, and the end of the input:
  // what the session is given, and what is kept of it.
  function send(text) {
    if (!session || !session.accepting()) return;
    saved.sent(text);
    session.send(text);
  }
  function endInput(rest) {
    if (!session || !session.accepting()) return;
    if (rest) send(rest);
    saved.ended();
    session.end();
    replies.setEnabled(false);
  }

  const replies = new ReplyBar({
    field: $('reply'),
    form: $('reply-form'),
    endButton: $('end-input'),
    accepting: () => Boolean(session && session.accepting()),
    onLines: send,
    onEnd: endInput,
  });

  // ---- Failures ----

  // Whatever goes wrong in the page or in the program, and is not handled
  // where it happens, is told in the status line; the browser has put it
  // on the console.
  function failed(error) {
    status.textContent = 'Something went wrong in the page: ' +
      ((error && error.message) || String(error)).replace(/\.$/, '') +
      '. Download the CSV to keep the runs so far, and reload the page if it stops answering.';
  }
  addEventListener('error', (event) => failed(event.error || event.message));
  addEventListener('unhandledrejection', (event) => failed(event.reason));

  // ---- Files read by the program's own readers ----

  // A copy of the program that only reads files (designs, results): its
  // dialogue never runs. It holds one file at a time, in fileBytes, so
  // files wait their turn, each read whole before the next is given. A
  // copy that failed to start, or failed while reading, is not kept: the
  // next file starts a fresh one.
  let readerCopy = null;
  let lastTurn = Promise.resolve();
  function withFile(bytes, read) {
    const turn = lastTurn.then(async function () {
      if (!readerCopy) readerCopy = createDoeSim({onLevels: function () {}, onRun: function () {}});
      let copy;
      try {
        copy = await readerCopy;
        copy.fileBytes = bytes;
        copy.fileAt = 0;
        return read(copy);
      } catch (error) {
        readerCopy = null;
        throw error;
      } finally {
        if (copy) copy.fileBytes = null;
      }
    });
    lastTurn = turn.catch(() => {});
    return turn;
  }

  function readDesign(bytes) {
    return withFile(bytes, function (copy) {
      const rows = [];
      const problems = [];
      copy.onDesignRow = (position) => rows.push(position);
      copy.onDesignProblem = (line, message) => problems.push({line, message});
      const told = copy.ccall('ReadDesignForPage', 'number', [], []);
      return told >= 0 ? {rows, coded: told === 1} : {problems, more: -1 - told};
    });
  }

  // Checks a results file as doe-sim-check does, against the second in
  // its name.
  function checkResults(name, bytes) {
    return withFile(bytes, function (copy) {
      const told = copy.ccall('CheckResultsForPage', 'string', ['string'], [name]);
      return {genuine: told.startsWith('0'), line: told.slice(2)};
    });
  }

  const check = new ResultsCheck({fileInput: $('check-file'), list: $('check-results'),
                                  check: checkResults});

  const designs = new Designs({
    fileInput: $('design-file'),
    replicatesInput: $('replicates'),
    status: $('design-status'),
    levels,
    read: readDesign,
    asked: function () {
      if (!session) return null;
      if (session.finished()) return 'ended';
      return session.waitingForUser() ? transcript.asking() : null;
    },
    send,
  });

  new FileDrops({
    zones: [{element: document.querySelector('.design'), take: designs.take},
            {element: document.querySelector('.check'), take: check.take}],
    note: $('drop-note'),
  });

  // ---- Downloads ----

  function download(name, type, parts) {
    const url = URL.createObjectURL(new Blob(parts, {type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
  // Named after the session's second, so that the runs can be checked
  // (doe-sim-check) and the session replayed.
  $('download').addEventListener('click', function () {
    download(`doe-sim-${second}.csv`, 'text/csv', notebook.csvParts());
  });
  $('download-transcript').addEventListener('click', function () {
    download(`doe-sim-${second}-transcript.txt`, 'text/plain', transcript.parts());
  });

  // ---- The session ----

  function ended(text) {
    transcript.setBusy(false);
    frame();
    status.textContent = text;
    replies.setEnabled(false);
    startButton.focus();
  }

  // The second of the session in progress.
  let second = 0;

  // Starts a new session with an empty transcript and notebook, seeded
  // afresh from the clock (or the second the link pins); or replays a kept
  // one: {second, input, ended}, which then goes on as it was.
  function start(kept) {
    if (session) session.abandon();
    second = kept ? kept.second : seconds.next();
    seconds.show(second);
    if (!kept) saved.begin(second);
    transcript.clear();
    notebook.clear();
    chart.clear();
    replies.clear();
    status.textContent = 'The program is running.';
    replies.setEnabled(true);
    session = new Session(second, {
      onLevels: (text) => levels.set(text),
      onOutput: (text) => transcript.addOutput(text),
      onTaken: (line) => transcript.addReply(line),
      onRun: function (experiment, replicate, position, performance) {
        notebook.add(experiment, replicate, position, performance);
        chart.add(position, Number(performance));
        saved.runs(notebook.size());
      },
      onWaiting: function (waiting) {
        // What the program wrote before it waits is drawn at once, and
        // announced.
        transcript.setBusy(!waiting);
        if (waiting) {
          frame();
          designs.poll();
        }
      },
      onExit: function (code, unread) {
        saved.finished(notebook.size());
        designs.poll();
        ended('The program has ended: exit status ' + code + '.' +
              (unread === 1 ? ' It did not read the last line sent.' :
               unread > 1 ? ' It did not read the last ' + unread + ' lines sent.' : ''));
      },
      onFail: function (error) {
        ended('The simulator stopped unexpectedly: ' + ((error && error.message) || error));
        console.error(error);
      },
    });
    transcript.setBusy(true);
    if (kept) {
      session.send(kept.input);
      if (kept.ended) {
        session.end();
        replies.setEnabled(false);
      }
    }
  }

  startButton.addEventListener('click', function () {
    start(null);
    replies.focus();
  });

  start(null);
  replies.focus();
})();
