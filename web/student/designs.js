// Designs run in the session: a built-in design (the L9 orthogonal array,
// the full factorial) or a design file of the student's own, as
// doe-sim-batch takes it, each row run as often as Replicates says, the
// replies typed into the session as a person would type them. The
// controls that choose and run one are designs-view.js's.
//
// Owns: the rules of running a design: how many replicates may be asked
//   for, what Run will run and what is said of a design, and the replies
//   that run it.
// Given: a design as the program reads it (program.js's DesignAnswer);
//   the replicates asked for, as typed, and whether in random order; the
//   levels, for the replies; what the program waits for the user to answer
//   (see Session's asking); for random order, the order the program drew.
// Tells: the texts above, and the replies (designReplies).
//
// Each row is run Replicates times: its four levels, 1 for each further
// replicate, then 0, and 1 between rows. In random order each run is an
// experiment of its own (its four levels, then 0, and 1 between runs), in
// the order the program draws as doe-sim-batch --random-order does: from
// the session's second and the runs made before the design starts, so
// that a design run first in a session gives doe-sim-batch --random-order's
// results at that second, and a later one another order. After the last
// run the program is left asking whether to perform another experiment,
// for the student.

/** @typedef {import('./program.js').DesignAnswer} DesignAnswer */
/** @typedef {import('./program.js').Asked} Asked */

/**
 * A design read and ready to run.
 * @typedef {{name: string, rows: number[], coded: boolean}} ReadyDesign
 */

/**
 * A design to run, with its replicates, and whether in random order.
 * @typedef {ReadyDesign & {replicates: number, random: boolean}} DesignRun
 */

const MAX_REPLICATES = 1000;

/**
 * Count of things, in words: '1 run', '27 runs'.
 * @param {number} count
 * @param {string} one
 * @param {string} many
 */
const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

/**
 * The whole number of replicates text asks for, or null.
 * @param {string} text
 * @returns {number | null}
 */
export function replicatesOf(text) {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const count = Number(trimmed);
  return count >= 1 && count <= MAX_REPLICATES ? count : null;
}

/**
 * What Run will run: the design chosen, if any, with count replicates,
 * in random order or not.
 * @param {ReadyDesign | null} chosen
 * @param {number | null} count
 * @param {boolean} random
 */
export function summaryOf(chosen, count, random) {
  if (count === null) return `Replicates must be a whole number from 1 to ${MAX_REPLICATES}.`;
  if (!chosen) return '';
  const rows = chosen.rows.length;
  return `${counted(rows, 'configuration', 'configurations')} × ` +
    `${counted(count, 'replicate', 'replicates')} = ${counted(rows * count, 'run', 'runs')}` +
    (random ? ' in random order' : '');
}

/**
 * What is said of a design called name once read: the problems that keep
 * it from running, as doe-sim-batch reports them, or how its levels are
 * given. ready is the design, if it can run.
 * @param {string} name
 * @param {DesignAnswer} design
 * @returns {{said: string, ready: ReadyDesign | null}}
 */
export function designRead(name, design) {
  if ('problems' in design) {
    return {
      said: `${name} cannot run:\n` + design.problems.map(
        ({line, message}) => (line ? `${name}, line ${line}: ` : `${name}: `) + message)
        .concat(design.more ? [`${name}: ${design.more} more problems not shown`] : [])
        .join('\n'),
      ready: null,
    };
  }
  return {
    said: design.coded ? `${name} gives its levels as codes 1, 2, 3.` : '',
    ready: {name, rows: design.rows, coded: design.coded},
  };
}

/**
 * Whether a design can start where the program is.
 * @param {Asked | 'ended' | null} where
 * @returns {where is 'A' | 'another'}
 */
export function canStart(where) {
  return where === 'A' || where === 'another';
}

/**
 * Why a design called name waits, where the program is.
 * @param {string} name
 * @param {Asked | 'ended' | null} where
 */
export function waitingText(name, where) {
  return `${name} waits: it runs when the program asks for the level ` +
    'of factor A or whether to perform another experiment' +
    (where === 'ended' ? ', and this session has ended: press Start again, or Cancel.' :
     '. Cancel stops it.');
}

/**
 * What a design's rows and replicates are, in words: '9 rows, 3
 * replicates each', and ', in random order' for one.
 * @param {DesignRun} design
 */
function shape({rows, replicates, coded, random}) {
  return `${counted(rows.length, 'row', 'rows')}` +
    (coded ? ' (levels given as codes 1, 2, 3)' : '') +
    `, ${counted(replicates, 'replicate', 'replicates')} each` +
    (random ? ', in random order' : '');
}

/**
 * The runs a design makes.
 * @param {DesignRun} design
 */
export const runsOf = ({rows, replicates}) => rows.length * replicates;

/**
 * What is said of a design while it runs, made runs made so far.
 * @param {DesignRun} design
 * @param {number} made
 */
export function runningText(design, made) {
  return `Running ${design.name}: ${made} of ${counted(runsOf(design), 'run', 'runs')} ` +
    `(${shape(design)}).`;
}

/**
 * What is said of a design that has made all its runs.
 * @param {DesignRun} design
 */
export function doneText(design) {
  return `${design.name} is done: ${counted(runsOf(design), 'run', 'runs')} ` +
    `(${shape(design)}).`;
}

/**
 * What is said of a design stopped before its last run, made runs made,
 * and why.
 * @param {DesignRun} design
 * @param {number} made
 * @param {string} why
 */
export function stoppedText(design, made, why) {
  return `${design.name} stopped after ${made} of ${counted(runsOf(design), 'run', 'runs')}: ` +
    `${why}.`;
}

/**
 * What is said of a design cancelled before it started, and why ('' for
 * Cancel).
 * @param {string} name
 * @param {string} why
 */
export function cancelledText(name, why) {
  return `${name} is cancelled${why ? ', as ' + why : ''}: none of its runs were made.`;
}

/**
 * The replies that run design, the program asking where (the level of
 * factor A, or whether to perform another experiment), with cells the
 * levels of a configuration as text. A design in random order is run in
 * order, each run's row (from 0) as the program drew it.
 * @param {Pick<DesignRun, 'rows' | 'replicates'> & Partial<Pick<DesignRun, 'random'>>} design
 * @param {'A' | 'another'} where
 * @param {(position: number) => string[]} cells
 * @param {number[] | null} [order]
 * @returns {string}
 */
export function designReplies({rows, replicates, random}, where, cells, order = null) {
  if (random && !order) throw new Error('a design in random order was given no order');
  // Each experiment's configuration, and its runs.
  const experiments = random ? (order || []).map((row) => rows[row]) : rows;
  const each = random ? 1 : replicates;
  const lines = where === 'another' ? ['1\n'] : [];
  experiments.forEach(function (position, i) {
    if (i) lines.push('1\n');
    lines.push(cells(position).join(' ') + '\n');
    for (let r = 1; r < each; r++) lines.push('1\n');
    lines.push('0\n');
  });
  return lines.join('');
}
