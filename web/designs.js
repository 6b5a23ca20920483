// Designs run in the session: a built-in design (the L9 orthogonal array,
// the full factorial) or a design file of the student's own, as
// doe-sim-batch takes it, each row run as often as Replicates says, the
// replies typed into the session as a person would type them.
//
// Owns: the Run a design group: the Design choice, the Design file
//   control, the Replicates field, the Run button and what it will run;
//   the design status line; a design waiting for its turn.
// Given: the built-in designs ({value, label, text}: the option's value
//   and label, and the design as CSV text); read(bytes), the program's
//   own reader of designs (see program.js's DesignAnswer); levels, for the
//   replies; what the program waits for the user to answer (asked(): see
//   Session's asking; 'A' for the level of factor A, 'another' for whether
//   to perform another experiment, 'ended' once it has ended, null while
//   it is at work); and send(text), which types lines into the session.
// Tells: the user, through its status line and what Run will run; the
//   session, through send.
// Offers: take(files), for files dropped on the group: a design file,
//   which fills the choice as if chosen.
//
// Choosing a design, or a file, only reads it: nothing runs until Run.
// Each row is run Replicates times: its four levels, 1 for each further
// replicate, then 0, and 1 between rows. After the last row the program is
// left asking whether to perform another experiment, for the student.

/** @typedef {import('./program.js').DesignAnswer} DesignAnswer */
/** @typedef {import('./program.js').Asked} Asked */

/**
 * A design read and ready to run.
 * @typedef {{name: string, rows: number[], coded: boolean}} ReadyDesign
 */

const FILE_CHOICE = 'file';

/**
 * Count of things, in words: '1 run', '27 runs'.
 * @param {number} count
 * @param {string} one
 * @param {string} many
 */
const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLSelectElement} parts.choice
 * @param {HTMLInputElement} parts.fileInput
 * @param {HTMLInputElement} parts.replicatesInput
 * @param {HTMLButtonElement} parts.runButton
 * @param {HTMLElement} parts.summary
 * @param {HTMLElement} parts.status
 * @param {{value: string, label: string, text: string}[]} parts.builtIn
 * @param {{cells: (position: number) => string[]}} parts.levels
 * @param {(bytes: Uint8Array) => Promise<DesignAnswer>} parts.read
 * @param {() => Asked | 'ended' | null} parts.asked
 * @param {(text: string) => void} parts.send
 */
export function Designs({choice, fileInput, replicatesInput, runButton, summary, status,
                         builtIn, levels, read, asked, send}) {
  const MAX_REPLICATES = 1000;
  const encoder = new TextEncoder();
  /** @type {ReadyDesign | null} the design chosen, once read and fit to run */
  let chosen = null;
  // Each choice is read in turn; a reading overtaken by a later choice is
  // dropped.
  let choosing = 0;
  /** @type {File | null} the file of the student's own, if chosen */
  let file = null;
  /** @type {{name: string, rows: number[], coded: boolean, replicates: number} | null} */
  let waiting = null;

  /** @param {string} text */
  function say(text) {
    status.textContent = text;
  }

  // The whole number of replicates asked for, or null.
  function replicates() {
    const text = replicatesInput.value.trim();
    if (!/^[0-9]+$/.test(text)) return null;
    const count = Number(text);
    return count >= 1 && count <= MAX_REPLICATES ? count : null;
  }

  // Says what Run will run, and lets it run only then.
  function showSummary() {
    const count = replicates();
    if (count === null) {
      summary.textContent = `Replicates must be a whole number from 1 to ${MAX_REPLICATES}.`;
    } else if (!chosen) {
      summary.textContent = '';
    } else {
      const rows = chosen.rows.length;
      summary.textContent = `${counted(rows, 'configuration', 'configurations')} × ` +
        `${counted(count, 'replicate', 'replicates')} = ${counted(rows * count, 'run', 'runs')}`;
    }
    runButton.disabled = count === null || !chosen;
  }

  // Reads the design chosen.
  async function readChosen() {
    const mine = ++choosing;
    chosen = null;
    showSummary();
    const builtin = builtIn.find(({value}) => value === choice.value);
    const name = builtin ? builtin.label : file ? file.name : '';
    if (!builtin && !file) return;
    say(`Reading ${name}…`);
    /** @type {DesignAnswer} */
    let design;
    try {
      const bytes = builtin ? encoder.encode(builtin.text) :
        new Uint8Array(await /** @type {File} */ (file).arrayBuffer());
      design = await read(bytes);
    } catch (error) {
      if (mine !== choosing) return;
      say(`${name} cannot be read: ${error instanceof Error ? error.message : error}`);
      console.error(error);
      return;
    }
    if (mine !== choosing) return;
    if ('problems' in design) {
      // As doe-sim-batch reports them.
      say(`${name} cannot run:\n` + design.problems.map(
        ({line, message}) => (line ? `${name}, line ${line}: ` : `${name}: `) + message)
        .concat(design.more ? [`${name}: ${design.more} more problems not shown`] : [])
        .join('\n'));
      return;
    }
    chosen = {name, rows: design.rows, coded: design.coded};
    say(design.coded ? `${name} gives its levels as codes 1, 2, 3.` : '');
    showSummary();
  }

  // Offers file in the choice, and reads it.
  /** @param {File} given */
  function takeFile(given) {
    file = given;
    let option = Array.from(choice.options).find(({value}) => value === FILE_CHOICE);
    if (!option) {
      option = document.createElement('option');
      option.value = FILE_CHOICE;
      choice.appendChild(option);
    }
    option.textContent = `Your file: ${given.name}`;
    choice.value = FILE_CHOICE;
    readChosen();
  }

  // Starts the waiting design if the program is where a design can start,
  // or says why it waits.
  function poll() {
    if (!waiting) return;
    const where = asked();
    if (where !== 'A' && where !== 'another') {
      say(`${waiting.name} is ready: it runs when the program asks for the level ` +
          'of factor A or whether to perform another experiment' +
          (where === 'ended' ? ' (press Start again).' : '.'));
      return;
    }
    const {name, rows, replicates: count, coded} = waiting;
    waiting = null;
    const lines = where === 'another' ? ['1\n'] : [];
    rows.forEach(function (position, i) {
      if (i) lines.push('1\n');
      lines.push(levels.cells(position).join(' ') + '\n');
      for (let r = 1; r < count; r++) lines.push('1\n');
      lines.push('0\n');
    });
    say(`Running ${name}: ${counted(rows.length, 'row', 'rows')}` +
        (coded ? ' (levels given as codes 1, 2, 3)' : '') +
        `, ${counted(count, 'replicate', 'replicates')} each.`);
    send(lines.join(''));
  }
  this.poll = poll;

  runButton.addEventListener('click', function () {
    const count = replicates();
    if (!chosen || count === null) return;
    waiting = {...chosen, replicates: count};
    poll();
  });
  choice.addEventListener('change', readChosen);
  replicatesInput.addEventListener('input', showSummary);
  fileInput.addEventListener('change', function () {
    const given = fileInput.files && fileInput.files[0];
    fileInput.value = '';
    if (given) takeFile(given);
  });

  /** @param {File[]} files */
  this.take = function (files) {
    if (files.length > 1) {
      say(`${files.length} files were dropped on Run a design: drop one design file at a ` +
          'time. Nothing was chosen.');
      return;
    }
    takeFile(files[0]);
  };

  // Reads the design chosen at first, once the page is under way.
  this.prepare = readChosen;
}
