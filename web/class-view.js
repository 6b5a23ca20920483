// What the instructor's page's sections share in drawing: lists of
// messages and emptied elements, and the pause for a frame that long work
// takes between its parts. Text from files is only ever set as text.
//
// Owns: nothing.
// Given: elements.
// Tells: the user, through them.

/**
 * Removes every child of element.
 * @param {Element} element
 */
export function clear(element) {
  while (element.firstChild) element.firstChild.remove();
}

/**
 * Shows lines, each an item of list (none: an empty list).
 * @param {HTMLUListElement} list
 * @param {string[]} lines
 */
export function listMessages(list, lines) {
  clear(list);
  for (const line of lines) {
    const item = document.createElement('li');
    item.textContent = line;
    list.appendChild(item);
  }
}

// How long a pause waits for a frame before it ends without one: a page
// out of sight draws none, and its work must go on.
const NO_FRAME_MS = 100;

/**
 * Resolves once the browser has drawn its next frame, and answered what
 * came before it; or, when it draws none, after NO_FRAME_MS. Work done in
 * parts pauses so between them: a task that merely ends may be followed
 * by the next before anything is drawn.
 * @returns {Promise<void>}
 */
export function afterFrame() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, NO_FRAME_MS);
    requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(timer);
      resolve();
    }, 0));
  });
}

// How long long work may go on without a frame drawn before a pause
// waits for one: a little more than a frame's time at 60 frames a second.
const FRAME_DUE_MS = 20;

/** @type {(() => void)[]} */
const waiting = [];
const tasks = new MessageChannel();
tasks.port1.onmessage = () => waiting.shift()?.();

/**
 * Resolves in a task of its own, after what the browser had to do before
 * it (a timer set in a timer may be held back 4 ms; a message is not).
 * @returns {Promise<void>}
 */
function nextTask() {
  return new Promise((resolve) => {
    waiting.push(resolve);
    tasks.port2.postMessage(null);
  });
}

/**
 * Long work's pauses: due once the work since the last pause (or since
 * it began) has taken ms; pause lets the browser answer its user, and,
 * when it has drawn no frame for FRAME_DUE_MS, waits for one
 * (afterFrame). A pause for every frame would leave the work idle a part
 * of each; a pause for none may be followed by the next part before
 * anything is drawn.
 * @param {number} ms
 * @returns {{due: () => boolean, pause: () => Promise<void>}}
 */
export function pacing(ms) {
  let start = performance.now();
  let lastFrame = start;
  let frameAsked = false;
  return {
    due: () => performance.now() - start >= ms,
    async pause() {
      if (!frameAsked) {
        frameAsked = true;
        requestAnimationFrame(() => {
          frameAsked = false;
          lastFrame = performance.now();
        });
      }
      if (performance.now() - lastFrame > FRAME_DUE_MS) {
        await afterFrame();
      } else {
        await nextTask();
      }
      start = performance.now();
    },
  };
}
