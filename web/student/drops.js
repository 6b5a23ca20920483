// Files dragged onto the page. A file is taken only by a drop zone, a
// control that says it takes dropped files (Run a design, Check a results
// file), and does there what the control does; a file dropped anywhere
// else changes nothing, and the user is told where to drop it. The
// browser's own handling, which would leave the page to show the file, is
// never let happen.
//
// Owns: the document's drag and drop events; the class dragging on the
//   body while files are over the page, and drop-here on the zone under
//   them; the note that says where to drop (note).
// Given: zones, [{element, take(files)}], each taking the files dropped
//   on element or anything in it, as an array of File.
// Tells: each zone, through take; the user, through note.

/**
 * A drop zone: an element, and what takes the files dropped on it.
 * @typedef {{element: Element, take: (files: File[]) => void}} DropZone
 */

/**
 * @constructor
 * @param {object} parts
 * @param {DropZone[]} parts.zones
 * @param {HTMLElement} parts.note
 */
export function FileDrops({zones, note}) {
  const body = document.body;
  /** @type {DropZone | null} */
  let marked = null;

  /** @param {DragEvent} event */
  const carriesFiles = (event) =>
    Boolean(event.dataTransfer) &&
    Array.from(/** @type {DataTransfer} */ (event.dataTransfer).types).includes('Files');
  /** @param {EventTarget | null} target */
  const zoneOf = (target) =>
    zones.find(({element}) => target instanceof Node && element.contains(target)) || null;

  /** @param {DropZone | null} zone */
  function mark(zone) {
    if (marked === zone) return;
    if (marked) marked.element.classList.remove('drop-here');
    marked = zone;
    if (zone) zone.element.classList.add('drop-here');
  }
  function done() {
    mark(null);
    body.classList.remove('dragging');
  }

  /** @param {DragEvent} event */
  function over(event) {
    if (!event.dataTransfer || !carriesFiles(event)) return;
    event.preventDefault();
    const zone = zoneOf(event.target);
    event.dataTransfer.dropEffect = zone ? 'copy' : 'none';
    body.classList.add('dragging');
    mark(zone);
  }
  document.addEventListener('dragenter', over);
  document.addEventListener('dragover', over);
  document.addEventListener('dragleave', function (event) {
    // Out of the window altogether.
    if (!event.relatedTarget) done();
  });
  document.addEventListener('dragend', done);

  document.addEventListener('drop', function (event) {
    if (!event.dataTransfer || !carriesFiles(event)) return;
    event.preventDefault();
    done();
    const files = Array.from(event.dataTransfer.files);
    if (!files.length) return;
    const zone = zoneOf(event.target);
    if (zone) {
      note.textContent = '';
      zone.take(files);
      return;
    }
    note.textContent = `${files.length === 1 ? files[0].name + ' was' : files.length + ' files were'} ` +
      'not used: drop a design file on Run a design to run it, or results files on ' +
      'Check a results file to check them.';
  });
}
