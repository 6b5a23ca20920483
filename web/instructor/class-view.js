// What the instructor's page's sections share in drawing: lists of
// messages and emptied elements, and the pauses long work takes between
// its parts. Text from files is only ever set as text.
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

/**
 * Long work's pauses: due once the work since the last pause (or since
 * it began) has taken ms; pause ends the task, so that the browser may
 * answer its user and draw, and goes on in a task of its own.
 * @param {number} ms
 * @returns {{due: () => boolean, pause: () => Promise<void>}}
 */
export function pacing(ms) {
  let start = performance.now();
  return {
    due: () => performance.now() - start >= ms,
    async pause() {
      await new Promise((resolve) => setTimeout(resolve, 0));
      start = performance.now();
    },
  };
}
