// Results files checked against the simulated runs, for instructors
// without a terminal: doe-sim-check's check, compiled into the page, a line
// per file in its words.
//
// Owns: the Check a results file control, the field of the second to
//   check at (secondInput), and the list of what it found (#check-results).
// Given: check(name, bytes, second, typed), which promises the line
//   doe-sim-check prints for the file (doe-sim-check --second=SECOND when
//   the user typed the second, which outranks the file's name; when not,
//   the field's second only for a file whose name gives none), in two
//   parts, the name as shown and what follows it, and whether the file is
//   genuine.
// Tells: the user, in the list.
// Offers: take(files), for files dropped on the control: each is checked;
//   suggest(second), the second the field holds until the user changes it.

/**
 * n with its thousands separated by commas, as the page's other counts.
 * @param {number} n
 * @returns {string}
 */
const counted = (n) => n.toLocaleString('en-US');

/**
 * What tells apart files chosen together under one name: their order
 * among those of that name, and their size ('' for a name of one file).
 * @param {File[]} files
 * @returns {string[]}
 */
function sameNames(files) {
  /** @type {Map<string, number>} */
  const count = new Map();
  for (const file of files) count.set(file.name, (count.get(file.name) || 0) + 1);
  /** @type {Map<string, number>} */
  const seen = new Map();
  return files.map(function (file) {
    const of = count.get(file.name) || 0;
    if (of < 2) return '';
    const order = (seen.get(file.name) || 0) + 1;
    seen.set(file.name, order);
    return ` (${order} of ${of} of that name, ${counted(file.size)} ` +
           `${file.size === 1 ? 'byte' : 'bytes'})`;
  });
}

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLInputElement} parts.fileInput
 * @param {HTMLInputElement} parts.secondInput
 * @param {HTMLElement} parts.list
 * @param {(name: string, bytes: Uint8Array, second: string, typed: boolean) =>
 *   Promise<import('./program.js').CheckVerdict>} parts.check
 */
export function ResultsCheck({fileInput, secondInput, list, check}) {
  // Each choice of files replaces the list; one still being checked when
  // the next comes stops there.
  let choice = 0;
  // The files last chosen, checked again when the second changes.
  /** @type {File[]} */
  let chosen = [];
  // Whether the user has changed the second: then it is theirs, given for
  // every file.
  let changed = false;

  /** @param {File[]} files */
  async function take(files) {
    const mine = ++choice;
    chosen = files;
    list.replaceChildren();
    const second = secondInput.value.trim();
    const typed = changed;
    const told = sameNames(files);
    for (const [i, file] of files.entries()) {
      if (mine !== choice) return;
      const item = document.createElement('li');
      // The name is shown once the program has shown it, control
      // characters escaped.
      item.textContent = `file ${i + 1} of ${files.length}: checking…`;
      list.appendChild(item);
      try {
        const {name, verdict, genuine} =
          await check(file.name, new Uint8Array(await file.arrayBuffer()), second, typed);
        item.textContent = name + told[i] + verdict;
        item.className = genuine ? 'genuine' : 'not-genuine';
      } catch (error) {
        item.textContent = `file ${i + 1} of ${files.length}: cannot be checked: ` +
          `${(error instanceof Error && error.message) || error}`;
        item.className = 'not-genuine';
        console.error(error);
      }
    }
  }

  fileInput.addEventListener('change', function () {
    const files = Array.from(fileInput.files || []);
    fileInput.value = '';
    if (files.length) take(files);
  });

  secondInput.addEventListener('input', function () { changed = true; });
  secondInput.addEventListener('change', function () {
    changed = true;
    if (chosen.length) take(chosen);
  });

  this.take = take;

  /**
   * Puts second in the field, unless the user has changed it.
   * @param {number} second
   */
  this.suggest = function (second) {
    if (!changed) secondInput.value = String(second);
  };
}
