// Boxes that scroll sideways, as the lab notebook and the analyses of
// variance do on a phone: each box's cue, the line after it, is shown
// while what the box holds is wider than the box, and hidden otherwise
// (and while the box is hidden).
//
// Owns: whether each cue is hidden.
// Given: the boxes, each followed by its cue (class scroll-cue).
// Tells: nothing.

/**
 * Keeps each box's cue in step with its width and its content's, as
 * either changes.
 * @param {Iterable<Element>} boxes
 */
export function showSidewaysCues(boxes) {
  /** @type {[HTMLElement, HTMLElement][]} */
  const pairs = [];
  for (const box of boxes) {
    const cue = box.nextElementSibling;
    if (box instanceof HTMLElement && cue instanceof HTMLElement &&
        cue.classList.contains('scroll-cue')) pairs.push([box, cue]);
  }
  const observer = new ResizeObserver(function () {
    for (const [box, cue] of pairs) {
      // (A pixel of rounding is not more to see.)
      cue.hidden = box.hidden || box.scrollWidth <= box.clientWidth + 1;
    }
  });
  for (const [box] of pairs) {
    observer.observe(box);
    if (box.firstElementChild) observer.observe(box.firstElementChild);
  }
}
