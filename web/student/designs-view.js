// The Run a design controls: the design chosen (a built-in one or a
// design file of the student's own), read by the program's own reader,
// and run when Run is pressed and the program is where a design can
// start. The rules are designs.js's.
//
// Owns: the Run a design group: the Design choice, the Design file
//   control and the name of the file chosen beside it, the Replicates
//   field, the Random order checkbox, the Run and Cancel buttons and what
//   Run will run; the design status line, and the button beside it that
//   goes to the Analysis once a design is done; a design waiting for its
//   turn, and the one running.
// Given: the built-in designs ({value, label, text}: the option's value
//   and label, and the design as CSV text); read(bytes), the program's
//   own reader of designs (see program.js's DesignAnswer); levels, for the
//   replies; what the program waits for the user to answer (asked(): see
//   Session's asking; 'A' for the level of factor A, 'another' for whether
//   to perform another experiment, 'ended' once it has ended, null while
//   it is at work); send(text), which types lines into the session; each
//   run of the session (addRun), a new session (newSession) and the end
//   of the session (poll); a function to ask for a frame, in which draw()
//   is to be called; for random order, shuffle(rows, replicates), the
//   program's order of a design's runs started where the session is now
//   (see reader.js's shuffledRuns: null until the program's reader has
//   started), and orderReady(), a promise that it has; toAnalysis(), which
//   goes to the Analysis.
// Tells: the user, through its status line and what Run will run; the
//   session, through send.
// Offers: take(files), for files dropped on the group: a design file,
//   which fills the choice as if chosen; poll(), when the program may be
//   where a design can start; prepare(), which reads the design chosen at
//   first.
//
// Choosing a design, or a file, only reads it: nothing runs until Run. A
// design Run cannot start at once waits, said so, with Cancel beside it;
// whatever would make it run other than as shown cancels it, and says so:
// a new session, another design or file chosen, Replicates or Random order
// changed. The status line says what is so now: waiting, running (so many
// runs of so many), done, stopped or cancelled.
//
// The focus follows a design run from its controls: Run pressed, it goes
// to Cancel while the design waits, to the status line while it runs (Run
// is disabled then), and to Go to the Analysis once it is done, the status
// in view above it. A design started by a reply typed leaves the focus in
// the reply field.

import {focusIsOn, moveFocus} from './focus.js';
import {canStart, cancelledText, designRead, designReplies, doneText, replicatesOf, runningText,
        runsOf, stoppedText, summaryOf, waitingText} from './designs.js';

/** @typedef {import('./program.js').DesignAnswer} DesignAnswer */
/** @typedef {import('./program.js').Asked} Asked */
/** @typedef {import('./designs.js').ReadyDesign} ReadyDesign */
/** @typedef {import('./designs.js').DesignRun} DesignRun */

const FILE_CHOICE = 'file';

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLSelectElement} parts.choice
 * @param {HTMLInputElement} parts.fileInput
 * @param {HTMLElement} parts.fileName
 * @param {HTMLInputElement} parts.replicatesInput
 * @param {HTMLInputElement} parts.randomInput
 * @param {HTMLButtonElement} parts.runButton
 * @param {HTMLButtonElement} parts.cancelButton
 * @param {HTMLElement} parts.summary
 * @param {HTMLElement} parts.status
 * @param {HTMLButtonElement} parts.goButton
 * @param {{value: string, label: string, text: string}[]} parts.builtIn
 * @param {{cells: (position: number) => string[]}} parts.levels
 * @param {(bytes: Uint8Array) => Promise<DesignAnswer>} parts.read
 * @param {() => Asked | 'ended' | null} parts.asked
 * @param {(text: string) => void} parts.send
 * @param {() => void} parts.requestFrame
 * @param {(rows: number, replicates: number) => number[] | null} parts.shuffle
 * @param {() => Promise<void>} parts.orderReady
 * @param {() => void} parts.toAnalysis
 */
export function Designs({choice, fileInput, fileName, replicatesInput, randomInput, runButton,
                         cancelButton, summary, status, goButton, builtIn, levels, read, asked,
                         send, requestFrame, shuffle, orderReady, toAnalysis}) {
  const encoder = new TextEncoder();
  // The built-in designs are the choices, in their order, the first chosen.
  choice.replaceChildren(...builtIn.map(function ({value, label}) {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = label;
    return option;
  }));
  /** @type {ReadyDesign | null} the design chosen, once read and fit to run */
  let chosen = null;
  // Each choice is read in turn; a reading overtaken by a later choice is
  // dropped.
  let choosing = 0;
  /** @type {File | null} the file of the student's own, if chosen */
  let file = null;
  /** @type {DesignRun | null} the design waiting for its turn */
  let waiting = null;
  /** @type {{design: DesignRun, made: number, shown: number} | null} */
  let running = null;

  // Whether the status line says what became of a design run in this
  // session (done, stopped, cancelled), which a new session makes past.
  let saidOfRun = false;

  // Go to the Analysis is offered only beside what is said of a design
  // done (done).
  /**
   * @param {string} text
   * @param {boolean} [done]
   */
  function say(text, done = false) {
    status.textContent = text;
    goButton.hidden = !done;
    saidOfRun = false;
  }
  /**
   * @param {string} text
   * @param {boolean} [done]
   */
  function sayOfRun(text, done = false) {
    say(text, done);
    saidOfRun = true;
  }

  // Whether the focus is where a design run leaves it (or nowhere), so
  // that moving it on takes it from nowhere the user went.
  const focusWithRun = () => focusIsOn(runButton, cancelButton, status, goButton);

  // The Design file control shows no file once read (it is emptied, so
  // that the same file can be chosen again): the file chosen is named
  // beside it.
  function showFileName() {
    fileName.textContent = file && choice.value === FILE_CHOICE ? `Chosen: ${file.name}` : '';
  }

  const replicates = () => replicatesOf(replicatesInput.value);

  // Says what Run will run, and lets it run only then, and not while a
  // design waits or runs; Cancel is there while one waits.
  function showSummary() {
    const count = replicates();
    summary.textContent = summaryOf(chosen, count, randomInput.checked);
    runButton.disabled = count === null || !chosen || Boolean(waiting || running);
    cancelButton.hidden = !waiting;
  }

  // Cancels the design waiting, if any, saying why ('' for Cancel).
  // Returns what it said ('' for nothing).
  /** @param {string} why */
  function cancel(why) {
    if (!waiting) return '';
    const {name} = waiting;
    waiting = null;
    const said = cancelledText(name, why);
    sayOfRun(said);
    showSummary();
    return said;
  }

  // Stops following the design running, if any, before its last run.
  /** @param {string} why */
  function stop(why) {
    if (!running) return;
    const {design, made} = running;
    running = null;
    status.removeAttribute('aria-busy');
    sayOfRun(stoppedText(design, made, why));
    showSummary();
  }

  // Reads the design chosen; what was said of a design cancelled by the
  // choice (kept) stays said above what is said of the new one.
  async function readChosen(kept = '') {
    /** @param {string} text */
    const sayAfter = (text) => say([kept, text].filter(Boolean).join('\n'));
    const mine = ++choosing;
    chosen = null;
    showSummary();
    const builtin = builtIn.find(({value}) => value === choice.value);
    const name = builtin ? builtin.label : file ? file.name : '';
    if (!builtin && !file) return;
    sayAfter(`Reading ${name}…`);
    /** @type {DesignAnswer} */
    let design;
    try {
      const bytes = builtin ? encoder.encode(builtin.text) :
        new Uint8Array(await /** @type {File} */ (file).arrayBuffer());
      design = await read(bytes);
    } catch (error) {
      if (mine !== choosing) return;
      sayAfter(`${name} cannot be read: ${error instanceof Error ? error.message : error}`);
      console.error(error);
      return;
    }
    if (mine !== choosing) return;
    const {said, ready} = designRead(name, design);
    sayAfter(said);
    if (!ready) return;
    chosen = ready;
    showSummary();
  }

  // Offers file in the choice, and reads it.
  /** @param {File} given */
  function takeFile(given) {
    const cancelled = cancel('another file was chosen');
    file = given;
    let option = Array.from(choice.options).find(({value}) => value === FILE_CHOICE);
    if (!option) {
      option = document.createElement('option');
      option.value = FILE_CHOICE;
      choice.appendChild(option);
    }
    option.textContent = `Your file: ${given.name}`;
    choice.value = FILE_CHOICE;
    showFileName();
    readChosen(cancelled);
  }

  // Starts the waiting design if the program is where a design can start,
  // or says why it waits.
  function poll() {
    const where = asked();
    if (running && where === 'ended') stop('the session ended');
    if (!waiting) return;
    if (where === 'ended') {
      cancel('the session ended');
      return;
    }
    if (!canStart(where)) {
      const onRun = focusIsOn(runButton);
      say(waitingText(waiting.name, where));
      showSummary();
      // Run is disabled: the next thing to press is Cancel.
      if (onRun) cancelButton.focus();
      return;
    }
    const design = waiting;
    // Drawn now, after the runs made so far, as the session's replies will
    // make it again when the session is replayed.
    const order = design.random ? shuffle(design.rows.length, design.replicates) : null;
    if (design.random && !order) {
      // The program's reader is starting again (it failed): the design
      // starts once it has.
      orderReady().then(poll);
      return;
    }
    const onControls = focusIsOn(runButton, cancelButton);
    waiting = null;
    running = {design, made: 0, shown: -1};
    // Its progress is drawn at each frame, and told once it is done.
    status.setAttribute('aria-busy', 'true');
    say(runningText(design, 0));
    showSummary();
    if (onControls) moveFocus(status);
    send(designReplies(design, where, levels.cells, order));
  }
  this.poll = poll;

  // A run of the session: the next of the design running, if any.
  this.addRun = function () {
    if (!running) return;
    running.made++;
    if (running.made < runsOf(running.design)) {
      requestFrame();
      return;
    }
    const {design} = running;
    const followed = focusWithRun();
    running = null;
    status.removeAttribute('aria-busy');
    sayOfRun(doneText(design), true);
    showSummary();
    if (followed) moveFocus(goButton, status);
  };

  this.draw = function () {
    if (!running || running.shown === running.made) return;
    running.shown = running.made;
    say(runningText(running.design, running.made));
  };

  // A new session, begun because of why: a design waiting is cancelled,
  // one running is no longer followed, and what became of one in the
  // session before is no longer said.
  /** @param {string} why */
  this.newSession = function (why) {
    if (waiting) cancel(why);
    else if (running) stop(why);
    else if (saidOfRun) say('');
  };

  runButton.addEventListener('click', function () {
    const count = replicates();
    if (!chosen || count === null || waiting || running) return;
    if (asked() === 'ended') {
      say(`${chosen.name} cannot run: this session has ended. Press Start again, then Run.`);
      return;
    }
    waiting = {...chosen, replicates: count, random: randomInput.checked};
    poll();
  });
  cancelButton.addEventListener('click', function () {
    cancel('');
    runButton.focus();
  });
  choice.addEventListener('change', function () {
    showFileName();
    readChosen(cancel('another design was chosen'));
  });
  goButton.addEventListener('click', toAnalysis);
  replicatesInput.addEventListener('input', function () {
    cancel('Replicates changed');
    showSummary();
  });
  randomInput.addEventListener('change', function () {
    cancel('Random order changed');
    showSummary();
  });
  fileInput.addEventListener('change', function () {
    const given = fileInput.files && fileInput.files[0];
    fileInput.value = '';
    if (given) takeFile(given);
  });

  /** @param {File[]} files */
  this.take = function (files) {
    if (files.length > 1) {
      say(`${files.length} files were dropped on Run a design: drop one design file at a ` +
          'time. Nothing was chosen.');
      return;
    }
    takeFile(files[0]);
  };

  // Reads the design chosen at first, once the page is under way.
  this.prepare = () => readChosen();
}
