// Design files run in the session: a CSV of configurations, one per row,
// as doe-sim-batch takes it, typed into the session as a person would type
// its replies.
//
// Owns: the Run a design file control, the Replicates field, the design
//   status line, and a design waiting for its turn.
// Given: read(bytes), the program's own reader of designs, which promises
//   {rows: [positions], coded} or {problems: [{line, message}], more};
//   levels, for the replies; what the program waits for the user to
//   answer (asked(): see Session's asking; 'A' for the level of factor A,
//   'another' for whether to perform another experiment, 'ended' once it
//   has ended, null while it is at work); and send(text), which types
//   lines into the session.
// Tells: the user, through its status line; the session, through send.
// Offers: take(files), for files dropped on the control: one design file.
//
// Each row is run Replicates times: its four levels, 1 for each further
// replicate, then 0, and 1 between rows. After the last row the program is
// left asking whether to perform another experiment, for the student.

export function Designs({fileInput, replicatesInput, status, levels, read, asked, send}) {
  const MAX_REPLICATES = 1000;
  // The design waiting to run: {name, rows, replicates}.
  let waiting = null;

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

  async function take(file) {
    const count = replicates();
    if (count === null) {
      say(`Replicates must be a whole number from 1 to ${MAX_REPLICATES}.`);
      replicatesInput.focus();
      return;
    }
    waiting = null;
    say(`Reading ${file.name}…`);
    let design;
    try {
      design = await read(new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      say(`${file.name} cannot be read: ${error.message || error}`);
      console.error(error);
      return;
    }
    if (design.problems) {
      // As doe-sim-batch reports them.
      const name = file.name;
      say(`${name} cannot run, and nothing was run:\n` + design.problems.map(
        ({line, message}) => (line ? `${name}, line ${line}: ` : `${name}: `) + message)
        .concat(design.more ? [`${name}: ${design.more} more problems not shown`] : [])
        .join('\n'));
      return;
    }
    waiting = {name: file.name, rows: design.rows, replicates: count, coded: design.coded};
    poll();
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
    const {name, rows, replicates, coded} = waiting;
    waiting = null;
    const lines = where === 'another' ? ['1\n'] : [];
    rows.forEach(function (position, i) {
      if (i) lines.push('1\n');
      lines.push(levels.cells(position).join(' ') + '\n');
      for (let r = 1; r < replicates; r++) lines.push('1\n');
      lines.push('0\n');
    });
    say(`Running ${name}: ${rows.length} ${rows.length === 1 ? 'row' : 'rows'}` +
        (coded ? ' (levels given as codes 1, 2, 3)' : '') + `, ${replicates} ` +
        `${replicates === 1 ? 'replicate' : 'replicates'} each.`);
    send(lines.join(''));
  }
  this.poll = poll;

  fileInput.addEventListener('change', function () {
    const file = fileInput.files && fileInput.files[0];
    fileInput.value = '';
    if (file) take(file);
  });

  this.take = function (files) {
    if (files.length > 1) {
      say(`${files.length} files were dropped on Run a design: drop one design file at a ` +
          'time. Nothing was run.');
      return;
    }
    take(files[0]);
  };
}
