// What the instructor's page's sections share in drawing: lists of
// messages and emptied elements. Text from files is only ever set as text.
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
