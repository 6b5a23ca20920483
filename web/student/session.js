// A session: one run of the program (the C++ dialogue and model compiled
// for the page, see program.js), with its own input and its own clock
// second, which seeds its noise.
//
// Owns: the running program, and its input: the lines sent and not yet
//   read, which wait their turn as typed-ahead lines do at a terminal.
//   Each read takes at most one line, as a terminal gives it.
// Given: the clock second (second); lines to send (send) and the end of
//   the input (end). Lines come as text: one or more, each with its line
//   end, but for a last one cut short by the end of the input.
// Tells, through the functions it is given:
//   onLevels(levels) the factors' levels, before the program starts (see
//                    program.js's onLevels);
//   onOutput(text)   what the program writes, as it writes it;
//   onTaken(line)    a line sent, when the program starts to read it;
//   onRun(experiment, replicate, position, performance)   each run;
//   onWaiting(waiting)   true when the program waits for the user, false
//                    when it has input again;
//   onExit(code, unread)   the program has ended, with its exit status and
//                    the number of lines sent that it never read;
//   onFail(error)    the program stopped unexpectedly.
// Tells, when asked: what the program waits for the user to answer
//   (asking), as the program itself tells it.
//
// The program runs in slices of SLICE_MS, each a task of its own, so that
// the page keeps answering while it works through a long paste.

import {runMain, startProgram} from './program.js';

/**
 * @typedef {object} SessionEvents
 * @property {(levels: number[][]) => void} onLevels
 * @property {(text: string) => void} onOutput
 * @property {(line: string) => void} onTaken
 * @property {(experiment: number, replicate: number, position: number,
 *   performance: string) => void} onRun
 * @property {(waiting: boolean) => void} onWaiting
 * @property {(code: number, unread: number) => void} onExit
 * @property {(error: unknown) => void} onFail
 */

/**
 * @constructor
 * @param {number} second
 * @param {SessionEvents} tell
 */
export function Session(second, tell) {
  const SLICE_MS = 12;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const errorDecoder = new TextDecoder();

  // Text sent and not yet taken: pieces of one or more lines, the first
  // taken up to offset.
  /** @type {(string | undefined)[]} */
  let pending = [];
  let head = 0;
  let offset = 0;
  /** @type {Uint8Array | null} */
  let current = null;   // the bytes of the line being read
  let read = 0;         // how much of it has been read
  let ended = false;    // the input has ended
  let finished = false; // the program has ended
  let abandoned = false; // a newer session has taken the page
  /** @type {{room: number, deliver: (bytes: Uint8Array) => void} | null} */
  let waiting = null;   // a read waiting for input
  let waitingForUser = false;
  /** @type {import('./program.js').Asked | null} */
  let asked = null;     // what the program's next read is for
  let sliceStart = performance.now();
  /** @type {number | null} */
  let exitStatus = null;

  const hasInput = () => current !== null || head < pending.length;

  // Gives the next read its bytes: at most room of the current line, or
  // none once the input has ended.
  /**
   * @param {number} room
   * @returns {Uint8Array}
   */
  function take(room) {
    if (current === null) {
      if (head === pending.length) return new Uint8Array(0);
      const text = /** @type {string} */ (pending[head]);
      const end = text.indexOf('\n', offset);
      const line = text.slice(offset, end < 0 ? text.length : end + 1);
      offset += line.length;
      if (offset === text.length) {
        pending[head++] = undefined;
        offset = 0;
        if (head > 1024 && head * 2 > pending.length) {
          pending = pending.slice(head);
          head = 0;
        }
      }
      current = encoder.encode(line);
      read = 0;
      tell.onTaken(line);
    }
    const part = current.subarray(read, read + room);
    read += part.length;
    if (read >= current.length) current = null;
    return part;
  }

  /** @param {boolean} value */
  function setWaitingForUser(value) {
    if (value === waitingForUser) return;
    waitingForUser = value;
    tell.onWaiting(value);
  }

  // Reads wait for a fresh task once the slice is over.
  const channel = new MessageChannel();
  let answering = false;
  channel.port1.onmessage = function () {
    answering = false;
    const read = waiting;
    if (!read || abandoned || (!hasInput() && !ended)) return;
    waiting = null;
    sliceStart = performance.now();
    read.deliver(take(read.room));
  };

  // Answers a waiting read once there is input for it, or an end.
  function answer() {
    if (answering || !waiting || (!hasInput() && !ended)) return;
    answering = true;
    channel.port2.postMessage(null);
  }

  /** @type {import('./program.js').ProgramHooks} */
  const program = {
    clockSecond: second,
    onAsk: function (what) {
      asked = what;
    },
    onLevels: function (levels) {
      if (!abandoned) tell.onLevels(levels);
    },
    onRead: function (room, deliver) {
      if (abandoned) return;  // never resumes
      if ((hasInput() || ended) && performance.now() - sliceStart < SLICE_MS) {
        deliver(take(room));
        return;
      }
      waiting = {room: room, deliver: deliver};
      if (hasInput() || ended) answer();
      else setWaitingForUser(true);
    },
    onWrite: function (fd, bytes) {
      if (abandoned) return;
      tell.onOutput((fd === 2 ? errorDecoder : decoder).decode(bytes, {stream: true}));
    },
    onRun: function (experiment, replicate, position, performance) {
      if (!abandoned) tell.onRun(experiment, replicate, position, performance);
    },
    quit: function (code, toThrow) {
      exitStatus = code;
      throw toThrow;
    },
  };

  // The lines sent that the program has not begun to read, and the one it
  // is reading, if any.
  function unread() {
    let count = current !== null ? 1 : 0;
    for (let i = head; i < pending.length; i++) {
      const text = /** @type {string} */ (pending[i]);
      for (let at = i === head ? offset : 0; at < text.length; count++) {
        const end = text.indexOf('\n', at);
        at = end < 0 ? text.length : end + 1;
      }
    }
    return count;
  }

  /** @param {number} code */
  function finish(code) {
    if (abandoned || finished) return;
    finished = true;
    waitingForUser = false;
    tell.onExit(code, unread());
  }

  /** @param {unknown} error */
  function fail(error) {
    if (abandoned) return;
    // A failure after the end (in what the end set off) is the page's
    // own: it is thrown on, to be seen.
    if (finished) throw error;
    finished = true;
    tell.onFail(error);
  }

  startProgram(program).then(function (instance) {
    if (abandoned) return;
    sliceStart = performance.now();
    return runMain(instance)
      .then(finish, function (error) {
        if (exitStatus !== null) finish(exitStatus);
        else fail(error);
      });
  }).catch(fail);

  // Sends text: lines, each with its line end but for a last one cut
  // short by the end of the input.
  /** @param {string} text */
  this.send = function (text) {
    if (finished || ended || !text) return;
    pending.push(text);
    setWaitingForUser(false);
    answer();
  };
  this.end = function () {
    if (finished || ended) return;
    ended = true;
    setWaitingForUser(false);
    answer();
  };
  this.accepting = () => !finished && !ended;
  // Whether the input has been ended (End input).
  this.inputEnded = () => ended;
  this.finished = () => finished;
  // Whether the program waits for the user, with no input left for it.
  this.waitingForUser = () => waitingForUser;
  /**
   * What the program waits for the user to answer; 'ended' once it has
   * ended; null while it is at work or has input to read.
   * @returns {import('./program.js').Asked | 'ended' | null}
   */
  this.asking = () => (finished ? 'ended' : waitingForUser ? asked : null);
  // Whether the program is at work rather than waiting for the user.
  this.busy = () => !finished && !waitingForUser;
  this.abandon = function () {
    abandoned = true;
    waiting = null;
  };
}
