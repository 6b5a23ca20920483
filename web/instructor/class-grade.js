// Grade hand-ins: the roster with seconds, the files handed in, maybe a
// design and its replicates; graded a file at a time, the page answering
// between them, with the progress shown; the grades as a table that can
// be filtered by verdict, what the grading came to (whether every student
// passed, and whether every file could be graded), and the grades saved
// as doe-sim-class grade writes them.
//
// Owns: the Grade hand-ins section: its roster, hand-ins, design, the
//   grading under way (a newer one, or a new choice, ends it) and the
//   grades to save.
// Given: the program (class-program.js), the section's elements, the
//   built-in designs.
// Tells: the user, through the section; the saved grades, through save.

import {finishGrading, gradeColumns, gradeFile, gradeRows, readDesign, readRoster,
        startGrading} from './class-program.js';
import {handInsOf} from './class-files.js';
import {clear, listMessages, pacing} from './class-view.js';

/** @typedef {import('./class-program.js').ClassProgram} ClassProgram */
/** @typedef {import('./class-files.js').Given} Given */

// The longest the page grades before it answers its user.
const SLICE_MS = 30;
// How many rows of grades are drawn at once. Each part added has the
// whole table laid out again, at a cost that grows little with the part:
// smaller parts would take more frames without making them much shorter.
const ROWS_AT_ONCE = 100;

/**
 * The section, wired; takes what is chosen for it.
 * @param {object} parts
 * @param {Promise<ClassProgram>} parts.program
 * @param {readonly {value: string, label: string, name: string, text: string}[]} parts.designs
 *   the built-in designs: the value and label of their choice, and the
 *   file's name and text
 * @param {HTMLSelectElement} parts.design
 * @param {HTMLInputElement} parts.designFile
 * @param {HTMLInputElement} parts.replicates
 * @param {HTMLElement} parts.summary
 * @param {HTMLButtonElement} parts.gradeButton
 * @param {HTMLElement} parts.progress
 * @param {HTMLUListElement} parts.messages
 * @param {HTMLElement} parts.outcome
 * @param {HTMLElement} parts.filterField
 * @param {HTMLSelectElement} parts.filter
 * @param {HTMLTableElement} parts.table
 * @param {HTMLButtonElement} parts.downloadButton
 * @param {(name: string, bytes: Uint8Array) => void} parts.save
 */
export function GradeView({program, designs, design, designFile, replicates, summary,
                           gradeButton, progress, messages, outcome, filterField, filter,
                           table, downloadButton, save}) {
  const body = /** @type {HTMLTableSectionElement} */ (table.tBodies[0]);
  /** @type {{name: string, bytes: Uint8Array} | null} */
  let roster = null;
  /** @type {Given[] | null} */
  let given = null;
  /** @type {Uint8Array | null} */
  let grades = null;
  // Changes with each choice and each grading: a grading under way stops
  // when it has changed.
  let generation = 0;

  function forget() {
    generation++;
    grades = null;
    downloadButton.disabled = true;
    table.hidden = true;
    filterField.hidden = true;
    clear(body);
    listMessages(messages, []);
    outcome.textContent = '';
    progress.textContent = '';
    gradeButton.disabled = !roster || !given;
  }

  // The built-in designs are offered before a design file, in their order.
  const fileChoice = Array.from(design.options).find(({value}) => value === 'file') || null;
  for (const {value, label} of designs) {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = label;
    design.insertBefore(option, fileChoice);
  }

  function showReplicates() {
    replicates.disabled = design.value === '';
    designFile.hidden = design.value !== 'file';
  }
  design.addEventListener('change', function () {
    showReplicates();
    forget();
  });
  designFile.addEventListener('change', forget);
  replicates.addEventListener('change', forget);
  showReplicates();

  /** @returns {Promise<{name: string, bytes: Uint8Array} | null | 'none'>} */
  async function chosenDesign() {
    if (design.value === '') return 'none';
    if (design.value === 'file') {
      const file = designFile.files && designFile.files[0];
      if (!file) return null;
      return {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
    }
    const builtIn = designs.find(({value}) => value === design.value);
    if (!builtIn) return null;
    return {name: builtIn.name, bytes: new TextEncoder().encode(builtIn.text)};
  }

  async function grade() {
    forget();
    const mine = generation;
    gradeButton.disabled = true;
    const stale = () => mine !== generation;
    try {
      if (!roster || !given) return;
      const copy = await program;
      /** @type {string[]} */
      const said = [];
      const rosterRead = readRoster(copy, roster.name, roster.bytes, 'grade');
      said.push(...rosterRead.messages);
      if (!rosterRead.usable) {
        listMessages(messages, said);
        outcome.textContent = 'The roster cannot be used for grading: nothing was graded.';
        return;
      }
      const chosen = await chosenDesign();
      if (stale()) return;
      if (chosen === null) {
        outcome.textContent = 'Choose the design file, or another design.';
        return;
      }
      let count = 1;
      if (chosen !== 'none') {
        const designRead = readDesign(copy, chosen.name, chosen.bytes);
        said.push(...designRead.messages);
        if (!designRead.usable) {
          listMessages(messages, said);
          outcome.textContent = 'The design cannot be used: nothing was graded.';
          return;
        }
        count = Number(replicates.value);
        if (!/^\s*\d+\s*$/.test(replicates.value) || count < 1 || count > 2147483647) {
          listMessages(messages, said);
          outcome.textContent = 'The runs of each row must be a whole number from 1 to 2147483647.';
          return;
        }
      }
      progress.textContent = 'Reading the files handed in…';
      const {handIns, messages: passedOver, trouble} = await handInsOf(copy, given);
      if (stale()) return;
      said.push(...passedOver);
      listMessages(messages, said);
      startGrading(copy, chosen !== 'none', count);
      const pace = pacing(SLICE_MS);
      for (let i = 0; i < handIns.length; i++) {
        const contents = await handIns[i].read();
        if (stale()) return;
        gradeFile(copy, handIns[i].path, contents);
        if (pace.due()) {
          progress.textContent = `graded ${i + 1} of ${handIns.length}`;
          await pace.pause();
          if (stale()) return;
        }
      }
      const result = finishGrading(copy);
      said.push(...result.messages);
      listMessages(messages, said);
      progress.textContent = `graded ${handIns.length} of ${handIns.length}`;
      const columns = gradeColumns(copy);
      showColumns(columns);
      table.hidden = false;
      // Drawn a part at a time, the page answering between the parts.
      const drawing = pacing(0);
      for (let at = 0; ; at += ROWS_AT_ONCE) {
        if (at > 0) await drawing.pause();
        if (stale()) return;
        const rows = gradeRows(copy, at, ROWS_AT_ONCE);
        for (const row of rows) body.appendChild(rowOf(row, columns));
        if (rows.length < ROWS_AT_ONCE) break;
      }
      filterField.hidden = false;
      grades = result.bytes;
      downloadButton.disabled = false;
      const complete = chosen === 'none' ? '' : ', holding the design';
      // Hand-ins that could not be graded are said, whatever the grades:
      // a student's file may be among them.
      outcome.textContent = (result.passed ?
        `Every student has a genuine file of their own${complete}.` :
        `Not every student has a genuine file of their own${complete}.`) +
        (trouble ? ' Not every file handed in could be graded: see the messages.' : '');
    } catch (error) {
      if (!stale()) {
        outcome.textContent = `The grading stopped: ${error instanceof Error ? error.message : String(error)}`;
      }
    } finally {
      if (!stale()) gradeButton.disabled = !roster || !given;
    }
  }

  /**
   * Heads the table with the grades' columns, their names as the program
   * gives them, each with a capital.
   * @param {string[]} columns
   */
  function showColumns(columns) {
    const tr = document.createElement('tr');
    for (const column of columns) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = column.charAt(0).toUpperCase() + column.slice(1);
      tr.appendChild(th);
    }
    table.tHead?.replaceChildren(tr);
  }

  /**
   * A row of grades, its cells of the class of their column's name; a
   * file that is no student's is "no student"'s.
   * @param {import('./class-program.js').GradeRow} row
   * @param {string[]} columns
   * @returns {HTMLTableRowElement}
   */
  function rowOf(row, columns) {
    const tr = document.createElement('tr');
    tr.dataset.finding = row.finding;
    tr.hidden = !shown(tr);
    columns.forEach(function (column, i) {
      const td = document.createElement('td');
      td.className = column;
      td.textContent = column === 'name' && row.cells[i] === '' ? 'no student' : row.cells[i];
      tr.appendChild(td);
    });
    return tr;
  }

  /**
   * Whether a row of grades is shown with the filter as it is.
   * @param {HTMLTableRowElement} tr
   */
  function shown(tr) {
    return filter.value === '' || tr.dataset.finding === filter.value;
  }

  function applyFilter() {
    for (const tr of Array.from(body.rows)) tr.hidden = !shown(tr);
  }
  filter.addEventListener('change', applyFilter);

  // One grading at a time holds the program: a new one begins once the
  // one it ends has let go.
  /** @type {Promise<void>} */
  let running = Promise.resolve();
  gradeButton.addEventListener('click', function () {
    generation++;
    gradeButton.disabled = true;
    running = running.then(grade);
  });
  downloadButton.addEventListener('click', function () {
    if (grades && roster) save(/\.tsv$/i.test(roster.name) ? 'grades.tsv' : 'grades.csv', grades);
  });

  return {
    /**
     * Takes the roster with seconds, replacing any other.
     * @param {File} file
     */
    async takeRoster(file) {
      try {
        roster = {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
      } catch {
        roster = null;
      }
      forget();
    },
    /**
     * Says why what was given for the files handed in cannot be taken;
     * those taken before are kept.
     * @param {string} reason
     */
    cannotTake(reason) {
      summary.textContent = reason;
    },
    /**
     * Takes the files handed in, replacing any others.
     * @param {Given[]} files
     */
    takeHandIns(files) {
      given = files;
      const folders = files.filter((part) => part.kind === 'folder').length;
      const loose = files.length - folders;
      summary.textContent = `Chosen: ${[
        folders ? `${folders} ${folders === 1 ? 'folder' : 'folders'}` : '',
        loose ? `${loose} ${loose === 1 ? 'file' : 'files'}` : '',
      ].filter(Boolean).join(' and ') || 'nothing'}.`;
      forget();
    },
  };
}
