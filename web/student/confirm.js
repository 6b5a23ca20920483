// Confirm: one more experiment at the levels of step 1, typed into the
// session as a person would type it, to try the prediction there. Its runs
// are the confirmation: the analysis keeps them out of its tables and sets
// them beside the prediction's interval; the notebook and its CSV hold
// them as runs like any other.
//
// Owns: the Confirm button, the confirmation status line and the note of
//   why Confirm cannot be pressed; the confirmation being typed.
// Given: the analysis as last drawn (latest(): where a confirmation would
//   go, and what each confirmation says); what the program waits for the
//   user to answer (asked(), as Run a design is given it); send(text),
//   which types lines into the session; the levels, for the replies and
//   the words; markConfirmation(experiment), which sets an experiment
//   apart as a confirmation before its first run is listed, and keeps it
//   so with the session; each run of the session (addRun) and a new
//   session (clear); a function to ask for a frame, in which draw() is to
//   be called.
// Tells: the session, through send; the user, through the status line;
//   which experiment is the confirmation, through markConfirmation.
//
// Confirm starts where a design can start (designs.js's canStart), with
// the replies a design of one row makes (designReplies): as many runs as
// the analysis says, then 0, leaving the program asking whether to
// perform another experiment. The first run after Confirm is the
// confirmation's: nothing else is typed meanwhile, since Confirm waits for
// the program to wait for the user.
//
// Confirm pressed, the focus goes to the status line while Confirm is
// disabled, and back to Confirm once the verdict is said beside it, both
// in view. Once the session has ended, the note beside Confirm says why
// it cannot be pressed: its runs would go to another session.

import {canStart, designReplies} from './designs.js';
import {focusIsOn, moveFocus} from './focus.js';

/** @typedef {import('./program.js').AnalysisAnswer} AnalysisAnswer */
/** @typedef {import('./program.js').Asked} Asked */
/** @typedef {import('./notebook.js').Run} Run */

// Why Confirm cannot be pressed once the session has ended.
const ENDED = 'This session has ended, so Confirm cannot add runs to it: the program takes ' +
  'no more. Start again begins a new session, with a clock second and a CSV of its own, in ' +
  'which the design would have to be run again first.';

/**
 * The levels at position in words: 'A = 40, B = -10, C = 95, D = 0'.
 * @param {string[]} cells
 */
const levelsText = (cells) => cells.map((cell, f) => `${'ABCD'[f]} = ${cell}`).join(', ');

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLButtonElement} parts.button
 * @param {HTMLElement} parts.status
 * @param {HTMLElement} parts.why where it says why Confirm cannot be pressed
 * @param {() => AnalysisAnswer | null} parts.latest
 * @param {() => Asked | 'ended' | null} parts.asked
 * @param {(text: string) => void} parts.send
 * @param {{cells: (position: number) => string[]}} parts.levels
 * @param {(experiment: number) => void} parts.markConfirmation
 * @param {() => void} parts.requestFrame
 */
export function ConfirmView({button, status, why, latest, asked, send, levels, markConfirmation,
                             requestFrame}) {
  /**
   * The confirmation being typed: its runs, those made, and its
   * experiment number once its first run has come.
   * @type {{runs: number, made: number, number: number | null} | null}
   */
  let typing = null;
  // Whether Confirm had the focus when pressed: disabled meanwhile, it
  // hands it to the status line, and takes it back once it can be pressed
  // again, unless the user has gone elsewhere.
  let refocus = false;

  /** @param {string} text */
  function say(text) {
    status.textContent = text;
  }

  function settle() {
    typing = null;
    status.removeAttribute('aria-busy');
  }

  // Where the program and the analysis allow a confirmation now, if they
  // do: where the program is, and where the confirmation goes.
  function allowed() {
    const answer = latest();
    const where = asked();
    if (typing || !answer || !answer.confirmation.confirmable || !canStart(where)) return null;
    return {where, place: answer.confirmation};
  }

  button.addEventListener('click', function () {
    const now = allowed();
    if (!now) return;
    const {where, place} = now;
    typing = {runs: place.runs, made: 0, number: null};
    refocus = document.activeElement === button;
    button.disabled = true;
    status.setAttribute('aria-busy', 'true');
    say(`Confirming: ${place.runs} runs at ${levelsText(levels.cells(place.position))}, ` +
        'the levels of step 1…');
    if (refocus) moveFocus(status);
    send(designReplies({rows: [place.position], replicates: place.runs}, where, levels.cells));
  });

  /** @param {Run} run */
  this.addRun = function ({experiment}) {
    if (!typing || typing.made === typing.runs) return;
    if (typing.number === null) {
      typing.number = experiment;
      markConfirmation(experiment);
    }
    typing.made++;
    if (typing.made === typing.runs) requestFrame();
  };

  this.draw = function () {
    if (typing) {
      const {number, made, runs} = typing;
      if (made < runs) {
        if (asked() === 'ended') {
          settle();
          say(`The confirmation stopped after ${made} of ${runs} runs: the session ended.`);
        }
      } else {
        // Told once the analysis has it: the analysis is drawn before
        // this, in the same frame, whenever it has news.
        const answer = latest();
        const confirmation = answer && answer.confirmations.find((c) => c.number === number);
        if (confirmation) {
          settle();
          const lines = confirmation.text.trimEnd().split('\n');
          say(`Confirmation, experiment ${number}: ${lines[lines.length - 1]}`);
        }
      }
    }
    button.disabled = !allowed();
    // Why Confirm cannot be pressed, where the analysis says: beside the
    // button and in its description, not in the status line, so that a
    // screen reader is not told it again at every run.
    const last = latest();
    const reason = !last ? '' : last.confirmation.why ? last.confirmation.why :
      last.confirmation.confirmable && asked() === 'ended' ? ENDED : '';
    if (why.textContent !== reason) {
      why.textContent = reason;
      why.hidden = reason === '';
    }
    if (refocus && !typing) {
      refocus = false;
      if (focusIsOn(status)) {
        if (!button.disabled) moveFocus(button, status.parentElement || status);
        else status.scrollIntoView({block: 'nearest'});
      }
    }
  };

  // A new session: a confirmation being typed is no longer followed, and
  // what was said of one is past.
  this.clear = function () {
    settle();
    refocus = false;
    say('');
    requestFrame();
  };
}
