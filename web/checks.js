// Results files checked against the simulated runs, for instructors
// without a terminal: doe-sim-check's check, compiled into the page, a line
// per file in its words.
//
// Owns: the Check a results file control and the list of what it found
//   (#check-results).
// Given: check(name, bytes), which promises the line doe-sim-check prints
//   for the file and whether the file is genuine.
// Tells: the user, in the list.
// Offers: take(files), for files dropped on the control: each is checked.

/**
 * @constructor
 * @param {object} parts
 * @param {HTMLInputElement} parts.fileInput
 * @param {HTMLElement} parts.list
 * @param {(name: string, bytes: Uint8Array) =>
 *   Promise<import('./program.js').CheckVerdict>} parts.check
 */
export function ResultsCheck({fileInput, list, check}) {
  // Each choice of files replaces the list; one still being checked when
  // the next comes stops there.
  let choice = 0;

  /** @param {File[]} files */
  async function take(files) {
    const mine = ++choice;
    list.replaceChildren();
    for (const file of files) {
      if (mine !== choice) return;
      const item = document.createElement('li');
      item.textContent = `${file.name}: checking…`;
      list.appendChild(item);
      try {
        const {line, genuine} = await check(file.name, new Uint8Array(await file.arrayBuffer()));
        item.textContent = line;
        item.className = genuine ? 'genuine' : 'not-genuine';
      } catch (error) {
        item.textContent =
          `${file.name}: cannot be checked: ${(error instanceof Error && error.message) || error}`;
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

  this.take = take;
}
