// Where the keyboard's focus goes when the control that had it is
// disabled or hidden (Run while its design runs, Confirm while its runs
// are typed), and where it goes next: the browsers leave it on the body
// then, from where Tab starts again at the top of the page.
//
// Owns: nothing; the callers own the elements.
// Given: the elements.
// Tells: nothing.
//
// Scrolled as little as brings an element into view: the page keeps the
// room the masthead takes above whatever is scrolled to (page.js sets the
// scroll padding).

/**
 * Whether the focus is on one of elements, or on nothing (the body): so
 * that the page may move it without taking it from where the user went.
 * @param {...(Element | null)} elements
 */
export function focusIsOn(...elements) {
  const focused = document.activeElement;
  return !focused || focused === document.body || elements.includes(focused);
}

/**
 * Focuses element, which need not be a control (a status line is given
 * tabindex -1), and scrolls it into view with as little movement as it
 * takes: then, as far as room allows, also within, an element round it
 * (say, a line of text it is beside).
 * @param {HTMLElement} element
 * @param {HTMLElement} [within]
 */
export function moveFocus(element, within) {
  if (element.tabIndex < 0 && !element.hasAttribute('tabindex')) element.tabIndex = -1;
  element.focus({preventScroll: true});
  if (within) within.scrollIntoView({block: 'nearest'});
  element.scrollIntoView({block: 'nearest'});
}
