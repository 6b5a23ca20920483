// The page: wires the session (session.js) to the transcript
// (transcript.js, transcript-view.js), the reply bar (replies.js), the lab
// notebook (notebook.js, notebook-view.js, chart.js), the analysis
// (analysis.js) and Confirm (confirm.js), the clock second (seconds.js), the sessions kept in the
// browser (saved.js, saved-view.js), design files (designs.js,
// designs-view.js), the check of results files (checks.js), dropped files
// (drops.js), the copy of the program that reads files (reader.js),
// the cues of the boxes that scroll sideways (sideways.js) and what a
// screen reader hears (announce.js), and keeps the status line and
// the buttons that act on the whole session. The contract with
// the compiled program is program.js's.
//
// Owns: the session in progress, the status line, Start again, the
//   downloads and what is said of those with nothing in them; the one
//   frame in which every view is drawn; the height of the log and the
//   page's scrolling, which keep the question being asked and the reply
//   field in view together (with the hint that sessions can be resumed,
//   when there is one), and the room the masthead takes at the top of
//   whatever is scrolled to; going to the Analysis.
// Given: the document.
// Tells: the user, through the status line; once the program has ended,
//   its exit status as the status line's data-exit-status.
//
// The views of the session are listed in one place (views): each is
// emptied for a new session, told of each run, and drawn in the frame,
// only what is near sight, so that a frame costs the same however long
// the session. A new view is one more in the list.
// Features that act on a whole session go beside start(), as design files,
// Confirm and kept sessions do: they type into the session through send()
// as a person would, and hear of it through the session's events below.

import builtInDesigns from 'built-in-designs';
import {AnalysisView} from './analysis.js';
import {Announcer} from './announce.js';
import {Chart} from './chart.js';
import {ResultsCheck} from './checks.js';
import {ConfirmView} from './confirm.js';
import {Designs} from './designs-view.js';
import {FileDrops} from './drops.js';
import {moveFocus} from './focus.js';
import {Levels} from './levels.js';
import {NotebookRuns} from './notebook.js';
import {NotebookView} from './notebook-view.js';
import {analyzeRuns, checkResultsFile, offeredKinds, readDesignFile, resultsCsv,
        shuffledRuns, started} from './reader.js';
import {ReplyBar} from './replies.js';
import {KeptSessions} from './saved.js';
import {SavedSessionsView} from './saved-view.js';
import {fileNamePart, Seconds, utc} from './seconds.js';
import {Session} from './session.js';
import {showSidewaysCues} from './sideways.js';
import {TranscriptLines} from './transcript.js';
import {TranscriptView} from './transcript-view.js';

/** @typedef {import('./notebook.js').Run} Run */
/** @typedef {import('./saved.js').Replay} Replay */

/**
 * A view of the session: emptied for a new session (clear), told of each
 * run (addRun), and drawn in the page's frame (draw), told whether runs
 * are pouring in.
 * @typedef {object} PageView
 * @property {() => void} clear
 * @property {(run: Run) => void} addRun
 * @property {(pouring: boolean) => void} draw
 */

/**
 * The element with id, which the page has, of class type (such as
 * HTMLInputElement).
 * @template {Element} T
 * @param {string} id
 * @param {{new (): T, prototype: T}} type
 * @returns {T}
 */
function $(id, type) {
  const element = document.getElementById(id);
  if (!(element instanceof type)) throw new Error(`the page has no ${type.name} #${id}`);
  return element;
}

/**
 * The first element that selector finds, which the page has, of class
 * type.
 * @template {Element} T
 * @param {string} selector
 * @param {{new (): T, prototype: T}} type
 * @returns {T}
 */
function first(selector, type) {
  const element = document.querySelector(selector);
  if (!(element instanceof type)) throw new Error(`the page has no ${type.name} ${selector}`);
  return element;
}

{
  const status = $('status', HTMLElement);
  const startButton = $('start-again', HTMLButtonElement);

  /** @type {Session | null} */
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
    for (const view of views) view.draw(pouring);
    designs.draw();
  }

  const levels = new Levels(first('table.levels', HTMLTableElement));
  const lines = new TranscriptLines(requestFrame);
  const runs = new NotebookRuns(levels);
  const log = $('log', HTMLElement);
  const transcript = new TranscriptView(log, lines, requestFrame);
  const announcer = new Announcer($('announcements', HTMLElement), lines);
  const analysis = new AnalysisView({
    kind: $('sn-kind', HTMLSelectElement),
    target: $('target', HTMLInputElement), targetNote: $('target-note', HTMLElement),
    runs: $('analysis-runs', HTMLElement),
    table: $('effects', HTMLTableElement), plots: $('effects-plots', HTMLElement),
    rule: $('anova-rule', HTMLElement),
    meanAnova: {table: $('anova-mean', HTMLTableElement), notes: $('anova-mean-notes', HTMLElement)},
    snAnova: {table: $('anova-sn', HTMLTableElement), notes: $('anova-sn-notes', HTMLElement)},
    reading: $('analysis-reading', HTMLElement),
    prediction: $('analysis-prediction', HTMLElement),
    confirmations: $('analysis-confirmations', HTMLElement),
  }, {
    kinds: offeredKinds,
    analyze: (kind, separator, target) => analyzeRuns(runs, kind, separator, target),
  }, requestFrame, (target) => kept.targeted(target));
  // The views of the session, drawn in this order.
  /** @type {PageView[]} */
  const views = [
    transcript,
    new NotebookView({table: $('runs', HTMLTableElement), box: first('.runs', HTMLElement),
                      runs, requestFrame}),
    new Chart($('chart', HTMLCanvasElement), $('chart-columns', HTMLElement), levels,
              requestFrame),
    analysis,
    // After the analysis, whose answer it reads.
    new ConfirmView({
      button: $('confirm', HTMLButtonElement),
      status: $('confirm-status', HTMLElement),
      why: $('confirm-why', HTMLElement),
      latest: analysis.latest,
      asked: () => (session ? session.asking() : null),
      // Typed where the Analysis is: the page stays there for the verdict.
      send: (text) => send(text, false),
      levels,
      markConfirmation: function (experiment) {
        runs.markConfirmation(experiment);
        kept.confirmed(runs.confirmations());
      },
      requestFrame,
    }),
  ];
  const seconds = new Seconds({shown: $('clock-second', HTMLElement),
                               note: $('pinned', HTMLElement)});
  const kept = new KeptSessions(() => window.indexedDB, () => window.localStorage);
  const saved = new SavedSessionsView({
    list: $('saved-list', HTMLUListElement),
    note: $('saved-note', HTMLElement),
    forgetAll: $('forget-all', HTMLButtonElement),
    keepButton: $('keep-session', HTMLButtonElement),
    sessions: kept,
    hint: $('resume-hint', HTMLElement),
    goButton: $('go-saved', HTMLButtonElement),
    heading: $('elsewhere-heading', HTMLElement),
    onResume: function (replay) {
      start(replay);
      focusReply();
    },
  });

  // Lines typed, pasted or sent for the user, and the end of the input:
  // what the session is given, and what is kept of it. The reply bar is
  // brought into view when the program next waits, unless not to reveal.
  /**
   * @param {string} text
   * @param {boolean} [reveal]
   */
  function send(text, reveal = true) {
    if (!session || !session.accepting()) return;
    if (reveal) revealDue = true;
    kept.sent(text);
    session.send(text);
  }
  /** @param {string} rest */
  function endInput(rest) {
    if (!session || !session.accepting()) return;
    if (rest) send(rest);
    kept.ended();
    session.end();
    replies.setEnabled(false);
    // The bar is disabled: the status line says when the session has
    // ended, and Start again then takes the focus.
    moveFocus(status);
  }

  const replies = new ReplyBar({
    field: $('reply', HTMLInputElement),
    form: $('reply-form', HTMLFormElement),
    endButton: $('end-input', HTMLButtonElement),
    endAsk: {group: $('end-confirm', HTMLElement), yes: $('end-confirm-yes', HTMLButtonElement),
             no: $('end-confirm-no', HTMLButtonElement)},
    keys: $('level-keys', HTMLElement),
    accepting: () => Boolean(session && session.accepting()),
    onLines: send,
    onEnd: endInput,
  });

  // ---- Failures ----

  // Whatever goes wrong in the page or in the program, and is not handled
  // where it happens, is told in the status line; the browser has put it
  // on the console.
  /** @param {unknown} error */
  function failed(error) {
    status.textContent = 'Something went wrong in the page: ' +
      (error instanceof Error ? error.message : String(error)).replace(/\.$/, '') +
      '. Download the CSV to keep the runs so far, and reload the page if it stops answering.';
  }
  addEventListener('error', (event) => failed(event.error || event.message));
  addEventListener('unhandledrejection', (event) => failed(event.reason));

  const check = new ResultsCheck({fileInput: $('check-file', HTMLInputElement),
                                  secondInput: $('check-second', HTMLInputElement),
                                  list: $('check-results', HTMLUListElement),
                                  check: checkResultsFile});

  const designs = new Designs({
    choice: $('design-choice', HTMLSelectElement),
    fileInput: $('design-file', HTMLInputElement),
    fileName: $('design-file-name', HTMLElement),
    replicatesInput: $('replicates', HTMLInputElement),
    randomInput: $('random-order', HTMLInputElement),
    runButton: $('run-design', HTMLButtonElement),
    cancelButton: $('cancel-design', HTMLButtonElement),
    summary: $('design-summary', HTMLElement),
    status: $('design-status', HTMLElement),
    goButton: $('go-analysis', HTMLButtonElement),
    builtIn: builtInDesigns.map(({name, label, text}) => ({value: name, label, text})),
    levels,
    read: readDesignFile,
    asked: () => (session ? session.asking() : null),
    // Typed where the design is: the page stays there for its status.
    send: (text) => send(text, false),
    requestFrame,
    // Seeded from the session's second and the runs it has made, so that
    // a session's first design gives doe-sim-batch --random-order's order
    // and a later one another.
    shuffle: (rows, count) => shuffledRuns(rows, count, second, runs.size()),
    orderReady: started,
    toAnalysis,
  });

  new FileDrops({
    zones: [{element: first('.design', HTMLElement), take: designs.take},
            {element: first('.check', HTMLElement), take: check.take}],
    note: $('drop-note', HTMLElement),
  });

  // ---- Downloads ----

  /**
   * @param {string} name
   * @param {string} type
   * @param {BlobPart[]} parts
   */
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
  // (doe-sim-check) and the session replayed, and after whose it is.
  const named = (/** @type {string} */ suffix) =>
    `doe-sim-${second}${fileNamePart(name) ? '-' + fileNamePart(name) : ''}${suffix}`;
  // The CSV's separator: a comma with decimal points, or a semicolon with
  // decimal commas, for spreadsheets set up for a decimal comma; at first
  // as the browser's language writes 1.5.
  const csvForm = $('csv-form', HTMLSelectElement);
  const language = navigator.languages && navigator.languages.length ?
    navigator.languages[0] : navigator.language;
  try {
    const decimal = new Intl.NumberFormat(language).formatToParts(1.5)
      .find((part) => part.type === 'decimal');
    csvForm.value = decimal && decimal.value === ',' ? ';' : ',';
  } catch {
    // A language the browser does not know: commas.
  }
  // A table with no runs in it is not saved: the note beside its button
  // says so, until there are runs.
  const downloadNote = $('download-note', HTMLElement);
  const effectsNote = $('effects-note', HTMLElement);
  const NO_RUNS = 'There are no runs in this session yet, so there is nothing to save: ' +
    'the file would hold only its header.';
  // The runs as doe-sim-batch writes them, by its own writer, in the copy
  // of the program that reads files: at once, or once it has started.
  function downloadRuns() {
    const parts = resultsCsv(runs, csvForm.value);
    if (parts) download(named('.csv'), 'text/csv', parts);
    else void started().then(() => { if (runs.size()) downloadRuns(); });
  }
  $('download', HTMLButtonElement).addEventListener('click', function () {
    if (!runs.size()) {
      downloadNote.textContent = NO_RUNS;
      return;
    }
    downloadRuns();
  });
  $('download-effects', HTMLButtonElement).addEventListener('click', function () {
    if (!runs.size()) {
      effectsNote.textContent = NO_RUNS;
      return;
    }
    const effects = analysis.effectsCsv(csvForm.value);
    if (effects !== null) download(named('-effects.csv'), 'text/csv', [effects]);
  });
  $('download-transcript', HTMLButtonElement).addEventListener('click', function () {
    download(named('-transcript.txt'), 'text/plain', lines.parts());
  });

  // ---- The question and the reply field in view ----

  const masthead = first('header.masthead', HTMLElement);
  const replyForm = $('reply-form', HTMLFormElement);
  const resumeHint = $('resume-hint', HTMLElement);
  // The log's least and greatest heights, in rem.
  const LOG_LEAST_REM = 6;
  const LOG_MOST_REM = 26;
  // Room kept below the reply bar, in pixels.
  const BELOW_PX = 8;

  // The top of what is kept in view with the question: the log, or the
  // hint just above it that sessions can be resumed.
  const keptTop = () => (resumeHint.hidden ? log : resumeHint).getBoundingClientRect().top;

  // Makes the log as tall as leaves the reply bar in view beneath it with
  // the masthead (and the hint, if shown) above, within its least and
  // greatest heights.
  function fitLog() {
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const logBox = log.getBoundingClientRect();
    const below = replyForm.getBoundingClientRect().bottom - logBox.bottom;
    const above = logBox.top - keptTop();
    const room = innerHeight - masthead.getBoundingClientRect().height - above - below - BELOW_PX;
    const height = Math.max(LOG_LEAST_REM * rem, Math.min(LOG_MOST_REM * rem, Math.floor(room)));
    if (Math.abs(height - logBox.height) >= 1) log.style.height = height + 'px';
  }

  // Scrolls the page as little as brings the reply bar, and the end of the
  // log above it, into view: the top of the page if it fits.
  function reveal() {
    transcript.follow();
    fitLog();
    const bottom = replyForm.getBoundingClientRect().bottom + BELOW_PX;
    const top = keptTop() - masthead.getBoundingClientRect().height;
    if (bottom > innerHeight) {
      scrollBy(0, Math.min(bottom - innerHeight, Math.max(0, top)));
    } else if (top < 0) {
      scrollBy(0, top);
    }
  }

  // Whether the reply bar is in view: a window resized then keeps it so.
  let replyInView = true;
  new IntersectionObserver(function (entries) {
    replyInView = entries[entries.length - 1].isIntersecting;
  }).observe(replyForm);
  let resizeDue = false;
  addEventListener('resize', function () {
    if (resizeDue) return;
    resizeDue = true;
    requestAnimationFrame(function () {
      resizeDue = false;
      if (replyInView) reveal();
      else fitLog();
    });
  });
  // The masthead grows with a name, or with the window narrower: what is
  // scrolled or focused into view is kept below it.
  new ResizeObserver(function () {
    document.documentElement.style.scrollPaddingTop =
      `${Math.ceil(masthead.getBoundingClientRect().height) + BELOW_PX}px`;
    fitLog();
  }).observe(masthead);

  // The hint that sessions can be resumed comes and goes with the list of
  // them, which may be read after the page has started: the log is fitted
  // to it again, and kept in view with it.
  new ResizeObserver(function () {
    if (replyInView) reveal();
    else fitLog();
  }).observe(resumeHint);

  // Goes to the Analysis: its heading at the top, under the masthead, and
  // focused, from where Tab goes on through it.
  const analysisHeading = $('analysis-heading', HTMLElement);
  function toAnalysis() {
    analysisHeading.tabIndex = -1;
    analysisHeading.focus({preventScroll: true});
    analysisHeading.scrollIntoView({block: 'start'});
  }

  // Brought into view when the program next waits for the user: after a
  // reply, a design, a paste or a Resume.
  let revealDue = true;

  // ---- The session ----

  // The replies the program asks for, offered as buttons.
  const FACTORS = ['A', 'B', 'C', 'D'];
  /** @param {import('./program.js').Asked | 'ended' | null} asking */
  function offerReplies(asking) {
    const factor = FACTORS.indexOf(String(asking));
    if (factor >= 0) {
      replies.offer(`Levels of factor ${FACTORS[factor]}`,
                    levels.of(factor).map((level) => ({reply: level, text: level})));
    } else if (asking === 'repeat' || asking === 'another') {
      replies.offer('Answers', [{reply: '0', text: '0 no'}, {reply: '1', text: '1 yes'}]);
    } else {
      replies.offer('', []);
    }
  }

  /** @param {string} text */
  function ended(text) {
    transcript.setBusy(false);
    frame();
    announcer.tell(runs.size(), 'ended');
    status.textContent = text;
    replies.setEnabled(false);
    startButton.focus();
  }

  // The second of the session in progress, and whose it is ('' for
  // nobody's).
  let second = 0;
  let name = '';

  /**
   * Starts a new session with an empty transcript and notebook, seeded
   * afresh from the clock (or the second the link pins); or replays a
   * kept one, which then goes on as it was.
   * @param {Replay | null} replay
   */
  function start(replay) {
    if (session) session.abandon();
    designs.newSession(replay ? 'a kept session was resumed' : 'Start again began a new session');
    second = replay ? replay.second : seconds.next();
    name = replay ? replay.name : seconds.name();
    seconds.show(second, name);
    // Files without a second are checked at the link's, or else this one.
    const linked = seconds.linked();
    check.suggest(linked === null ? second : linked);
    if (!replay) saved.begin(second, name);
    // The target stays for a new session, and is kept with it; a session
    // resumed brings its own.
    if (replay) analysis.setTarget(replay.target);
    kept.targeted(analysis.target());
    lines.clear();
    runs.clear();
    // Set apart before their runs come again.
    if (replay) for (const number of replay.confirmations) runs.markConfirmation(number);
    for (const view of views) view.clear();
    replies.clear();
    announcer.clear();
    downloadNote.textContent = '';
    effectsNote.textContent = '';
    delete status.dataset.exitStatus;
    status.textContent = replay ?
      `Resumed the session of ${utc(second)}${name ? ' · ' + name : ''}: its replies are ` +
      'given to the program again.' :
      'The session is running.';
    replies.setEnabled(true);
    replies.offer('', []);
    revealDue = true;
    const running = new Session(second, {
      onLevels: (given) => levels.set(given),
      onOutput: (text) => lines.addOutput(text),
      onTaken: (line) => lines.addReply(line),
      onRun: function (experiment, replicate, position, performance) {
        const run = {experiment, replicate, position, performance};
        runs.add(run);
        for (const view of views) view.addRun(run);
        designs.addRun();
        if (runs.size() === 1) {
          // There is something to save now.
          downloadNote.textContent = '';
          effectsNote.textContent = '';
        }
        kept.runs(runs.size());
      },
      onWaiting: function (waiting) {
        // What the program wrote before it waits is drawn at once, and
        // announced.
        transcript.setBusy(!waiting);
        if (waiting) {
          frame();
          const asking = running.asking();
          announcer.tell(runs.size(), asking);
          offerReplies(asking);
          // Before a design waiting starts, so that what it comes to is
          // not scrolled away from once it is done.
          if (revealDue && running.waitingForUser()) {
            revealDue = false;
            reveal();
          }
          designs.poll();
        }
      },
      onExit: function (code, unread) {
        kept.finished(runs.size());
        designs.poll();
        // Why, in a person's words.
        const why = code === 0 ? ': you answered 0 to performing another experiment' :
          running.inputEnded() ? ': it stopped because the replies ran out' : '';
        status.dataset.exitStatus = String(code);
        ended(`The session has ended${why}.` +
              (unread === 1 ? ' It did not read the last line sent.' :
               unread > 1 ? ' It did not read the last ' + unread + ' lines sent.' : ''));
      },
      onFail: function (error) {
        ended('The simulator stopped unexpectedly: ' +
              (error instanceof Error ? error.message : String(error)));
        console.error(error);
      },
    });
    session = running;
    transcript.setBusy(true);
    if (replay) {
      running.send(replay.input);
      if (replay.ended) {
        running.end();
        replies.setEnabled(false);
      }
    }
  }

  // The focus for a session begun or resumed: the reply field, or, for a
  // resumed session whose input had ended, the status line, until Start
  // again takes it at the end.
  function focusReply() {
    if (session && session.accepting()) replies.focus();
    else moveFocus(status);
  }

  startButton.addEventListener('click', function () {
    start(null);
    focusReply();
  });

  showSidewaysCues(document.querySelectorAll('.runs, .table-box'));
  // A reload starts afresh, at the top with the question in view: where
  // the page before it was scrolled to means nothing now, and the
  // browser's putting it back would come after (and undo) the page's own
  // placing.
  history.scrollRestoration = 'manual';
  fitLog();
  start(null);
  focusReply();
  // The design chosen at first is read once the session is under way.
  setTimeout(designs.prepare, 0);
}
