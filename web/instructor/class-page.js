// The instructor's page, doe-sim-class.html: wires its sections (Assign
// seconds, Grade hand-ins) to one copy of the program and to the file
// choosers and drops that feed them.
//
// Owns: the copy of the program; the drops on the page (a file dropped on
//   a section's zone is taken there; elsewhere, the browser is kept from
//   opening it); saving files.
// Given: the document (class-page.html).
// Tells: the sections what was chosen or dropped.

import builtInDesigns from 'built-in-designs';
import {AssignView} from './class-assign.js';
import {givenDrop, givenFiles, givenFolder} from './class-files.js';
import {GradeView} from './class-grade.js';
import {startClassProgram} from './class-program.js';
import {listMessages} from './class-view.js';

/**
 * The element with id, of type.
 * @template {HTMLElement} T
 * @param {string} id
 * @param {{new (): T}} type
 * @returns {T}
 */
function $(id, type) {
  const element = document.getElementById(id);
  if (!(element instanceof type)) throw new Error(`the page has no ${type.name} #${id}`);
  return element;
}

const program = startClassProgram();

/**
 * Saves bytes as a file called name.
 * @param {string} name
 * @param {Uint8Array} bytes
 */
function save(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes.slice()], {type: /\.tsv$/i.test(name) ?
    'text/tab-separated-values' : 'text/csv'}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

const assignView = AssignView({
  program,
  address: $('page-address', HTMLInputElement),
  messages: $('assign-messages', HTMLUListElement),
  table: $('students', HTMLTableElement),
  downloadButton: $('download-roster', HTMLButtonElement),
  copyNote: $('copy-note', HTMLElement),
  save,
});

const gradeView = GradeView({
  program,
  designs: builtInDesigns.map(({name, file, held, text}) =>
    ({value: name, label: `${held} (${file})`, name: file, text})),
  design: $('design', HTMLSelectElement),
  designFile: $('design-file', HTMLInputElement),
  replicates: $('replicates', HTMLInputElement),
  summary: $('hand-ins-summary', HTMLElement),
  gradeButton: $('grade-button', HTMLButtonElement),
  progress: $('progress', HTMLElement),
  messages: $('grade-messages', HTMLUListElement),
  outcome: $('outcome', HTMLElement),
  filterField: $('filter-field', HTMLElement),
  filter: $('verdict-filter', HTMLSelectElement),
  table: $('grades', HTMLTableElement),
  downloadButton: $('download-grades', HTMLButtonElement),
  save,
});

program.catch(function (error) {
  const said = `The program could not start in this browser: ${
    error instanceof Error ? error.message : String(error)}`;
  listMessages($('assign-messages', HTMLUListElement), [said]);
  $('outcome', HTMLElement).textContent = said;
});

/**
 * The first file chosen with input, when there is one.
 * @param {HTMLInputElement} input
 */
const firstFile = (input) => (input.files && input.files.length ? input.files[0] : null);

const assignRoster = $('assign-roster', HTMLInputElement);
assignRoster.addEventListener('change', function () {
  const file = firstFile(assignRoster);
  if (file) void assignView.take(file);
});
const gradeRoster = $('grade-roster', HTMLInputElement);
gradeRoster.addEventListener('change', function () {
  const file = firstFile(gradeRoster);
  if (file) void gradeView.takeRoster(file);
});
const handInFiles = $('hand-in-files', HTMLInputElement);
handInFiles.addEventListener('change', function () {
  if (handInFiles.files && handInFiles.files.length) {
    gradeView.takeHandIns(givenFiles(Array.from(handInFiles.files)));
  }
});
const handInFolder = $('hand-in-folder', HTMLInputElement);
handInFolder.addEventListener('change', function () {
  if (handInFolder.files && handInFolder.files.length) {
    gradeView.takeHandIns(givenFolder(Array.from(handInFolder.files)));
  }
});

// ---- Drops ----

/**
 * A zone that takes what is dropped on it.
 * @typedef {{element: HTMLElement, take: (transfer: DataTransfer) => void}} Zone
 */

/** @type {Zone[]} */
const zones = [
  {element: $('assign-zone', HTMLElement), take(transfer) {
    if (transfer.files.length) void assignView.take(transfer.files[0]);
  }},
  {element: $('grade-roster-zone', HTMLElement), take(transfer) {
    if (transfer.files.length) void gradeView.takeRoster(transfer.files[0]);
  }},
  {element: $('hand-ins-zone', HTMLElement), take(transfer) {
    // The entries must be taken before the drop's handler returns.
    givenDrop(transfer).then((given) => gradeView.takeHandIns(given), (error) =>
      gradeView.cannotTake(`What was dropped could not be read (${
        error instanceof Error ? error.message : String(error)}): choose the folder instead.`));
  }},
];

/** @param {EventTarget | null} target */
const zoneOf = (target) =>
  zones.find(({element}) => target instanceof Node && element.contains(target)) || null;

/** @param {DragEvent} event */
function over(event) {
  if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
  event.preventDefault();
  const zone = zoneOf(event.target);
  event.dataTransfer.dropEffect = zone ? 'copy' : 'none';
  for (const {element} of zones) element.classList.toggle('drop-here', zone?.element === element);
}
document.addEventListener('dragenter', over);
document.addEventListener('dragover', over);
document.addEventListener('dragleave', function (event) {
  if (!event.relatedTarget) for (const {element} of zones) element.classList.remove('drop-here');
});
document.addEventListener('drop', function (event) {
  if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
  event.preventDefault();
  for (const {element} of zones) element.classList.remove('drop-here');
  const zone = zoneOf(event.target);
  if (zone) zone.take(event.dataTransfer);
});
