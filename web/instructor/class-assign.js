// Assign seconds: a roster chosen or dropped, each student given a second
// of their own and a link, shown as a table, and the roster saved as
// doe-sim-class assign writes it.
//
// Owns: the Assign seconds section: its roster, the page address, the
//   table of students and the roster to save.
// Given: the program (class-program.js), the section's elements.
// Tells: the user, through the section; the saved roster, through save.

import {assign, readRoster} from './class-program.js';
import {clear, listMessages} from './class-view.js';

/** @typedef {import('./class-program.js').ClassProgram} ClassProgram */

/**
 * The section, wired; takes what is chosen for it.
 * @param {object} parts
 * @param {Promise<ClassProgram>} parts.program
 * @param {HTMLInputElement} parts.address the page's address, '' for none
 * @param {HTMLUListElement} parts.messages
 * @param {HTMLTableElement} parts.table
 * @param {HTMLButtonElement} parts.downloadButton
 * @param {HTMLElement} parts.copyNote
 * @param {(name: string, bytes: Uint8Array) => void} parts.save
 */
export function AssignView({program, address, messages, table, downloadButton, copyNote, save}) {
  const body = /** @type {HTMLTableSectionElement} */ (table.tBodies[0]);
  /** @type {{name: string, bytes: Uint8Array} | null} */
  let assigned = null;
  let rosterName = '';
  let read = false;
  /** @type {string[]} what was said of the roster read */
  let rosterMessages = [];

  /** @param {string[]} lines */
  function refuse(lines) {
    listMessages(messages, lines);
    table.hidden = true;
    clear(body);
    downloadButton.disabled = true;
    assigned = null;
  }

  // Links the students of the roster read to the address given; their
  // seconds, once drawn, stay.
  async function link() {
    if (!read) return;
    const page = address.value.trim();
    if (page.includes('#')) {
      refuse([`The page's address must be given without a #, not '${page}'.`]);
      return;
    }
    const copy = await program;
    const now = Math.floor(Date.now() / 1000);
    const {students, bytes, messages: said} = assign(copy, now, page || 'doe-sim.html', page !== '');
    listMessages(messages, [...rosterMessages, ...said]);
    clear(body);
    for (const student of students) body.appendChild(row(student));
    table.hidden = false;
    assigned = {name: rosterName, bytes};
    downloadButton.disabled = false;
  }

  /**
   * @param {import('./class-program.js').AssignedStudent} student
   * @returns {HTMLTableRowElement}
   */
  function row({label, second, link: address}) {
    const tr = document.createElement('tr');
    for (const [text, kind] of [[label, 'name'], [String(second), 'second'], [address, 'link']]) {
      const td = document.createElement('td');
      td.className = kind;
      td.textContent = text;
      tr.appendChild(td);
    }
    const actions = document.createElement('td');
    actions.className = 'actions';
    const copy = document.createElement('button');
    copy.type = 'button';
    copy.textContent = 'Copy link';
    copy.setAttribute('aria-label', `Copy link for ${label}`);
    copy.addEventListener('click', function () {
      navigator.clipboard.writeText(address).then(
        () => { copyNote.textContent = `Copied ${label}'s link.`; },
        () => { copyNote.textContent = `Could not copy ${label}'s link: select it in the table and copy it.`; });
    });
    const open = document.createElement('a');
    open.href = address;
    open.target = '_blank';
    open.rel = 'noopener noreferrer';
    open.textContent = 'Open';
    open.setAttribute('aria-label', `Open ${label}'s link`);
    actions.append(copy, open);
    tr.appendChild(actions);
    return tr;
  }

  address.addEventListener('change', () => { void link(); });
  downloadButton.addEventListener('click', function () {
    if (assigned) save(assigned.name, assigned.bytes);
  });

  return {
    /**
     * Takes the roster file, replacing any other.
     * @param {File} file
     */
    async take(file) {
      read = false;
      copyNote.textContent = '';
      /** @type {Uint8Array} */
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch {
        refuse([`${file.name}: cannot read it`]);
        return;
      }
      const copy = await program;
      const answer = readRoster(copy, file.name, bytes, 'assign');
      if (!answer.usable) {
        refuse(answer.messages);
        return;
      }
      rosterName = file.name;
      rosterMessages = answer.messages;
      read = true;
      await link();
    },
  };
}
