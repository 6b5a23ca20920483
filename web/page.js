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
  const chart = new Chart($('chart'), levels, requestFrame);
  const seconds = new Seconds({shown: $('clock-second'), note: $('pinned')});
  const saved = new SavedSessions({
    list: $('saved-list'),
    note: $('saved-note'),
    forgetAll: $('forget-all'),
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

  // ---- Files read by the program's own readers ----

  // A copy of the program that only reads files (designs, results): its
  // dialogue never runs. The file's bytes go to it through fileBytes.
  let readerCopy = null;
  async function reader(bytes) {
    if (!readerCopy) {
      readerCopy = createDoeSim({onLevels: function () {}, onRun: function () {}});
    }
    const copy = await readerCopy;
    copy.fileBytes = bytes;
    copy.fileAt = 0;
    return copy;
  }

  async function readDesign(bytes) {
    const copy = await reader(bytes);
    const told = copy.ccall('ReadDesignForPage', 'string', [], []).split('\n');
    copy.fileBytes = null;
    told.pop();
    const [kind, coding] = told.shift().split(' ');
    if (kind === 'rows') return {rows: told.map(Number), coded: coding === 'codes'};
    const more = told.length && told[told.length - 1].startsWith('more\t') ?
      Number(told.pop().slice(5)) : 0;
    return {
      problems: told.map(function (problem) {
        const tab = problem.indexOf('\t');
        return {line: Number(problem.slice(0, tab)), message: problem.slice(tab + 1)};
      }),
      more,
    };
  }

  // Checks a results file as doe-sim-check does, against the second in
  // its name.
  async function checkResults(name, bytes) {
    const copy = await reader(bytes);
    const told = copy.ccall('CheckResultsForPage', 'string', ['string'], [name]);
    copy.fileBytes = null;
    return {genuine: told.startsWith('0'), line: told.slice(2)};
  }

  new ResultsCheck({fileInput: $('check-file'), list: $('check-results'), check: checkResults});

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
        ended('The simulator stopped unexpectedly: ' + error);
        throw error;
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
