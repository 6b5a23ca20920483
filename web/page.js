// The page: wires the session (session.js) to the transcript
// (transcript.js, transcript-view.js), the reply bar (replies.js), the lab
// notebook (notebook.js, chart.js), the clock second (seconds.js), the
// sessions kept in the browser (saved.js), design files (designs.js), the
// check of results files (checks.js), dropped files (drops.js) and the
// copy of the program that reads files (reader.js), and keeps the status
// line and the buttons that act on the whole session. The contract with
// the compiled program is program.js's.
//
// Owns: the session in progress, the status line, Start again, the
//   downloads; the one frame in which every view is drawn.
// Given: the document.
// Tells: the user, through the status line.
//
// Each view keeps its own data and draws, in the frame, only what is near
// sight, so that a frame costs the same however long the session.
// Features that act on a whole session go beside start(), as design files
// and kept sessions do: they type into the session through send() as a
// person would, and hear of it through the session's events below.

import {AnalysisView} from './analysis.js';
import {Chart} from './chart.js';
import {ResultsCheck} from './checks.js';
import {Designs} from './designs.js';
import fullFactorial from '../examples/full-factorial.csv';
import l9 from '../examples/l9.csv';
import {FileDrops} from './drops.js';
import {Levels} from './levels.js';
import {Notebook} from './notebook.js';
import {analyzeRuns, checkResultsFile, readDesignFile} from './reader.js';
import {ReplyBar} from './replies.js';
import {SavedSessions} from './saved.js';
import {fileNamePart, Seconds} from './seconds.js';
import {Session} from './session.js';
import {TranscriptLines} from './transcript.js';
import {TranscriptView} from './transcript-view.js';

/**
 * The element with id, which the page has.
 * @param {string} id
 * @returns {any}
 */
function $(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`the page has no #${id}`);
  return element;
}

/**
 * The first element that selector finds, which the page has.
 * @param {string} selector
 * @returns {any}
 */
function first(selector) {
  const element = document.querySelector(selector);
  if (!element) throw new Error(`the page has no ${selector}`);
  return element;
}

{
  const status = $('status');
  const startButton = $('start-again');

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
    transcript.render();
    notebook.render();
    chart.render(pouring);
    analysis.render(pouring);
  }

  const levels = new Levels(first('table.levels'));
  const lines = new TranscriptLines(requestFrame);
  const transcript = new TranscriptView($('log'), lines, requestFrame);
  const notebook = new Notebook({table: $('runs'), box: first('.runs'),
                                 levels, requestFrame});
  const chart = new Chart($('chart'), $('chart-columns'), levels, requestFrame);
  const analysis = new AnalysisView({
    kind: $('sn-kind'), runs: $('analysis-runs'), table: $('effects'),
    plots: $('effects-plots'), reading: $('analysis-reading'),
  }, (kind, separator) => analyzeRuns(notebook, kind, separator), requestFrame);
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
  /** @param {unknown} error */
  function failed(error) {
    status.textContent = 'Something went wrong in the page: ' +
      (error instanceof Error ? error.message : String(error)).replace(/\.$/, '') +
      '. Download the CSV to keep the runs so far, and reload the page if it stops answering.';
  }
  addEventListener('error', (event) => failed(event.error || event.message));
  addEventListener('unhandledrejection', (event) => failed(event.reason));

  const check = new ResultsCheck({fileInput: $('check-file'), list: $('check-results'),
                                  check: checkResultsFile});

  const designs = new Designs({
    choice: $('design-choice'),
    fileInput: $('design-file'),
    replicatesInput: $('replicates'),
    runButton: $('run-design'),
    summary: $('design-summary'),
    status: $('design-status'),
    builtIn: [{value: 'l9', label: 'L9 orthogonal array', text: l9},
              {value: 'full', label: 'Full factorial', text: fullFactorial}],
    levels,
    read: readDesignFile,
    asked: () => (session ? session.asking() : null),
    send,
  });

  new FileDrops({
    zones: [{element: first('.design'), take: designs.take},
            {element: first('.check'), take: check.take}],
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
  // (doe-sim-check) and the session replayed, and after whose it is.
  const named = (suffix) =>
    `doe-sim-${second}${fileNamePart(name) ? '-' + fileNamePart(name) : ''}${suffix}`;
  // The CSV's separator: a comma with decimal points, or a semicolon with
  // decimal commas, for spreadsheets set up for a decimal comma; at first
  // as the browser's language writes 1.5.
  const csvForm = $('csv-form');
  const language = navigator.languages && navigator.languages.length ?
    navigator.languages[0] : navigator.language;
  try {
    const decimal = new Intl.NumberFormat(language).formatToParts(1.5)
      .find((part) => part.type === 'decimal');
    csvForm.value = decimal && decimal.value === ',' ? ';' : ',';
  } catch {
    // A language the browser does not know: commas.
  }
  $('download').addEventListener('click', function () {
    download(named('.csv'), 'text/csv', notebook.csvParts(csvForm.value));
  });
  $('download-effects').addEventListener('click', function () {
    const effects = analysis.effectsCsv(csvForm.value);
    if (effects !== null) download(named('-effects.csv'), 'text/csv', [effects]);
  });
  $('download-transcript').addEventListener('click', function () {
    download(named('-transcript.txt'), 'text/plain', lines.parts());
  });

  // ---- The session ----

  function ended(text) {
    transcript.setBusy(false);
    frame();
    status.textContent = text;
    replies.setEnabled(false);
    startButton.focus();
  }

  // The second of the session in progress, and whose it is ('' for
  // nobody's).
  let second = 0;
  let name = '';

  // Starts a new session with an empty transcript and notebook, seeded
  // afresh from the clock (or the second the link pins); or replays a kept
  // one: {second, input, ended}, which then goes on as it was.
  function start(kept) {
    if (session) session.abandon();
    second = kept ? kept.second : seconds.next();
    name = kept ? kept.name : seconds.name();
    seconds.show(second, name);
    if (!kept) saved.begin(second, name);
    lines.clear();
    transcript.clear();
    notebook.clear();
    chart.clear();
    analysis.changed();
    replies.clear();
    status.textContent = 'The session is running.';
    replies.setEnabled(true);
    const running = new Session(second, {
      onLevels: (told) => levels.set(told),
      onOutput: (text) => lines.addOutput(text),
      onTaken: (line) => lines.addReply(line),
      onRun: function (experiment, replicate, position, performance) {
        notebook.add(experiment, replicate, position, performance);
        chart.add(position, Number(performance));
        analysis.changed();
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
        // Why first, in a person's words; the exit status for those who
        // want it.
        const why = code === 0 ? ': you answered 0 to performing another experiment' :
          running.inputEnded() ? ': it stopped because the replies ran out' : '';
        ended(`The session has ended${why} (exit status ${code}).` +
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
    if (kept) {
      running.send(kept.input);
      if (kept.ended) {
        running.end();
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
  // The design chosen at first is read once the session is under way.
  setTimeout(designs.prepare, 0);
}
