// Drives the web page as a student would, in each of Debian's headless
// Chromium and Firefox ESR that is installed (or those DOE_SIM_BROWSERS
// names, say 'chromium,firefox'), and compares what it shows with the
// terminal program: for the same replies in the same clock second, the
// transcript (the log without its echoed replies) must be byte for byte
// the terminal program's output, and the notebook must list the same runs.
//
// Usage: node page_test.mjs PAGE.html TERMINAL-DOE-SIM
//
// Screenshots at desktop and phone width (NAME-ENGINE.png) are left in
// screenshots/ beside the page, for people to look at; the test does not
// compare them.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {closePage, download as saveDownload, engineSuites, openPage, otherRequests,
        pasteText, storedSessions, storedWhen} from './browsers.mjs';


const [pageArg, binaryArg] = process.argv.slice(2);
if (!pageArg || !binaryArg) {
  console.error('usage: node page_test.mjs PAGE.html TERMINAL-DOE-SIM');
  process.exit(2);
}
const PAGE = path.resolve(pageArg);
const BINARY = path.resolve(binaryArg);
const PAGE_URL = pathToFileURL(PAGE).href;
const HERE = path.dirname(fileURLToPath(import.meta.url));
const EXAMPLES = path.join(HERE, '..', '..', 'examples');
const FIXTURES = path.join(HERE, '..', 'fixtures');
// doe-sim-batch and doe-sim-check, built beside the terminal program.
const BATCH = path.join(path.dirname(BINARY), 'doe-sim-batch');
const CHECK = path.join(path.dirname(BINARY), 'doe-sim-check');
const ANALYZE = path.join(path.dirname(BINARY), 'doe-sim-analyze');
const CLASS = path.join(path.dirname(BINARY), 'doe-sim-class');
const SCREENSHOTS = path.join(path.dirname(PAGE), 'screenshots');

const L9_REPLIES = fs.readFileSync(path.join(EXAMPLES, 'l9.txt'), 'utf8');
const CSV_HEADER = 'experiment,replicate,A,B,C,D,performance';

// Clock seconds the sessions are pinned to: an ordinary one, one past 2038
// (above 2^31) and one past 2^32, where the seed is the low 32 bits.
const SECOND = 1797327000;  // 2026-12-15 09:30:00 UTC
const PAST_2038 = 2 ** 31 + 86400 * 365 + 4321;
const PAST_2_32 = 2 ** 32 + 1234567;

// ---- The terminal program, with its clock pinned by libfaketime ----

// libfaketime, from Debian's faketime package, preloaded directly as the
// other whole-program tests do.
const LIBFAKETIME = (() => {
  for (const dir of fs.readdirSync('/usr/lib')) {
    const candidate = path.join('/usr/lib', dir, 'faketime', 'libfaketime.so.1');
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
})();

// 'YYYY-MM-DD hh:mm:ss' in UTC, as libfaketime takes a frozen moment.
function moment(seconds) {
  return new Date(seconds * 1000).toISOString().slice(0, 19).replace('T', ' ');
}

// Runs command on input with the clock frozen at seconds; returns its
// standard output as text, its standard error and its exit status.
function runAt(seconds, input, command = [BINARY], extraEnv = {}) {
  assert.ok(LIBFAKETIME, 'libfaketime is missing (apt-get install faketime)');
  const result = spawnSync(command[0], command.slice(1), {
    input: Buffer.from(input, 'utf8'),
    env: {...process.env, TZ: 'UTC', LD_PRELOAD: LIBFAKETIME,
          FAKETIME: moment(seconds), ...extraEnv},
    timeout: 60000,
    maxBuffer: 1 << 30,
  });
  assert.equal(result.error, undefined, `${command[0]}: ${result.error}`);
  return {
    out: result.stdout.toString('latin1'),
    err: result.stderr.toString('latin1'),
    status: result.status,
  };
}

const RESULT_LINE = /The observed performance of this run is:\t([^\n]*)\n/g;

function performances(out) {
  return Array.from(out.matchAll(RESULT_LINE), (match) => match[1]);
}

// ---- The page's size ----

// Students open the page on school networks and phones: the whole page,
// the program and its analysis in it, takes at most this many bytes.
const MOST_BYTES = 400000;

test(`the page takes at most ${MOST_BYTES.toLocaleString('en-US')} bytes`, function () {
  const size = fs.statSync(PAGE).size;
  assert.ok(size <= MOST_BYTES, `the page takes ${size.toLocaleString('en-US')} bytes`);
});

// ---- The browsers ----

let engine;
let browser;
// Registers the suite body once for each engine, as "name (engine)".
const suite = engineSuites((each, started) => {
  engine = each;
  browser = started;
});

// Opens the page at url in a fresh browser context, with Date.now pinned
// to seconds (plus some milliseconds, which the seed must ignore);
// window.pinClock(seconds) moves it. Collects every request the page makes
// and every error or warning it logs.
async function open(seconds, {url = PAGE_URL, viewport, beforeLoad} = {}) {
  const session = await openPage(browser, url, {
    viewport,
    // Runs before the page's own script, at every load: the pinned clock,
    // and then whatever else the test sets up.
    beforeLoad: (ms, setUp) => {
      let pinned = ms;
      Date.now = () => pinned;
      window.pinClock = (seconds) => { pinned = seconds * 1000 + 999; };
      // eslint-disable-next-line no-eval
      // (Not in the blank document a new tab starts with.)
      if (setUp && location.protocol !== 'about:') (0, eval)(`(${setUp})()`);
    },
    beforeLoadArgs: [seconds * 1000 + 789, beforeLoad ? beforeLoad.toString() : null],
  });
  await waitForOutput(session.page, 'Enter the level of factor A:');
  // The second the session in progress is seeded with.
  session.second = seconds;
  return session;
}

// Closes a page opened by open, after checking that it made no request but
// for itself and logged no error.
async function close(session, name) {
  try {
    assert.deepEqual(session.problems, [], `${name}: the page logged problems`);
    assert.deepEqual(otherRequests(session), [],
                     `${name}: the page made requests besides itself`);
  } finally {
    await closePage(session);
  }
}

function field(page) {
  return page.waitForSelector('::-p-aria([name="Reply"][role="textbox"])');
}

// Types text into the reply field key by key (a tab as a character, since
// the Tab key moves on to the next control).
async function type(page, text) {
  await (await field(page)).focus();
  const parts = text.split('\t');
  for (let i = 0; i < parts.length; i++) {
    if (i) await page.keyboard.sendCharacter('\t');
    await page.keyboard.type(parts[i]);
  }
}

function button(page, name) {
  return page.locator(`::-p-aria([name="${name}"][role="button"])`);
}

// Sets Replicates to n, as typed (it starts at 3).
async function setReplicates(page, n) {
  await page.evaluate((count) => {
    const input = document.querySelector('#replicates');
    input.value = String(count);
    input.dispatchEvent(new Event('input'));
  }, n);
}

async function waitForOutput(page, text) {
  await page.waitForFunction(
    (wanted) => document.querySelector('[role="log"]').textContent.includes(wanted),
    {timeout: 15000}, text);
}

// Waits for the program to end: the status line has its exit status.
async function waitForEnd(page) {
  await page.waitForFunction(() => 'exitStatus' in document.querySelector('#status').dataset,
                             {timeout: 30000});
}

// Pastes text into the reply field through the clipboard, as Ctrl-V does.
async function paste(page, text) {
  await (await field(page)).focus();
  await pasteText(page, text);
}

// Carries out a student's steps: ['line', text] types text and presses
// Enter, ['keys', text] only types it, ['paste', text] pastes it, ['end']
// presses End input, and then End the input, which it asks first.
async function act(page, steps) {
  for (const [kind, text] of steps) {
    if (kind === 'line') {
      await type(page, text);
      await page.keyboard.press('Enter');
    } else if (kind === 'keys') {
      await type(page, text);
    } else if (kind === 'paste') {
      await paste(page, text);
    } else if (kind === 'end') {
      await button(page, 'End input').click();
      await button(page, 'End the input').click();
    } else {
      throw new Error(`unknown step ${kind}`);
    }
  }
}

// The notebook's rows as a reader finds them: the table holds only the
// rows near sight, so its box is scrolled from top to bottom, and each row
// is taken by its place (aria-rowindex). Also checks that the table tells
// its size.
async function tableRows(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const table = document.querySelector('table#runs');
    const box = table.parentElement;
    const count = Number(table.getAttribute('aria-rowcount'));
    const rows = new Map();
    box.scrollTop = 0;
    await frame();
    for (;;) {
      for (const tr of table.querySelectorAll('tbody tr')) {
        rows.set(Number(tr.getAttribute('aria-rowindex')),
                 Array.from(tr.cells, (td) => td.textContent).join(','));
      }
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
      box.scrollTop += box.clientHeight / 2;
      await frame();
    }
    const places = Array.from(rows.keys()).sort((a, b) => a - b);
    return {count, places, rows: places.map((place) => rows.get(place))};
  });
}

// What the page shows: the transcript (the log without its replies), the
// replies, the status and the exit status it holds (undefined before the
// end), and the notebook's header and rows.
async function shown(page) {
  const log = await page.evaluate(() => {
    const log = document.querySelector('[role="log"]').cloneNode(true);
    const replies = Array.from(log.querySelectorAll('.reply'), (e) => e.textContent);
    for (const reply of log.querySelectorAll('.reply')) reply.remove();
    const table = document.querySelector('table#runs');
    return {
      transcript: log.textContent,
      replies,
      status: document.querySelector('[role="status"]').textContent,
      exitStatus: document.querySelector('#status').dataset.exitStatus,
      header: Array.from(table.querySelectorAll('thead th'), (e) => e.textContent),
    };
  });
  const table = await tableRows(page);
  assert.equal(table.count, table.rows.length + 1, 'aria-rowcount is not the rows and the header');
  assert.deepEqual(table.places, table.rows.map((_, i) => i + 2), 'rows out of place');
  return {...log, rows: table.rows};
}

// Clicks the button named name (Download CSV by default), checks the name
// of the file saved (by default the CSV's, named after the session's
// second), and returns its text.
async function download(session, name = 'Download CSV', file = `doe-sim-${session.second}.csv`) {
  const saved = await saveDownload(session, () => button(session.page, name).click(),
                                   {timeout: 30000});
  assert.equal(saved.name, file);
  return saved.bytes.toString('latin1');
}

// The L9 design's runs as the notebook numbers them: each row of l9.csv
// three times.
const L9_RUNS = fs.readFileSync(path.join(EXAMPLES, 'l9.csv'), 'utf8')
  .trim().split('\n').slice(1)
  .flatMap((row, i) => [1, 2, 3].map((r) => [i + 1, r, ...row.trim().split(',')]));

// Checks one finished session against the terminal program: the
// transcript byte for byte, the exit status, the notebook's rows and the
// CSV it saves. runs lists [experiment, replicate, A, B, C, D] of each run;
// the performances are the terminal's.
async function check(name, session, seconds, input, runs) {
  session.second = seconds;
  await waitForEnd(session.page);
  const terminal = runAt(seconds, input);
  assert.equal(terminal.err, '', `${name}: the terminal program wrote to stderr`);
  const page = await shown(session.page);
  assert.equal(page.transcript, terminal.out, `${name}: transcript`);
  assert.equal(page.exitStatus, String(terminal.status), `${name}: exit status`);
  assert.match(page.status, /^The session has ended/, `${name}: status`);
  const values = performances(terminal.out);
  assert.equal(values.length, runs.length, `${name}: number of runs`);
  const rows = runs.map((run, i) => [...run, values[i]].join(','));
  assert.deepEqual(page.header, CSV_HEADER.split(','), `${name}: notebook header`);
  assert.deepEqual(page.rows, rows, `${name}: notebook rows`);
  if (!rows.length) {
    // Nothing to save: the page says so rather than save a header alone.
    await button(session.page, 'Download CSV').click();
    await session.page.waitForFunction(() => /^There are no runs in this session yet/.test(
      document.querySelector('#download-note').textContent));
    return {page, terminal, csv: null};
  }
  const csv = await download(session);
  assert.equal(csv, [CSV_HEADER, ...rows].join('\n') + '\n', `${name}: CSV`);
  return {page, terminal, csv};
}

// ---- The tests ----

// Each case: the student's steps, the bytes the terminal program gets for
// them, and the runs they make.
const CASES = [
  {
    name: 'the L9 sheet pasted whole',
    steps: [['paste', L9_REPLIES]],
    input: L9_REPLIES,
    runs: L9_RUNS,
  },
  {
    name: 'the L9 sheet, past 2038',
    seconds: PAST_2038,
    steps: [['paste', L9_REPLIES]],
    input: L9_REPLIES,
    runs: L9_RUNS,
  },
  {
    name: 'the L9 sheet, past 2^32',
    seconds: PAST_2_32,
    steps: [['paste', L9_REPLIES]],
    input: L9_REPLIES,
    runs: L9_RUNS,
  },
  {
    name: 'refused levels, one reply at a time',
    steps: [['line', '35'], ['line', '-5'], ['line', '30'], ['line', '30'],
            ['line', '-5'], ['line', '-7'], ['line', '37'], ['line', '95'],
            ['line', '-3'], ['line', '0'], ['line', '1'],
            ['line', '40.0 -1e1 95 -0'], ['line', '0'], ['line', '0']],
    input: '35\n-5\n30\n30\n-5\n-7\n37\n95\n-3\n0\n1\n40.0 -1e1 95 -0\n0\n0\n',
    runs: [[1, 1, '30', '-5', '37', '-3'], [2, 1, '40', '-10', '95', '0']],
  },
  {
    name: 'junk, markup and numbers too large',
    steps: [['line', 'abc 20'], ['line', '<b>30</b> <img src=x>'],
            ['line', '30 -5 37 1e999'], ['line', '-3'], ['line', '.5 x'],
            ['line', '99999999999999999999'], ['line', ''], ['line', '1'],
            ['line', '\t0 junk'], ['line', '1'], ['line', '20 -0 16 -0 0'],
            ['line', '0']],
    input: 'abc 20\n<b>30</b> <img src=x>\n30 -5 37 1e999\n-3\n.5 x\n' +
           '99999999999999999999\n\n1\n\t0 junk\n1\n20 -0 16 -0 0\n0\n',
    runs: [[1, 1, '30', '-5', '37', '-3'], [1, 2, '30', '-5', '37', '-3'],
           [2, 1, '20', '0', '16', '0']],
  },
  {
    name: 'the 0-or-1 questions refuse other replies',
    steps: [['line', '30 -5 37 -3'], ['line', '2'], ['line', '1.5'],
            ['line', '-1'], ['line', '0'], ['line', '7'], ['line', '1'],
            ['line', '20 -10 16 0'], ['line', '2147483648'], ['line', '0'],
            ['line', '+0']],
    input: '30 -5 37 -3\n2\n1.5\n-1\n0\n7\n1\n20 -10 16 0\n2147483648\n0\n+0\n',
    runs: [[1, 1, '30', '-5', '37', '-3'], [1, 2, '30', '-5', '37', '-3'],
           [2, 1, '20', '-10', '16', '0']],
  },
  {
    name: 'End input at a level',
    steps: [['line', '30 -5'], ['end']],
    input: '30 -5\n',
    runs: [],
  },
  {
    name: 'End input after runs, at the repeat question',
    steps: [['line', '30 -5 37 -3'], ['line', '1'], ['end']],
    input: '30 -5 37 -3\n1\n',
    runs: [[1, 1, '30', '-5', '37', '-3'], [1, 2, '30', '-5', '37', '-3']],
  },
  {
    name: 'End input with a reply begun in the field',
    steps: [['line', '30 -5 37'], ['keys', '-'], ['end']],
    input: '30 -5 37\n-',
    runs: [],
  },
  {
    name: 'End input with a whole last reply in the field',
    steps: [['keys', '30 -5 37 -3 0 0'], ['end']],
    input: '30 -5 37 -3 0 0',
    runs: [[1, 1, '30', '-5', '37', '-3']],
  },
  {
    name: 'a paste with Windows line ends and a last line left in the field',
    steps: [['paste', '30\r\n-5\r\n37 -3\r\n1\r\n0'], ['line', ''], ['line', '0']],
    input: '30\n-5\n37 -3\n1\n0\n0\n',
    runs: [[1, 1, '30', '-5', '37', '-3'], [1, 2, '30', '-5', '37', '-3']],
  },
  {
    name: 'replies typed ahead of their questions',
    steps: [['paste', '30 -5 37 -3\n1\n1\n1\n'], ['line', '0'], ['line', '1'],
            ['paste', '40 0 95 -7\n0\n'], ['line', '0']],
    input: '30 -5 37 -3\n1\n1\n1\n0\n1\n40 0 95 -7\n0\n0\n',
    runs: [[1, 1, '30', '-5', '37', '-3'], [1, 2, '30', '-5', '37', '-3'],
           [1, 3, '30', '-5', '37', '-3'], [1, 4, '30', '-5', '37', '-3'],
           [2, 1, '40', '0', '95', '-7']],
  },
];

suite('the page gives the terminal program\'s bytes', function () {
  for (const c of CASES) {
    test(c.name, {timeout: 90000}, async function () {
      const seconds = c.seconds || SECOND;
      const session = await open(seconds);
      await act(session.page, c.steps);
      await check(c.name, session, seconds, c.input, c.runs);
      await close(session, c.name);
    });
  }

  test('the notebook saves what doe-sim-batch writes for the same design',
       {timeout: 90000}, async function () {
    const session = await open(SECOND);
    await act(session.page, [['paste', L9_REPLIES]]);
    await waitForEnd(session.page);
    const batch = runAt(SECOND, '', [BATCH, path.join(EXAMPLES, 'l9.csv'), '3']);
    assert.equal(batch.status, 0, `doe-sim-batch: ${batch.err}`);
    assert.equal(await download(session), batch.out);
    await close(session, 'L9 against doe-sim-batch');
  });

  test('the seed is the whole seconds of the clock', {timeout: 90000}, async function () {
    // The same second gives the same runs, whatever its milliseconds; the
    // next second other runs.
    const replies = '30 -5 37 -3\n1\n1\n0\n0\n';
    const shownAt = [];
    for (const ms of [0, 999, 1000]) {
      const session = await open(SECOND);
      await session.page.evaluate((t) => { Date.now = () => t; }, SECOND * 1000 + ms);
      await button(session.page, 'Start again').click();
      await act(session.page, [['paste', replies]]);
      await waitForEnd(session.page);
      shownAt.push((await shown(session.page)).transcript);
      await close(session, `clock at +${ms} ms`);
    }
    assert.equal(shownAt[0], runAt(SECOND, replies).out);
    assert.equal(shownAt[1], shownAt[0], 'the milliseconds changed the seed');
    assert.equal(shownAt[2], runAt(SECOND + 1, replies).out);
    assert.notEqual(shownAt[2], shownAt[0]);
  });
});

suite('the reply field and the buttons', function () {
  test('a typed reply is echoed after its question, as text', {timeout: 60000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    const lines = ['30', '<b>-5</b><img src=x onerror="document.title=1">',
                   '-5 37 -3', '0', '0'];
    for (const [i, line] of lines.entries()) {
      await act(page, [['line', line]]);
      await page.waitForFunction(
        (n) => document.querySelectorAll('[role="log"] .reply').length === n, {}, i + 1);
      assert.equal(await (await field(page)).evaluate((e) => e.value), '',
                   `the field is emptied after ${line}`);
    }
    await waitForEnd(page);
    const log = await page.evaluate(() => {
      const element = document.querySelector('[role="log"]');
      // Text and replies in order, wherever they sit in the log.
      const parts = [];
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        const node = walker.currentNode;
        const kind = node.parentElement.closest('.reply') ? 'reply' : 'text';
        if (parts.length && parts[parts.length - 1][0] === kind && kind === 'text') {
          parts[parts.length - 1][1] += node.data;
        } else {
          parts.push([kind, node.data]);
        }
      }
      return {
        parts,
        elements: Array.from(element.querySelectorAll('.reply, .reply *'), (e) => e.tagName),
        title: document.title,
      };
    });
    // Each reply right after the output that asked for it.
    const terminal = runAt(SECOND, lines.join('\n') + '\n').out;
    const expected = [];
    let rest = terminal;
    for (const [line, asked] of [[lines[0], 'factor A:\t\n'], [lines[1], 'factor B:\t\n'],
                                 [lines[2], 'factor B:\t\n'], [lines[3], 'yes)?\n\n'],
                                 [lines[4], 'yes)?\n\n']]) {
      const at = rest.indexOf(asked) + asked.length;
      expected.push(['text', rest.slice(0, at)], ['reply', line + '\n']);
      rest = rest.slice(at);
    }
    assert.deepEqual(log.parts.filter(([, text]) => text !== ''), expected);
    assert.deepEqual(log.elements, ['SPAN', 'SPAN', 'SPAN', 'SPAN', 'SPAN'],
                     'markup in a reply made elements');
    assert.notEqual(log.title, '1', 'markup in a reply ran');
    await close(session, 'echo');
  });

  test('Up and Down recall earlier replies', {timeout: 60000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['line', '30'], ['line', '-5'], ['line', '37'], ['keys', '-3']]);
    const value = async () => (await field(page)).evaluate((e) => e.value);
    // (key, field afterwards)
    for (const [key, expected] of [['ArrowUp', '37'], ['ArrowUp', '-5'],
                                   ['ArrowUp', '30'], ['ArrowUp', '30'],
                                   ['ArrowDown', '-5'], ['ArrowDown', '37'],
                                   ['ArrowDown', '-3'], ['ArrowDown', '-3'],
                                   ['ArrowUp', '37']]) {
      await page.keyboard.press(key);
      assert.equal(await value(), expected, `after ${key}`);
    }
    // A recalled reply is sent as it stands.
    await page.keyboard.press('Enter');
    await waitForOutput(page, 'The value entered is not valid for factor D.');
    assert.deepEqual((await shown(page)).replies, ['30\n', '-5\n', '37\n', '37\n']);
    await close(session, 'recall');
  });

  test('Start again begins a new session, seeded afresh', {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    // Midway through a session...
    await act(page, [['line', '30 -5 37 -3'], ['line', '1']]);
    await page.waitForFunction(() => document.querySelector('#runs').getAttribute('aria-rowcount') >= 3);
    await page.evaluate((s) => window.pinClock(s), SECOND + 60);
    await button(page, 'Start again').click();
    await waitForOutput(page, 'Enter the level of factor A:');
    const fresh = await shown(page);
    assert.equal(fresh.transcript, 'Enter the level of factor A:\t\n');
    assert.deepEqual([fresh.replies, fresh.rows], [[], []]);
    assert.equal(fresh.exitStatus, undefined);
    assert.doesNotMatch(fresh.status, /has ended/);
    await act(page, [['paste', L9_REPLIES]]);
    await check('after Start again midway', session, SECOND + 60, L9_REPLIES, L9_RUNS);
    // ... and after the end.
    await page.evaluate((s) => window.pinClock(s), PAST_2_32 + 1);
    await button(page, 'Start again').click();
    await act(page, [['line', '20 -10 16 0'], ['line', '0'], ['end']]);
    await check('after Start again at the end', session, PAST_2_32 + 1,
                '20 -10 16 0\n0\n', [[1, 1, '20', '-10', '16', '0']]);
    await close(session, 'Start again');
  });

  test('the page makes no request from a web server either', {timeout: 60000}, async function () {
    const served = [];
    const server = http.createServer((request, response) => {
      served.push(`${request.method} ${request.url}`);
      if (request.url === '/doe-sim.html') {
        response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
        response.end(fs.readFileSync(PAGE));
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const url = `http://127.0.0.1:${server.address().port}/doe-sim.html`;
      const session = await open(SECOND, {url});
      await act(session.page, [['paste', L9_REPLIES]]);
      await check('served over http', session, SECOND, L9_REPLIES, L9_RUNS);
      await close(session, 'served over http');
      assert.deepEqual(served, ['GET /doe-sim.html']);
    } finally {
      server.close();
    }
  });
});

suite('replies where the program takes them', function () {
  // Each reply must come right after the question it answers: a line of
  // levels after the prompt for factor A, a 0 or 1 after a 0-or-1
  // question.
  const ASKED = [[/^\S+ \S+ \S+ \S+$/, 'Enter the level of factor A:\t\n'],
                 [/^[01]$/, '(0=no, 1=yes)?\n\n']];

  // The log as pieces of text and replies, in order.
  async function pieces(page) {
    return page.evaluate(() => {
      const parts = [];
      const walker = document.createTreeWalker(document.querySelector('[role="log"]'),
                                               NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        const node = walker.currentNode;
        const kind = node.parentElement.closest('.reply') ? 'reply' : 'text';
        if (parts.length && parts[parts.length - 1][0] === kind && kind === 'text') {
          parts[parts.length - 1][1] += node.data;
        } else {
          parts.push([kind, node.data]);
        }
      }
      return parts;
    });
  }

  // (name, steps, the lines sent, in order)
  for (const [name, steps, sent] of [
    ['a pasted sheet', [['paste', L9_REPLIES]], L9_REPLIES.trim().split('\n')],
    ['lines typed ahead of their questions',
     [['paste', '30 -5 37 -3\n1\n1\n'], ['line', '1'], ['line', '0'], ['line', '0']],
     ['30 -5 37 -3', '1', '1', '1', '0', '0']],
  ]) {
    test(name, {timeout: 60000}, async function () {
      const session = await open(SECOND);
      await act(session.page, steps);
      await waitForEnd(session.page);
      const parts = await pieces(session.page);
      const replies = parts.filter(([kind]) => kind === 'reply').map(([, text]) => text);
      assert.deepEqual(replies, sent.map((line) => line + '\n'));
      parts.forEach(function ([kind, text], i) {
        if (kind !== 'reply') return;
        const [, asked] = ASKED.find(([form]) => form.test(text.trim()));
        assert.ok(i > 0 && parts[i - 1][1].endsWith(asked),
                  `${name}: reply ${JSON.stringify(text)} does not follow ${JSON.stringify(asked)}`);
      });
      await close(session, name);
    });
  }
  test('lines sent after the program\'s last read are not shown, but counted',
       {timeout: 60000}, async function () {
    const session = await open(SECOND);
    await act(session.page, [['paste', '30 -5 37 -3\n0\n0\n1\n20 -10 16 0\n']]);
    await waitForEnd(session.page);
    const page = await shown(session.page);
    assert.deepEqual(page.replies, ['30 -5 37 -3\n', '0\n', '0\n']);
    assert.equal(page.status,
                 'The session has ended: you answered 0 to performing another experiment. ' +
                 'It did not read the last 2 lines sent.');
    await close(session, 'unread lines');
  });
});

suite('design files', function () {
  // Chooses file (a path) in Design file, or the built-in design labelled
  // file, with replicates replicates, Random order checked (from the
  // keyboard, as the control after Replicates) if random, and, unless run
  // is false, presses Run once it says what it will run.
  async function runDesign(page, file, replicates = 1, {run = true, random = false} = {}) {
    const count = await page.waitForSelector('::-p-aria([name="Replicates"][role="spinbutton"])');
    await count.click({count: 3});
    await count.type(String(replicates));
    if (random) {
      await page.keyboard.press('Tab');
      await page.keyboard.press(' ');
      assert.deepEqual(await page.evaluate(() => {
        const box = document.activeElement;
        return [box.type, box.checked, box.labels[0].textContent.trim()];
      }), ['checkbox', true, 'Random order']);
    }
    if (path.isAbsolute(file)) {
      const input = await page.waitForSelector(
        'xpath/.//input[@type="file"][@id=//label[normalize-space()="Design file"]/@for]');
      await input.uploadFile(file);
    } else {
      const choice = await page.waitForSelector('::-p-aria([name="Design"][role="combobox"])');
      await choice.evaluate((select, label) => {
        select.value = Array.from(select.options).find((o) => o.textContent === label).value;
        select.dispatchEvent(new Event('change', {bubbles: true}));
      }, file);
    }
    if (!run) return;
    await page.waitForFunction((r) => new RegExp(` × ${r} replicates? = `).test(
      document.querySelector('#design-summary').textContent), {timeout: 15000}, replicates);
    await button(page, 'Run').click();
  }

  // Waits until the program asks whether to perform another experiment
  // with runs runs in the notebook.
  async function waitForRuns(page, runs) {
    await page.waitForFunction((n) => {
      const log = document.querySelector('[role="log"]');
      return document.querySelector('#runs').getAttribute('aria-rowcount') === String(n + 1) &&
             log.getAttribute('aria-busy') === 'false' &&
             log.textContent.endsWith('Would you like to perform another experiment (0=no, 1=yes)?\n\n');
    }, {timeout: 30000}, runs);
  }

  function designStatus(page) {
    return page.evaluate(() => document.querySelector('#design-status').textContent);
  }

  // The batch's output for a design, in commas and points as the page
  // saves it; codes as the batch is told of them.
  function batchFor(file, replicates, seconds = SECOND) {
    let result = runAt(seconds, '', [BATCH, '--sep=,', file, String(replicates)]);
    if (result.status === 2) {
      result = runAt(seconds, '', [BATCH, '--sep=,', '--coded', file, String(replicates)]);
    }
    assert.equal(result.status, 0, `doe-sim-batch ${file}: ${result.err}`);
    return result.out;
  }

  const designs = [
    ...fs.readdirSync(FIXTURES).filter((name) => !name.startsWith('.')).sort()
      .map((name) => path.join(FIXTURES, name)),
    path.join(EXAMPLES, 'l9.csv'), path.join(EXAMPLES, 'l9-coded.csv'),
  ];
  for (const [i, file] of designs.entries()) {
    const replicates = [1, 2, 3][i % 3];
    test(`${path.basename(file)}, ${replicates} replicate(s): the notebook is doe-sim-batch's`,
         {timeout: 60000}, async function () {
      const expected = batchFor(file, replicates);
      const runs = expected.trim().split('\n').length - 1;
      const session = await open(SECOND);
      await runDesign(session.page, file, replicates);
      await waitForRuns(session.page, runs);
      assert.equal(await download(session), expected);
      assert.match(await designStatus(session.page), / is done: \d+ runs? \(/);
      await close(session, file);
    });
  }

  // Each built-in design of examples/designs.json, offered by its label:
  // the L9 three times, as the README runs it, the others twice.
  const builtIn = JSON.parse(fs.readFileSync(path.join(EXAMPLES, 'designs.json'), 'utf8'));
  for (const {name, label, file, replicates = name === 'l9' ? 3 : 2} of builtIn) {
    test(`the built-in ${label}, ${replicates} replicates: doe-sim-batch's runs`, {timeout: 60000},
         async function () {
      const expected = batchFor(path.join(EXAMPLES, file), replicates);
      const runs = expected.trim().split('\n').length - 1;
      const session = await open(SECOND);
      await runDesign(session.page, label, replicates);
      assert.equal(await session.page.evaluate(() => document.querySelector('#design-summary').textContent),
                   `${runs / replicates} configurations × ${replicates} replicates = ${runs} runs`);
      await waitForRuns(session.page, runs);
      assert.equal(await download(session), expected);
      await close(session, label);
    });
  }

  test('the L9 twice in random order: first doe-sim-batch --random-order\'s runs, analysed as ' +
       '9 experiments of 2 runs; then another order', {timeout: 90000}, async function () {
    const l9 = path.join(EXAMPLES, 'l9.csv');
    const batch = runAt(SECOND, '', [BATCH, '--random-order', `--second=${SECOND}`, l9, '2']);
    assert.equal(batch.status, 0, `doe-sim-batch: ${batch.err}`);
    const session = await open(SECOND);
    const {page} = session;
    await runDesign(page, 'L9 orthogonal array', 2, {random: true});
    assert.equal(await page.evaluate(() => document.querySelector('#design-summary').textContent),
                 '9 configurations × 2 replicates = 18 runs in random order');
    await waitForRuns(page, 18);
    assert.equal(await designStatus(page),
                 'L9 orthogonal array is done: 18 runs (9 rows, 2 replicates each, in random order).');
    assert.equal(await download(session), batch.out);
    await page.waitForFunction(() => /^18 runs in 9 experiments, 2 runs each\n/.test(
      document.querySelector('#analysis-runs').textContent), {timeout: 10000});
    // Run again, after 18 runs: the same runs, drawn in another order.
    // (Clicked as the page's own script would: in Chromium a pointer's
    // click there, just after the design, lands on the transcript, the
    // window scrolled back between the button's being scrolled into view
    // and the press, by no call of the page's.)
    await page.$eval('#run-design', (run) => run.click());
    await waitForRuns(page, 36);
    const levels = (await download(session)).trim().split('\n').slice(1)
      .map((line) => line.split(',').slice(2, 6).join(' '));
    assert.deepEqual(levels.slice(18).sort(), levels.slice(0, 18).sort());
    assert.notDeepEqual(levels.slice(18), levels.slice(0, 18));
    await close(session, 'L9 in random order');
  });

  test('choosing a design runs nothing until Run', {timeout: 60000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await runDesign(page, path.join(EXAMPLES, 'l9-coded.csv'), 2, {run: false});
    await page.waitForFunction(() => document.querySelector('#design-summary').textContent ===
      '9 configurations × 2 replicates = 18 runs');
    await new Promise((resolve) => setTimeout(resolve, 300));
    const still = await shown(page);
    assert.equal(still.transcript, 'Enter the level of factor A:\t\n');
    assert.deepEqual([still.replies, still.rows], [[], []]);
    // Replicates that are no whole number from 1 to 1000: Run cannot run.
    const count = await page.waitForSelector('::-p-aria([name="Replicates"][role="spinbutton"])');
    await count.click({count: 3});
    await count.type('0');
    assert.match(await page.evaluate(() => document.querySelector('#design-summary').textContent),
                 /^Replicates must be a whole number from 1 to 1000\.$/);
    assert.equal(await page.evaluate(() => document.querySelector('#run-design').disabled), true);
    await close(session, 'nothing until Run');
  });

  test('a design waits for the another-experiment question, then answers 1 first',
       {timeout: 60000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['line', '30 -5 37 -3']]);
    await waitForOutput(page, 'repeat the analysis');
    const file = path.join(EXAMPLES, 'l9.csv');
    await runDesign(page, file, 2);
    await page.waitForFunction(() => /waits|ready/.test(document.querySelector('#design-status').textContent));
    assert.match(await designStatus(page), /runs when the program asks for the level of factor A or whether to perform another experiment/);
    await act(page, [['line', '0']]);
    await waitForRuns(page, 1 + 18);
    // The same replies typed at the terminal give the same bytes.
    const rows = fs.readFileSync(file, 'utf8').trim().split('\n').slice(1);
    const input = '30 -5 37 -3\n0\n1\n' +
      rows.map((row) => row.split(',').join(' ') + '\n1\n0\n').join('1\n') + '0\n';
    await act(page, [['line', '0']]);
    await waitForEnd(page);
    const page_ = await shown(page);
    assert.equal(page_.transcript, runAt(SECOND, input).out);
    assert.deepEqual(page_.replies.join(''), input);
    await close(session, 'design at another experiment');
  });

  // What doe-sim-batch says on standard error of a design that cannot
  // run, as the page says it: each message (which may hold a line end of
  // the file's own) without the program's name, the file as the page
  // names it.
  function batchProblems(err, file, name) {
    return err.split(/^doe-sim-batch: /m).filter(Boolean)
      .map((message) => message.replace(/\n$/, '').split(file).join(name));
  }

  // (name, file contents as bytes (latin1), the problems' lines)
  for (const [name, contents, lines] of [
    ['a level of another factor', 'A,B,C,D\n20,-10,16,0\n20,30,16,0\n', [3]],
    ['an empty file', '', [0]],
    ['a binary file', 'A,B,C,D\n20,\0,16,0\n', [2]],
    ['a duplicated factor', 'A,B,C,D,a\n20,-10,16,0,20\n', [1]],
    // Cells that hold what once split the page's messages.
    ['a quoted cell with line ends', 'A,B,C,D\n20,"-1\n0",16,0\n30,"x\r\ny",37,-3\n40,0,95,z\n',
     [2, 4, 6]],
    ['a tab in a cell', 'A,B,C,D\n20,"-1\t0",16,0\n30,-5,"3\t7",-3\n', [2, 3]],
    ['text that is not ASCII', Buffer.from('A;B;C;D\n20;−10;16;0\n30;-5;37;"Δ\t\n"\n', 'utf8')
      .toString('latin1'), [2, 3]],
    ['bytes that are not UTF-8', 'A,B,C,D\n20,-10,\xe9t\xe9,0\n', [2]],
    ['more problems than are told', 'A,B,C,D\n' + '20,x,16,0\n'.repeat(12), [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0]],
  ]) {
    test(`a bad design runs nothing, and says why as doe-sim-batch does: ${name}`,
         {timeout: 60000}, async function () {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-design-'));
      try {
        const file = path.join(dir, 'bad.csv');
        fs.writeFileSync(file, contents, 'latin1');
        const batch = runAt(SECOND, '', [BATCH, file]);
        assert.equal(batch.status, 2);
        // The batch writes the file's bytes as they are; the page shows
        // them as UTF-8.
        const problems = batchProblems(Buffer.from(batch.err, 'latin1').toString('utf8'),
                                       file, 'bad.csv');
        assert.deepEqual(problems.map((p) => Number((/^bad\.csv(?:, line (\d+))?: /.exec(p) || [])[1] || 0)),
                         lines, `${name}: the batch's lines`);
        const session = await open(SECOND);
        await runDesign(session.page, file, 1, {run: false});
        await session.page.waitForFunction(() => /cannot run:/.test(document.querySelector('#design-status').textContent));
        assert.equal(await designStatus(session.page),
                     ['bad.csv cannot run:', ...problems].join('\n'));
        // Run has nothing to run.
        assert.equal(await session.page.evaluate(() => document.querySelector('#run-design').disabled), true);
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal((await shown(session.page)).transcript, 'Enter the level of factor A:\t\n');
        await close(session, name);
      } finally {
        fs.rmSync(dir, {recursive: true, force: true});
      }
    });
  }
});

// The buttons whose accessible name begins with start.
async function buttonsNamed(page, start) {
  // The kept sessions are listed once they are read.
  await page.waitForSelector('#saved-list[aria-busy="false"]');
  const found = [];
  for (const element of await page.$$('button')) {
    const name = await element.evaluate((e) => e.getAttribute('aria-label') || e.textContent);
    if (name.startsWith(start)) found.push(element);
  }
  return found;
}

suite('the clock second, kept sessions and links', function () {
  function text(page, selector) {
    return page.evaluate((s) => document.querySelector(s).textContent, selector);
  }

  test('the notebook shows the second, and the CSV is named after it', {timeout: 60000},
       async function () {
    const session = await open(PAST_2_32);
    assert.equal(await text(session.page, '#clock-second'),
                 `Clock second ${PAST_2_32} (2106-02-21 13:24:23 UTC)`);
    await act(session.page, [['line', '20 -10 16 0'], ['line', '0'], ['line', '0']]);
    await check('named after the second', session, PAST_2_32, '20 -10 16 0\n0\n0\n',
                [[1, 1, '20', '-10', '16', '0']]);
    await close(session, 'second shown');
  });

  // (link, the second it seeds with, or null for the clock, what the page
  // says of it)
  for (const [hash, pinned, says] of [
    ['#second=1797327000', 1797327000, /The clock is pinned by the link: every session of this page is seeded with second 1797327000 \(2026-12-15 09:30:00 UTC\)/],
    [`#second=${2 ** 32 + 1234567}`, 2 ** 32 + 1234567, /pinned/],
    ['#second=1e9', null, /“1e9”, which is not a whole number from 0 to 9007199254740992: sessions are seeded from the clock\./],
    [`#second=${2 ** 53 + 2}`, null, /not a whole number/],
    ['#second=-5', null, /not a whole number/],
  ]) {
    test(`a link ${hash}`, {timeout: 60000}, async function () {
      const clock = SECOND + 3600;
      const session = await open(clock, {url: PAGE_URL + hash});
      const {page} = session;
      assert.match(await text(page, '#pinned'), says);
      const seeded = pinned === null ? clock : pinned;
      assert.match(await text(page, '#clock-second'), new RegExp(`^Clock second ${seeded} `));
      await act(page, [['paste', L9_REPLIES]]);
      await check(hash, session, seeded, L9_REPLIES, L9_RUNS);
      // Every session of the page, Start again's too.
      await page.evaluate((s) => window.pinClock(s), clock + 60);
      await button(page, 'Start again').click();
      await act(page, [['line', '40 0 95 -7'], ['line', '0'], ['line', '0']]);
      await check(`${hash}, again`, session, pinned === null ? clock + 60 : pinned,
                  '40 0 95 -7\n0\n0\n', [[1, 1, '40', '0', '95', '-7']]);
      await close(session, hash);
    });
  }

  test('a link from doe-sim-class names the session: beside its second, in its files\' ' +
       'names, and kept with it', {timeout: 90000}, async function () {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-class-'));
    try {
      // (name, as it goes into a file's name)
      const students = [['Ann O\'Brien / Lee', 'Ann-O-Brien-Lee'],
                        ['Ἀριστοτέλης', 'Ἀριστοτέλης'], ['李小龍', '李小龍']];
      fs.writeFileSync(path.join(dir, 'roster.csv'),
                       'name\n' + students.map(([name]) => `"${name}"\n`).join(''));
      const assigned = spawnSync(CLASS, ['assign', 'roster.csv'], {cwd: dir, encoding: 'utf8'});
      assert.equal(assigned.status, 0, assigned.stderr);
      const links = assigned.stdout.trim().split('\n').slice(1).map((row) => row.slice(row.lastIndexOf('#')));
      for (const [i, [name, part]] of students.entries()) {
        const second = Number(/#second=(\d+)&/.exec(links[i])[1]);
        const session = await open(SECOND, {url: PAGE_URL + links[i]});
        const {page} = session;
        session.second = second;
        assert.equal(await page.evaluate(() => document.querySelector('#clock-second').textContent),
                     `Clock second ${second} (${new Date(second * 1000).toISOString().slice(0, 19).replace('T', ' ')} UTC)` +
                     ` · session of ${name}`);
        await act(page, [['line', '30 -5 37 -3'], ['line', '1'], ['line', '0']]);
        await waitForOutput(page, 'perform another experiment');
        const file = `doe-sim-${second}-${part}.csv`;
        const csv = await download(session, 'Download CSV', file);
        fs.writeFileSync(path.join(dir, file), csv);
        const checked = spawnSync(CHECK, [file], {cwd: dir, encoding: 'utf8'});
        assert.equal(checked.status, 0, checked.stdout);
        assert.match(checked.stdout, /: genuine/);
        // Kept with its name, and resumed with it.
        await page.reload();
        await waitForOutput(page, 'Enter the level of factor A:');
        const resume = await page.$$('::-p-aria([role="button"])');
        const labels = await Promise.all(resume.map((b) => b.evaluate((e) => e.getAttribute('aria-label') || '')));
        const at = labels.findIndex((label) => label.startsWith('Resume'));
        assert.match(labels[at], new RegExp(` · ${name.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')} · 2 runs · running$`));
        await resume[at].click();
        await page.waitForFunction(() => document.querySelector('#runs').getAttribute('aria-rowcount') === '3');
        assert.equal(await download(session, 'Download CSV', file), csv);
        await close(session, name);
      }
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
  });

  test('the largest second a link takes', {timeout: 60000}, async function () {
    const session = await open(SECOND, {url: `${PAGE_URL}#second=${2 ** 53}`});
    assert.equal(await text(session.page, '#clock-second'),
                 `Clock second ${2 ** 53} (285428751-11-12 07:36:32 UTC)`);
    // Its low 32 bits are 0: the runs of the second 0.
    await act(session.page, [['line', '30 -5 37 -3'], ['line', '0'], ['line', '0']]);
    await waitForEnd(session.page);
    const at2 = (await shown(session.page)).transcript;
    const zero = await open(0);
    await act(zero.page, [['line', '30 -5 37 -3'], ['line', '0'], ['line', '0']]);
    await waitForEnd(zero.page);
    assert.equal(at2, (await shown(zero.page)).transcript);
    assert.equal(at2, runAt(2 ** 32, '30 -5 37 -3\n0\n0\n').out);
    await close(zero, 'second 0');
    await close(session, '2^53');
  });

  test('a reload, then Resume, gives the same transcript and notebook, and goes on',
       {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    const first = L9_REPLIES.split('\n').slice(0, 20).join('\n') + '\n';
    await act(page, [['paste', first], ['keys', '1']]);
    await page.waitForFunction((n) => document.querySelector('#runs').getAttribute('aria-rowcount') === String(n),
                               {}, 1 + 12);
    await page.waitForFunction(() => document.querySelector('[role="log"]').getAttribute('aria-busy') === 'false');
    const before = await shown(page);
    // A reload, at another time of the clock.
    await page.evaluate((s) => window.pinClock(s), SECOND + 600);
    await page.reload();
    await page.evaluate((s) => window.pinClock(s), SECOND + 600);
    await waitForOutput(page, 'Enter the level of factor A:');
    assert.equal((await shown(page)).transcript, 'Enter the level of factor A:\t\n');
    const resume = await buttonsNamed(page, 'Resume');
    assert.equal(resume.length, 1, 'one kept session');
    const name = await resume[0].evaluate((e) => e.getAttribute('aria-label'));
    assert.equal(name, 'Resume the session of 2026-12-15 09:30:00 UTC · 12 runs · running');
    await resume[0].click();
    await page.waitForFunction((n) => document.querySelector('#runs').getAttribute('aria-rowcount') === String(n),
                               {}, 1 + 12);
    await page.waitForFunction(() => document.querySelector('[role="log"]').getAttribute('aria-busy') === 'false');
    const after = await shown(page);
    // The same but for the status, which says what was resumed.
    assert.match(after.status, /^Resumed the session of 2026-12-15 09:30:00 UTC: /);
    assert.deepEqual({...after, status: before.status}, before);
    assert.match(await page.evaluate(() => document.querySelector('#clock-second').textContent),
                 /^Clock second 1797327000 /);
    // It goes on where it stopped, and is kept as one session.
    const rest = L9_REPLIES.split('\n').slice(20).join('\n');
    await act(page, [['paste', rest]]);
    await check('resumed', session, SECOND, L9_REPLIES, L9_RUNS);
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    const kept = await buttonsNamed(page, 'Resume');
    assert.deepEqual(await Promise.all(kept.map((e) => e.evaluate((b) => b.getAttribute('aria-label')))),
                     ['Resume the session of 2026-12-15 09:30:00 UTC · 27 runs · ended']);
    // Forget it: nothing is listed, after a reload too.
    await (await buttonsNamed(page, 'Forget the session'))[0].click();
    assert.equal((await buttonsNamed(page, 'Resume')).length, 0);
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    assert.equal((await buttonsNamed(page, 'Resume')).length, 0);
    await close(session, 'resume');
  });

  test('a session of many experiments, sent in parts and reloaded midway, is kept whole: ' +
       'Resume gives it back byte for byte, and it goes on', {timeout: 240000}, async function () {
    // 13 experiments of 10 runs each, the L9's rows in turn: two pastes of
    // 6 experiments, and one more typed.
    const rows = L9_RUNS.filter(([, replicate]) => replicate === 1).map(([, , ...levels]) => levels);
    const experiment = (e) => (e ? '1\n' : '') + rows[e % 9].join(' ') + '\n' + '1\n'.repeat(9) + '0\n';
    const pastes = [0, 1].map((p) => Array.from({length: 6}, (_, e) => experiment(6 * p + e)).join(''));
    const typed = experiment(12) + '0\n';
    const runs = Array.from({length: 130}, (_, i) => [Math.floor(i / 10) + 1, i % 10 + 1,
                                                     ...rows[Math.floor(i / 10) % 9]]);
    const session = await open(SECOND);
    const {page} = session;
    const runsMade = (n) => page.waitForFunction((count) =>
      document.querySelector('#runs').getAttribute('aria-rowcount') === String(count + 1),
      {timeout: 30000}, n);
    await act(page, [['paste', pastes[0]]]);
    await runsMade(60);
    // Kept a moment later; the next paste is written as a part of its own.
    await storedWhen(page, (now) => assert.equal(now[0][2].runs, 60));
    await act(page, [['paste', pastes[1]]]);
    await runsMade(120);
    const stored = await storedWhen(page, (now) => assert.equal(now[0][2].runs, 120));
    assert.equal(stored.length, 1);
    assert.ok(stored[0][2].parts >= 2, `written in ${stored[0][2].parts} part`);
    assert.equal(stored[0][1], pastes[0] + pastes[1]);
    await page.waitForFunction(() => document.querySelector('[role="log"]').getAttribute('aria-busy') === 'false');
    const before = await shown(page);
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    const resume = await buttonsNamed(page, 'Resume');
    assert.deepEqual(await Promise.all(resume.map((b) => b.evaluate((e) => e.getAttribute('aria-label')))),
                     ['Resume the session of 2026-12-15 09:30:00 UTC · 120 runs · running']);
    await resume[0].click();
    await runsMade(120);
    await page.waitForFunction(() => document.querySelector('[role="log"]').getAttribute('aria-busy') === 'false');
    const after = await shown(page);
    assert.deepEqual({...after, status: before.status}, before);
    // It goes on, and is kept as one session, whole.
    await act(page, typed.trimEnd().split('\n').map((line) => ['line', line]));
    const input = pastes.join('') + typed;
    await check('many experiments', session, SECOND, input, runs);
    const whole = await storedWhen(page, (now) => assert.equal(now[0][2].finished, true));
    assert.deepEqual(whole.map(([, kept, record]) => [kept, record.runs]), [[input, 130]]);
    await close(session, 'many experiments');
  });

  test('sessions an earlier page kept in local storage are moved over, and resume as they were',
       {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    // The L9 with 3 replicates, its replies as that page kept them: a line
    // sent again and again, once with its count.
    const input = [];
    for (const line of L9_REPLIES.split(/(?<=\n)/)) {
      if (input.length && input[input.length - 1][0] === line) input[input.length - 1][1]++;
      else input.push([line, 1]);
    }
    await page.evaluate((kept) => localStorage.setItem('doe-sim.session.earlier', JSON.stringify(
      {version: 1, second: 1797327000, created: 1, runs: 27, ended: false, finished: true,
       target: '900', input: kept})), input);
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    const resume = await buttonsNamed(page, 'Resume');
    assert.deepEqual(await Promise.all(resume.map((b) => b.evaluate((e) => e.getAttribute('aria-label')))),
                     ['Resume the session of 2026-12-15 09:30:00 UTC · 27 runs · ended']);
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
    await resume[0].click();
    await check('moved over', session, SECOND, L9_REPLIES, L9_RUNS);
    assert.equal(await page.evaluate(() => document.querySelector('#target').value), '900');
    await close(session, 'moved over');
  });

  test('End input is kept too, and Forget all forgets every session', {timeout: 90000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['line', '30 -5 37 -3'], ['keys', '1'], ['end']]);
    await waitForEnd(page);
    const before = await shown(page);
    for (const at of [SECOND + 10, SECOND + 20]) {
      await page.evaluate((s) => window.pinClock(s), at);
      await button(page, 'Start again').click();
      await act(page, [['line', '20 -10 16 0']]);
      // A session is kept from its first run: the run is made before the
      // reload.
      await waitForOutput(page, 'repeat the analysis');
    }
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    const resume = await buttonsNamed(page, 'Resume');
    assert.equal(resume.length, 3);
    await resume[2].click();
    await waitForEnd(page);
    assert.deepEqual(await shown(page), before);
    await button(page, 'Forget all sessions').click();
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    assert.equal((await buttonsNamed(page, 'Resume')).length, 0);
    await close(session, 'forget all');
  });

  test('Check a results file says what doe-sim-check says', {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['paste', L9_REPLIES]]);
    const csv = (await check('results to check', session, SECOND, L9_REPLIES, L9_RUNS)).csv;
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-check-'));
    try {
      // (file name, contents)
      const lines = csv.split('\n');
      const edited = [...lines];
      edited[14] = edited[14].replace(/,([^,]*)$/, (_, v) => ',' + (Number(v) + 0.001).toFixed(3));
      const files = [
        [`doe-sim-${SECOND}.csv`, csv],
        [`ann_doe-sim-${SECOND} (1).csv`, edited.join('\n')],
        [`doe-sim-${SECOND + 1}.csv`, csv],
        ['no-second.csv', csv],
        [`batch_doe-sim-${PAST_2_32}.csv`,
         runAt(SECOND, '', [BATCH, `--second=${PAST_2_32}`, '--sep=;',
                            path.join(EXAMPLES, 'l9.csv'), '2']).out],
      ];
      for (const [name, contents] of files) fs.writeFileSync(path.join(dir, name), contents, 'latin1');
      const input = await page.waitForSelector(
        'xpath/.//input[@type="file"][@id=//label[normalize-space()="Check a results file"]/@for]');
      await input.uploadFile(...files.map(([name]) => path.join(dir, name)));
      await page.waitForFunction((n) => {
        const items = document.querySelectorAll('#check-results li');
        return items.length === n && !Array.from(items).some((li) => /checking…$/.test(li.textContent));
      }, {timeout: 60000}, files.length);
      const said = await page.evaluate(() =>
        Array.from(document.querySelectorAll('#check-results li'), (li) => li.textContent));
      // A name without a second is checked at the page's, the session's.
      const terminal = files.map(([name]) => spawnSync(
        CHECK, [...(/doe-sim-\d/.test(name) ? [] : [`--second=${SECOND}`]), name],
        {cwd: dir, encoding: 'latin1'}).stdout.trim());
      assert.deepEqual(said, terminal);
      assert.match(said[0], /^doe-sim-1797327000\.csv: genuine/);
      assert.match(said[1], /: not genuine: line 15 \(experiment 5, replicate 2\)/);
      assert.match(said[4], /^batch_doe-sim-4296201863\.csv: genuine/);
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
    await close(session, 'check');
  });

  // (name, what the page finds instead of storage before it loads, what
  // it puts in storage before a reload, what it says)
  for (const [name, setUp, stored, says] of [
    ['storage refused', () => {
      for (const name of ['indexedDB', 'localStorage']) {
        Object.defineProperty(window, name, {
          get() { throw new DOMException('refused', 'SecurityError'); },
        });
      }
    }, null, /This session will not be kept: the browser does not let this page keep sessions\./],
    ['a database that will not open', () => {
      IDBFactory.prototype.open = function () {
        throw new DOMException('refused', 'InvalidStateError');
      };
    }, null, /This session will not be kept: the browser does not let this page keep sessions\./],
    ['storage full', () => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('full', 'QuotaExceededError');
      };
    }, null, /This session will not be kept: the browser has no room for it\./],
    ['values this page did not write', null, () => {
      localStorage.setItem('doe-sim.session.x', '{not json');
      localStorage.setItem('doe-sim.session.y', JSON.stringify({version: 1, second: -1}));
    }, /2 stored sessions were not written by this page and are left out\./],
  ]) {
    test(`${name}: the page works as ever`, {timeout: 60000}, async function () {
      const session = await open(SECOND, {beforeLoad: setUp});
      const {page} = session;
      if (stored) {
        await page.evaluate(stored);
        await page.reload();
        await waitForOutput(page, 'Enter the level of factor A:');
      }
      await act(page, [['paste', L9_REPLIES]]);
      await check(name, session, SECOND, L9_REPLIES, L9_RUNS);
      await page.waitForFunction((s) => new RegExp(s).test(document.querySelector('#saved-note').textContent),
                                 {}, says.source);
      await close(session, name);
    });
  }
});

suite('nothing changes a session, or passes a check, by accident', function () {
  const L9_DESIGN = fs.readFileSync(path.join(EXAMPLES, 'l9.csv'), 'latin1');

  // Drops files, [name, contents (text)], on the element selector finds,
  // as a person drags them there from a file manager.
  async function dropFiles(page, selector, files) {
    await page.evaluate((where, given) => {
      const target = document.querySelector(where);
      const data = new DataTransfer();
      for (const [name, contents] of given) {
        data.items.add(new File([contents], name, {type: 'text/csv'}));
      }
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true,
                                                  dataTransfer: data}));
      }
    }, selector, files);
  }

  // The file control labelled label.
  function fileControl(page, label) {
    return page.waitForSelector(
      `xpath/.//input[@type="file"][@id=//label[normalize-space()="${label}"]/@for]`);
  }

  // Waits until the check list has n entries, each with its verdict, and
  // returns them.
  async function verdicts(page, n) {
    await page.waitForFunction((count) => {
      const items = document.querySelectorAll('#check-results li');
      return items.length === count &&
        !Array.from(items).some((li) => /checking…$/.test(li.textContent));
    }, {timeout: 60000}, n);
    return page.evaluate(() =>
      Array.from(document.querySelectorAll('#check-results li'), (li) => li.textContent));
  }

  // What doe-sim-check says of files, [name, contents], written under
  // their names.
  function checkSays(files) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-check-'));
    try {
      for (const [name, contents] of files) fs.writeFileSync(path.join(dir, name), contents, 'latin1');
      const result = spawnSync(CHECK, files.map(([name]) => name), {cwd: dir, encoding: 'latin1'});
      return result.stdout.trim().split('\n');
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
  }

  const text = (page, selector) =>
    page.evaluate((s) => document.querySelector(s).textContent, selector);

  // Clicks the first button whose accessible name begins with start.
  async function clickNamed(page, start) {
    await page.waitForFunction((s) => Array.from(document.querySelectorAll('button'))
      .some((b) => (b.getAttribute('aria-label') || b.textContent).startsWith(s)), {}, start);
    await page.evaluate((s) => Array.from(document.querySelectorAll('button'))
      .find((b) => (b.getAttribute('aria-label') || b.textContent).startsWith(s)).click(), start);
  }

  // A session of two runs, its CSV, and a copy with a run changed.
  async function twoRuns() {
    const session = await open(SECOND);
    await act(session.page, [['line', '30 -5 37 -3'], ['line', '1']]);
    await session.page.waitForFunction(
      () => document.querySelector('#runs').getAttribute('aria-rowcount') === '3');
    const csv = await download(session);
    const lines = csv.split('\n');
    lines[2] = lines[2].replace(/,([^,]*)$/, (_, v) => ',' + (Number(v) + 1));
    return {session, csv, edited: lines.join('\n')};
  }

  test('files dropped on Check a results file are checked, never run', {timeout: 90000},
       async function () {
    const {session, csv, edited} = await twoRuns();
    const {page} = session;
    const before = await shown(page);
    const files = [[`doe-sim-${SECOND}.csv`, csv], [`edited-doe-sim-${SECOND}.csv`, edited],
                   [`doe-sim-${SECOND + 1}.csv`, csv]];
    const expected = checkSays(files);
    assert.match(expected[0], /: genuine/);
    assert.match(expected[1], /: not genuine/);
    // On the control itself, and on its row.
    for (const where of ['#check-file', '.check']) {
      await dropFiles(page, where, files);
      assert.deepEqual(await verdicts(page, files.length), expected, `dropped on ${where}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await shown(page), before, 'the session changed');
    assert.equal(await text(page, '#design-status'), '');
    await close(session, 'drop on check');
  });

  test('a design dropped on Run a design is chosen, and runs with Run; dropped elsewhere, nothing ' +
       'is', {timeout: 90000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    await setReplicates(page, 1);
    for (const where of ['[role="log"]', 'body', '#runs', '#chart', 'header']) {
      await dropFiles(page, where, [['l9.csv', L9_DESIGN]]);
      assert.equal(await text(page, '#drop-note'),
                   'l9.csv was not used: drop a design file on Run a design to run it, or ' +
                   'results files on Check a results file to check them.', `dropped on ${where}`);
    }
    await dropFiles(page, 'main', [['a.csv', L9_DESIGN], ['b.csv', L9_DESIGN]]);
    assert.match(await text(page, '#drop-note'), /^2 files were not used: /);
    // Two files on Run a design: one design at a time.
    await dropFiles(page, '.design', [['a.csv', L9_DESIGN], ['b.csv', L9_DESIGN]]);
    assert.match(await text(page, '#design-status'), /drop one design file at a time\. Nothing was chosen\.$/);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const still = await shown(page);
    assert.equal(still.transcript, 'Enter the level of factor A:\t\n');
    assert.deepEqual([still.replies, still.rows], [[], []]);
    // One on its field: it is chosen, and runs with Run.
    await dropFiles(page, '#design-file', [['l9.csv', L9_DESIGN]]);
    await page.waitForFunction(() => document.querySelector('#design-summary').textContent ===
      '9 configurations × 1 replicate = 9 runs');
    assert.equal(await page.evaluate(() => document.querySelector('#design-choice').selectedOptions[0].textContent),
                 'Your file: l9.csv');
    assert.equal((await shown(page)).transcript, 'Enter the level of factor A:\t\n');
    await button(page, 'Run').click();
    await page.waitForFunction(() => document.querySelector('#runs').getAttribute('aria-rowcount') === '10' &&
      document.querySelector('[role="log"]').textContent.endsWith('(0=no, 1=yes)?\n\n'));
    assert.equal(await text(page, '#drop-note'), '');
    assert.equal(await download(session),
                 runAt(SECOND, '', [BATCH, path.join(EXAMPLES, 'l9.csv'), '1']).out);
    await close(session, 'drop a design');
  });

  test('files chosen together are read one at a time, each for itself', {timeout: 90000},
       async function () {
    const {session, csv, edited} = await twoRuns();
    const {page} = session;
    await setReplicates(page, 1);
    // Another session, that the design runs in; the program that reads
    // files has not started yet.
    await button(page, 'Start again').click();
    await waitForOutput(page, 'Enter the level of factor A:');
    const files = [[`doe-sim-${SECOND}.csv`, csv], [`edited-doe-sim-${SECOND}.csv`, edited]];
    // Both choices in one go, as fast as no person could make them.
    await page.evaluate((design, results) => {
      function choose(input, given) {
        const data = new DataTransfer();
        for (const [name, contents] of given) data.items.add(new File([contents], name));
        input.files = data.files;
        input.dispatchEvent(new Event('change', {bubbles: true}));
      }
      choose(document.querySelector('#design-file'), design);
      choose(document.querySelector('#check-file'), results);
    }, [['l9.csv', L9_DESIGN]], files);
    assert.deepEqual(await verdicts(page, files.length), checkSays(files));
    await page.waitForFunction(() => document.querySelector('#design-summary').textContent ===
      '9 configurations × 1 replicate = 9 runs');
    await button(page, 'Run').click();
    await page.waitForFunction(() => document.querySelector('#runs').getAttribute('aria-rowcount') === '10' &&
      document.querySelector('[role="log"]').textContent.endsWith('(0=no, 1=yes)?\n\n'));
    assert.equal(await download(session),
                 runAt(SECOND, '', [BATCH, path.join(EXAMPLES, 'l9.csv'), '1']).out);
    await close(session, 'one file at a time');
  });

  // Stands in for the browser's storage running short: a session's record
  // that is not there yet is refused while window.sessionRoom records are
  // (Infinity at first). The records there are those the page first
  // listed once it loaded, and those it put and did not delete since.
  // (Only the first listing: a later one may have read the records before
  // a delete.)
  function roomForSessions() {
    window.sessionRoom = Infinity;
    const there = new Set();
    let listed = false;
    const {put, getAll} = IDBObjectStore.prototype;
    const remove = IDBObjectStore.prototype.delete;
    IDBObjectStore.prototype.getAll = function (...args) {
      const request = getAll.apply(this, args);
      if (this.name === 'sessions' && !listed) {
        listed = true;
        request.addEventListener('success', () => {
          for (const record of request.result) there.add(record.key);
        });
      }
      return request;
    };
    IDBObjectStore.prototype.put = function (value, ...rest) {
      if (this.name === 'sessions') {
        if (!there.has(value.key) && there.size >= window.sessionRoom) {
          throw new DOMException('full', 'QuotaExceededError');
        }
        there.add(value.key);
      }
      return put.call(this, value, ...rest);
    };
    IDBObjectStore.prototype.delete = function (key) {
      if (this.name === 'sessions') there.delete(key);
      return remove.call(this, key);
    };
  }

  test('when storage runs short, the oldest sessions go first, the 20 most recent never, ' +
       'and the session is kept again once there is room', {timeout: 90000}, async function () {
    const session = await open(SECOND, {beforeLoad: roomForSessions});
    const {page} = session;
    // 25 sessions of earlier days, created 1 to 25, as an earlier page
    // kept them, in local storage: moved to the database at the reload.
    await page.evaluate(() => {
      for (let n = 1; n <= 25; n++) {
        localStorage.setItem(`doe-sim.session.old${n}`, JSON.stringify(
          {version: 1, second: 1797000000 + n, created: n, runs: 1, ended: false,
           finished: false, input: [[`${n}\n`, 1]]}));
      }
    });
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    assert.equal((await buttonsNamed(page, 'Resume')).length, 25);
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
    let stored = await storedSessions(page);
    assert.deepEqual(stored.map(([created, input]) => [created, input]),
                     Array.from({length: 25}, (_, i) => [25 - i, `${25 - i}\n`]));
    // Room for 22: the 4 oldest go.
    await page.evaluate(() => { window.sessionRoom = 22; });
    // A session is kept from its first run.
    const runsMade = (n) => page.waitForFunction((count) =>
      document.querySelector('#runs').getAttribute('aria-rowcount') === String(count + 1), {}, n);
    await act(page, [['line', '30 -5 37 -3']]);
    await runsMade(1);
    stored = await storedWhen(page, (now) => assert.equal(now[0][1], '30 -5 37 -3\n'));
    assert.deepEqual(stored.slice(1).map(([created]) => created),
                     Array.from({length: 21}, (_, i) => 25 - i));
    // Room for 5, and a new session: 20 others are kept, this one is not.
    await page.evaluate((s) => window.pinClock(s), SECOND + 60);
    await button(page, 'Start again').click();
    await page.evaluate(() => { window.sessionRoom = 5; });
    await act(page, [['line', '20 -10 16 0'], ['line', '1']]);
    await runsMade(2);
    await page.waitForFunction(() => /This session will not be kept: the browser has no room for it\./
      .test(document.querySelector('#saved-note').textContent));
    stored = await storedSessions(page);
    assert.equal(stored.length, 20);
    assert.equal(stored[0][1], '30 -5 37 -3\n', 'the most recent were forgotten');
    // Storage that recovers: it is kept a moment after its next change,
    // input and all.
    await page.evaluate(() => { window.sessionRoom = 21; });
    await act(page, [['line', '0']]);
    stored = await storedWhen(page, (now) => assert.equal(now.length, 21));
    assert.equal(stored[0][1], '20 -10 16 0\n1\n0\n');
    await page.waitForFunction(() => document.querySelector('#saved-note').textContent ===
      'This session is kept again: there is room for it now.');
    // Room freed by Forget: kept again at once.
    await page.evaluate(() => { window.sessionRoom = 20; });
    await button(page, 'Start again').click();
    await act(page, [['line', '40 0 95 -7']]);
    await runsMade(1);
    await page.waitForFunction(() => /no room/.test(document.querySelector('#saved-note').textContent));
    await clickNamed(page, 'Forget the session of');
    stored = await storedWhen(page, (now) => assert.equal(now[0][1], '40 0 95 -7\n'));
    assert.equal(stored.length, 20);
    await close(session, 'room');
  });

  test('Forget all says the session is no longer kept, and Keep this session keeps it again',
       {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['line', '40 0 95 -7']]);
    await button(page, 'Start again').click();
    await act(page, [['line', '30 -5 37 -3']]);
    await button(page, 'Forget all sessions').click();
    assert.equal(await text(page, '#saved-note'),
                 'Every kept session is forgotten, this one too: it will no longer be kept in ' +
                 'this browser. To keep it again, press Keep this session; a session begun with ' +
                 'Start again is kept as usual.');
    await act(page, [['line', '1']]);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await storedSessions(page), []);
    await button(page, 'Keep this session').click();
    await storedWhen(page, (now) => assert.deepEqual(now.map(([, input]) => input), ['30 -5 37 -3\n1\n']));
    assert.equal(await page.evaluate(() => document.querySelector('#keep-session').hidden), true);
    await close(session, 'forget all, keep again');
  });

  test('a session open in two tabs loses neither tab\'s replies', {timeout: 90000},
       async function () {
    const session = await open(SECOND);
    const first = session.page;
    await act(first, [['line', '30 -5 37 -3']]);
    await waitForOutput(first, 'repeat the analysis');
    // The same page in a second tab, where the session is resumed.
    const second = await session.context.newPage();
    second.on('pageerror', (error) => session.problems.push(`page error: ${error.message}`));
    await second.goto(session.url);
    await waitForOutput(second, 'Enter the level of factor A:');
    await clickNamed(second, 'Resume the session of');
    await waitForOutput(second, 'repeat the analysis');
    await act(second, [['line', '1'], ['line', '0'], ['line', '0']]);
    await waitForEnd(second);
    await first.bringToFront();
    await act(first, [['line', '0'], ['line', '1'], ['line', '20 -10 16 0']]);
    await waitForOutput(first, 'The observed performance of this run is:\t' +
                        performances(runAt(SECOND, '30 -5 37 -3\n0\n1\n20 -10 16 0\n').out)[1]);
    // Both tabs reloaded: each one's replies are kept.
    await second.reload();
    await first.reload();
    await waitForOutput(first, 'Enter the level of factor A:');
    await storedWhen(first, (now) => assert.deepEqual(now.map(([, input]) => input).sort(),
                     ['30 -5 37 -3\n0\n1\n20 -10 16 0\n', '30 -5 37 -3\n1\n0\n0\n']));
    await second.close();
    await close(session, 'two tabs');
  });

  test('the chart draws each run in its configuration\'s column', {timeout: 90000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['paste', L9_REPLIES]]);
    await waitForEnd(page);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const values = performances(runAt(SECOND, L9_REPLIES).out).map(Number);
    // Each configuration's runs, in the order of its first run.
    const columns = new Map();
    L9_RUNS.forEach(function ([, , ...levels], i) {
      const key = levels.join(' ');
      if (!columns.has(key)) columns.set(key, []);
      columns.get(key).push(values[i]);
    });
    const expected = Array.from(columns, ([key, runs]) =>
      `${key}: ${runs.length} runs, from ${Math.min(...runs)} to ${Math.max(...runs)}`).join('; ') + '.';
    const described = await page.evaluate(() => {
      const chart = document.querySelector('#chart');
      return document.getElementById(chart.getAttribute('aria-describedby')).textContent;
    });
    assert.equal(described, expected);
    await close(session, 'chart');
  });

  test('failures are seen, and a program that failed to start is started again',
       {timeout: 90000}, async function () {
    const session = await open(SECOND, {beforeLoad: () => {
      // The second copy of the program, the one that reads files, fails
      // to start.
      let started = 0;
      const instantiate = WebAssembly.instantiate;
      WebAssembly.instantiate = function (...args) {
        if (++started === 2) return Promise.reject(new Error('no memory for the program'));
        return instantiate.apply(this, args);
      };
    }});
    const {page} = session;
    await page.waitForFunction(() => /cannot be read/.test(document.querySelector('#design-status').textContent));
    assert.match(await text(page, '#design-status'),
                 /^L9 orthogonal array cannot be read: .*no memory for the program/);
    assert.ok(session.problems.some((problem) => /no memory for the program/.test(problem)),
              `not on the console: ${session.problems}`);
    session.problems.length = 0;
    // The next file starts the program afresh.
    await setReplicates(page, 1);
    const design = await fileControl(page, 'Design file');
    await design.uploadFile(path.join(EXAMPLES, 'l9.csv'));
    await page.waitForFunction(() => document.querySelector('#design-summary').textContent ===
      '9 configurations × 1 replicate = 9 runs');
    await button(page, 'Run').click();
    await page.waitForFunction(() => document.querySelector('#runs').getAttribute('aria-rowcount') === '10');
    // An exception in the page: in the status line, and on the console.
    await page.evaluate(() => { URL.createObjectURL = undefined; });
    await button(page, 'Download CSV').click();
    await page.waitForFunction(() => /createObjectURL/.test(document.querySelector('#status').textContent));
    assert.match(await text(page, '#status'),
                 /^Something went wrong in the page: .*createObjectURL.*\. Download the CSV/);
    assert.ok(session.problems.some((problem) => /createObjectURL/.test(problem)),
              `not on the console: ${session.problems}`);
    session.problems.length = 0;
    await close(session, 'failures');
  });
});

suite('the CSV for the user\'s spreadsheet', function () {
  // (the browser's language, the separator it gets at first)
  for (const [language, separator] of [['en-US', ','], ['de-DE', ';'], ['fr-FR', ';']]) {
    test(`a browser in ${language}: the CSV with ${separator === ',' ? 'commas' : 'semicolons'} ` +
         'at first, both forms doe-sim-batch\'s and genuine', {timeout: 90000}, async function () {
      const speaks = new Function(
        `Object.defineProperty(navigator, 'languages', {get: () => ['${language}']});` +
        `Object.defineProperty(navigator, 'language', {get: () => '${language}'});`);
      const session = await open(SECOND, {beforeLoad: speaks});
      const {page} = session;
      assert.equal(await page.evaluate(() => document.querySelector('#csv-form').value), separator);
      await act(page, [['paste', L9_REPLIES]]);
      await waitForEnd(page);
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-csv-'));
      try {
        for (const form of [separator, separator === ',' ? ';' : ',']) {
          await page.select('#csv-form', form);
          const csv = await download(session);
          assert.equal(csv, runAt(SECOND, '', [BATCH, `--sep=${form}`, path.join(EXAMPLES, 'l9.csv'), '3']).out,
                       `the CSV with ${form}`);
          const file = path.join(dir, `doe-sim-${SECOND}.csv`);
          fs.writeFileSync(file, csv, 'latin1');
          const checked = spawnSync(CHECK, [file], {encoding: 'utf8'});
          assert.equal(checked.status, 0, checked.stdout);
          // The effects in the same form, as doe-sim-analyze gives them
          // for that file.
          const effects = await saveDownload(session, () => button(page, 'Download effects CSV').click());
          const analyzed = spawnSync(ANALYZE, ['--csv=effects', file], {encoding: 'utf8'});
          assert.equal(effects.bytes.toString('utf8'), analyzed.stdout, `the effects with ${form}`);
        }
      } finally {
        fs.rmSync(dir, {recursive: true, force: true});
      }
      await close(session, language);
    });
  }
});

suite('the analysis', function () {
  // What doe-sim-analyze says of csv with args.
  function analyzeSays(csv, args) {
    const result = spawnSync(ANALYZE, [...args, '-'], {input: csv, encoding: 'utf8'});
    assert.equal(result.status, 0, `doe-sim-analyze ${args}: ${result.stderr}`);
    return result.stdout;
  }

  // The Main effects table as CSV, a missing figure as an empty field,
  // and the plots' text alternatives.
  function effectsShown(page) {
    return page.evaluate(() => {
      const table = Array.from(document.querySelectorAll('table')).find(
        (t) => t.caption && t.caption.textContent === 'Main effects');
      const header = Array.from(table.tHead.rows[0].cells, (c) => c.textContent);
      const rows = Array.from(table.tBodies[0].rows, (tr) =>
        Array.from(tr.cells, (c) => (c.textContent === '—' ? '' : c.textContent)).join(','));
      return {
        csv: [header.join(','), ...rows].join('\n') + '\n',
        plots: Array.from(document.querySelectorAll('#effects-plots svg'), (svg) => svg.getAttribute('aria-label')),
        runs: document.querySelector('#analysis-runs').textContent,
      };
    });
  }

  test('the L9 with replicates: Main effects and its CSV are doe-sim-analyze\'s, for each S/N',
       {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['paste', L9_REPLIES]]);
    await waitForEnd(page);
    const csv = await download(session);
    for (const kind of ['nominal', 'variance', 'smaller', 'larger']) {
      await page.select('#sn-kind', kind);
      const expected = analyzeSays(csv, [`--sn=${kind}`, '--csv=effects']);
      await page.waitForFunction((wanted) => {
        const rows = Array.from(document.querySelectorAll('#effects tbody tr'), (tr) =>
          Array.from(tr.cells, (c) => (c.textContent === '—' ? '' : c.textContent)).join(','));
        return rows.join('\n') === wanted;
      }, {timeout: 10000}, expected.trimEnd().split('\n').slice(1).join('\n'));
      const shown_ = await effectsShown(page);
      assert.equal(shown_.csv, expected.replace('factor,level,mean,sn', 'factor,level,mean,S/N'), kind);
      assert.match(shown_.runs, /^27 runs in 9 experiments, 3 runs each\n/);
      // Each panel tells its points: the means, then the S/N, A to D.
      const rows = expected.trimEnd().split('\n').slice(1).map((line) => line.split(','));
      const told = [2, 3].flatMap((column) => [0, 1, 2, 3].map((f) =>
        rows.slice(3 * f, 3 * f + 3).map((r) => `${r[column] === '' ? 'none' : r[column]} at ${r[1]}`).join(', ')));
      // (Each with its band, where there is an error: see the analyses of
      // variance's test.)
      assert.deepEqual(shown_.plots.map((label) => label.replace(/^.*: /, '').replace(/ ± \S+/g, '')),
                       told, kind);
      const saved = await saveDownload(session, () => button(page, 'Download effects CSV').click());
      assert.equal(saved.name, `doe-sim-${SECOND}-effects.csv`);
      assert.equal(saved.bytes.toString('utf8'), expected, `${kind}: the effects CSV`);
    }
    await close(session, 'analysis');
  });
});

suite('a target for step 2', function () {
  const flat = (text) => text.replace(/\s+/g, ' ').trim();

  test('Target mean: step 2 says what doe-sim-analyze --target says; a target that is ' +
       'no number is said beside the field; the target is kept with the session',
       {timeout: 120000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await act(page, [['paste', L9_REPLIES]]);
    await waitForEnd(page);
    const csv = await download(session);
    const reading = () => page.evaluate(() =>
      document.querySelector('#analysis-reading').textContent);
    const target = await page.waitForSelector('::-p-aria([name="Target mean"][role="textbox"])');
    for (const [typed, argument] of [['900', '900'], ['1,5e3', '1.5e3']]) {
      await target.click({count: 3});
      await target.type(typed);
      await page.waitForFunction((t) => document.querySelector('#analysis-reading').textContent
        .includes(`Target ${t}:`), {timeout: 10000}, String(Number(argument)));
      const report = spawnSync(ANALYZE, [`--target=${argument}`, '-'],
                               {input: csv, encoding: 'utf8'}).stdout;
      const said = report.slice(report.indexOf('Target '), report.indexOf('\n\nPrediction at'));
      assert.ok(flat(await reading()).endsWith(flat(said)), `${typed}: ${said}`);
    }
    await target.click({count: 3});
    await target.type('nine hundred');
    await page.waitForFunction(() => document.querySelector('#target-note').textContent !== '',
                               {timeout: 10000});
    assert.equal(await page.evaluate(() => document.querySelector('#target-note').textContent),
                 'The target must be a number from -1e+100 to 1e+100.');
    assert.equal(await target.evaluate((e) => e.getAttribute('aria-invalid')), 'true');
    assert.ok(!(await reading()).includes('Target '));
    // Smaller-the-better has no step 2, and says so.
    await target.click({count: 3});
    await target.type('900');
    await page.select('#sn-kind', 'smaller');
    await page.waitForFunction(() => /no step 2|has none/.test(
      document.querySelector('#target-note').textContent), {timeout: 10000});
    await page.select('#sn-kind', 'variance');
    await page.waitForFunction(() => document.querySelector('#target-note').textContent === '',
                               {timeout: 10000});
    // Through a reload, Resume brings the target back.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    const resume = await buttonsNamed(page, 'Resume');
    await resume[0].click();
    await page.waitForFunction(() => document.querySelector('#target').value === '900',
                               {timeout: 10000});
    await page.waitForFunction(() => document.querySelector('#analysis-reading').textContent
      .includes('Target 900:'), {timeout: 30000});
    await close(session, 'a target');
  });
});

suite('the analyses of variance, the prediction and Confirm', function () {
  // The second of the session: its L9 x3 puts step 1 at A = 20, B = -10,
  // C = 95, D = 0, no row of the L9, and pools two factors of the S/N.
  const SECOND_ANOVA = 1797100007;

  // An analysis of variance as the page shows it, by its caption: each row
  // as doe-sim-analyze --csv=anova writes it for response, a missing
  // figure as an empty field.
  function anovaShown(page, caption, response) {
    return page.evaluate((wanted, prefix) => {
      const table = Array.from(document.querySelectorAll('table')).find(
        (t) => t.caption && t.caption.textContent === wanted);
      return {
        header: Array.from(table.tHead.rows[0].cells, (c) => c.textContent),
        rows: Array.from(table.tBodies[0].rows, (tr) => [prefix, ...Array.from(
          tr.cells, (c) => (c.textContent === '—' ? '' : c.textContent))].join(',')),
      };
    }, caption, response);
  }

  // Checks that the rows shown (as anovaShown gives them) read as
  // doe-sim-analyze --csv=anova's rows written: the same sources and df,
  // the same figures missing; each figure in fixed notation, with at least
  // the CSV's six significant digits, and each p with two, "< 0.0001"
  // below.
  function assertReadAs(shown, written) {
    assert.equal(shown.length, written.length, `${shown.join('\n')}\nagainst\n${written.join('\n')}`);
    for (const [i, row] of shown.entries()) {
      const cells = row.split(',');
      const wanted = written[i].split(',');
      const where = `${row} against ${written[i]}`;
      assert.deepEqual(cells.slice(0, 3), wanted.slice(0, 3), where);
      for (let c = 3; c < wanted.length; c++) {
        const [text, value] = [cells[c], Number(wanted[c])];
        if (wanted[c] === '' || text === '') {
          assert.equal(text, wanted[c], where);
        } else if (c === 6 && text === '< 0.0001') {
          assert.ok(value < 0.0001, where);
        } else {
          assert.match(text, /^-?\d+(\.\d+)?$/, where);
          const within = c === 6 ? 0.05 * value : 1e-5 * Math.abs(value) + 1e-12;
          assert.ok(Math.abs(Number(text) - value) <= within, `${where}: column ${c}`);
        }
      }
    }
  }

  const texts = (page) => page.evaluate(() => ({
    effects: Array.from(document.querySelectorAll('#effects tbody tr'),
                        (tr) => Array.from(tr.cells, (c) => c.textContent).join(',')),
    prediction: document.querySelector('#analysis-prediction').textContent,
    confirmations: document.querySelector('#analysis-confirmations').textContent,
    plots: Array.from(document.querySelectorAll('#effects-plots svg'), (svg) => svg.getAttribute('aria-label')),
  }));

  // The block of doe-sim-analyze's report that starts with start.
  // The paragraph of report that begins with start, its lines as the page
  // shows them: the terminal's wrapping at 78 columns undone, each item,
  // verdict and note on a line of its own.
  const block = (report, start) => {
    const at = report.indexOf(`\n${start}`);
    assert.ok(at >= 0, `no ${start} in\n${report}`);
    const end = report.indexOf('\n\n', at + 1);
    const wrapped = report.slice(at + 1, end < 0 ? report.length : end + 1).trimEnd().split('\n');
    const lines = [];
    for (const line of wrapped) {
      if (!lines.length ||
          /^(- |within: |outside: |cannot be compared|\(Its S\/N|Prediction at|Confirmation at)/.test(line)) {
        lines.push(line);
      } else {
        lines[lines.length - 1] += ' ' + line.trimStart();
      }
    }
    return lines.join('\n');
  };

  test('Replicates starts at 3; the L9 run once has no levels of step 1, no prediction ' +
       'there and no Confirm, and says why', {timeout: 120000}, async function () {
    const session = await open(SECOND_ANOVA, {url: `${PAGE_URL}#second=${SECOND_ANOVA}`});
    const {page} = session;
    const count = await page.waitForSelector('::-p-aria([name="Replicates"][role="spinbutton"])');
    assert.equal(await count.evaluate((input) => input.value), '3');
    await page.select('#design-choice', 'l9');
    await count.click({count: 3});
    await count.type('1');
    await page.waitForFunction(() => / × 1 replicate = 9 runs/.test(
      document.querySelector('#design-summary').textContent));
    await button(page, 'Run').click();
    await page.waitForFunction(() => / is done: 9 runs/.test(
      document.querySelector('#design-status').textContent), {timeout: 60000});
    await page.waitForFunction(() => !document.querySelector('#confirm-why').hidden,
                               {timeout: 10000});
    const csv = await download(session);
    const report = spawnSync(ANALYZE, ['-'], {input: csv, encoding: 'utf8'}).stdout;
    const shown = await texts(page);
    // The page says it as doe-sim-analyze does, without the terminal's
    // words on what to type.
    assert.equal(shown.prediction,
                 block(report, 'No levels of step 1').replace(/ Run each configuration .*$/, ''));
    assert.match(report, /\nNo levels of step 1, and so no prediction there: /);
    assert.equal(await page.evaluate(() => document.querySelector('#confirm').disabled), true);
    // Said beside the button, and in its description, not in the status
    // line, which a screen reader would read at every run.
    assert.equal(await page.evaluate(() => document.querySelector('#confirm-why').textContent),
                 'Confirm tries the prediction at the levels of step 1, which need an S/N: run ' +
                 'each configuration two or more times (Replicates 2 or more).');
    assert.equal(await page.evaluate(() => document.querySelector('#confirm-status').textContent),
                 '');
    assert.deepEqual(await page.evaluate(() =>
      document.querySelector('#confirm').getAttribute('aria-describedby').split(' ')),
                     ['confirm-why', 'confirm-hint']);
    await close(session, 'the L9 run once');
  });

  test('the L9 x3: both tables, the bands and the prediction are doe-sim-analyze\'s; ' +
       'Confirm adds a genuine experiment kept apart, through a reload', {timeout: 180000},
       async function () {
    const session = await open(SECOND_ANOVA, {url: `${PAGE_URL}#second=${SECOND_ANOVA}`});
    const {page} = session;
    const confirm = () => page.evaluate(() => document.querySelector('#confirm').disabled);
    assert.equal(await confirm(), true, 'Confirm without runs');
    await page.select('#design-choice', 'l9');
    const count = await page.waitForSelector('::-p-aria([name="Replicates"][role="spinbutton"])');
    await count.click({count: 3});
    await count.type('3');
    await page.waitForFunction(() => / × 3 replicates = 27 runs/.test(
      document.querySelector('#design-summary').textContent));
    await button(page, 'Run').click();
    await page.waitForFunction(() => / is done: 27 runs/.test(
      document.querySelector('#design-status').textContent), {timeout: 60000});
    await page.waitForFunction(() => !document.querySelector('#confirm').disabled, {timeout: 10000});
    const shownBefore = {
      mean: await anovaShown(page, 'ANOVA for the mean', 'mean'),
      sn: await anovaShown(page, 'ANOVA for S/N', 'sn'),
      texts: await texts(page),
    };

    // Confirm, from the keyboard: one more experiment at the levels of
    // step 1, 3 runs, typed in; the program is left asking for another.
    // (Before any download: Firefox keeps the keys from the page after
    // one.)
    // What the status line says, and whether Confirm can be pressed then,
    // noted in the page as it happens.
    await page.evaluate(() => {
      window.confirmSaid = [];
      new MutationObserver(() => window.confirmSaid.push({
        text: document.querySelector('#confirm-status').textContent,
        disabled: document.querySelector('#confirm').disabled,
      })).observe(document.querySelector('#confirm-status'),
                  {childList: true, characterData: true, subtree: true});
    });
    await page.focus('#confirm');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /^Confirmation, experiment 10: /.test(
      document.querySelector('#confirm-status').textContent), {timeout: 30000});
    const statuses = await page.evaluate(() => window.confirmSaid);
    assert.match(statuses[0].text, /^Confirming: 3 runs at A = 20, B = -10, C = 95, D = 0, /);
    assert.equal(statuses[0].disabled, true, 'Confirm while its runs are typed');
    // The focus, lost while it was disabled, is back on Confirm.
    await page.waitForFunction(() => document.activeElement === document.querySelector('#confirm'),
                               {timeout: 5000});
    await page.waitForFunction(() => document.querySelector('[role="log"]').textContent.endsWith(
      'Would you like to perform another experiment (0=no, 1=yes)?\n\n'));
    const confirmed = await download(session);
    assert.equal(confirmed.trimEnd().split('\n').length, 1 + 30);
    assert.match(confirmed, /\n10,3,20,-10,95,0,[^,\n]+\n$/);
    // The L9's runs, before Confirm.
    const csv = confirmed.split('\n').slice(0, 1 + 27).join('\n') + '\n';

    // The analyses of variance, cell by cell, the bands and the prediction,
    // as they were before Confirm, and still are.
    const analyzed = spawnSync(ANALYZE, ['--csv=anova', '-'], {input: csv, encoding: 'utf8'});
    assert.equal(analyzed.status, 0, analyzed.stderr);
    const expected = analyzed.stdout.trimEnd().split('\n').slice(1);
    const {mean, sn} = shownBefore;
    assert.deepEqual(mean.header, ['source', 'df', 'SS', 'MS', 'F', 'p', 'contribution %']);
    assert.deepEqual(sn.header, mean.header);
    assertReadAs([...mean.rows, ...sn.rows], expected);
    // Those of this session that doe-sim-analyze writes with an exponent.
    assert.ok(expected.some((row) => /,\d(\.\d+)?e\+0[6-9],/.test(row)), 'no SS of a million');
    assert.ok(mean.rows.some((row) => row.includes(',< 0.0001,')), 'no p below 0.0001');
    assert.ok(sn.rows.some((row) => row.includes(' (pooled)')), 'nothing pooled in the S/N');
    const report = spawnSync(ANALYZE, ['-'], {input: csv, encoding: 'utf8'}).stdout;
    const before = shownBefore.texts;
    assert.equal(before.prediction, block(report, 'Prediction at'));
    assert.equal(before.confirmations, '');
    // Each level's band is two standard errors of its average: for the
    // means, each of 3 experiments of 3 runs, 2 sqrt(error MS) / 3; for the
    // S/N, 2 sqrt(error MS / 3).
    const errorMs = (response) => Number(expected.find((row) => row.startsWith(`${response},error,`))
      .split(',')[4]);
    const bands = before.plots.map((label) => Array.from(label.matchAll(/ ± (\S+) at /g), (m) => Number(m[1])));
    for (const [i, band] of bands.entries()) {
      const wanted = i < 4 ? 2 * Math.sqrt(errorMs('mean')) / 3 : 2 * Math.sqrt(errorMs('sn') / 3);
      assert.equal(band.length, 3, before.plots[i]);
      for (const b of band) assert.ok(Math.abs(b - wanted) < 1e-4 * wanted, `${before.plots[i]}: ${wanted}`);
    }
    assert.deepEqual((await anovaShown(page, 'ANOVA for S/N', 'sn')).rows, sn.rows);

    // The runs are genuine, and the confirmation is doe-sim-analyze's of
    // the runs outside the design.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-confirm-'));
    try {
      const file = path.join(dir, 'confirmed.csv');
      fs.writeFileSync(file, confirmed);
      const checked = spawnSync(CHECK, [`--second=${SECOND_ANOVA}`, file], {encoding: 'utf8'});
      assert.equal(checked.status, 0, checked.stdout + checked.stderr);
      const withDesign = spawnSync(ANALYZE, [`--design=${path.join(EXAMPLES, 'l9.csv')}`, file],
                                   {encoding: 'utf8'});
      assert.equal(withDesign.status, 0, withDesign.stderr);
      const after = await texts(page);
      const confirmation = block(withDesign.stdout, 'Confirmation at');
      assert.equal(after.confirmations, confirmation);
      assert.equal(statuses[statuses.length - 1].text,
                   `Confirmation, experiment 10: ${confirmation.split('\n').pop()}`);
      assert.deepEqual(after.effects, before.effects, 'the effects moved with the confirmation');
      assert.deepEqual((await anovaShown(page, 'ANOVA for the mean', 'mean')).rows, mean.rows);
      const effectsCsv = await saveDownload(session, () => button(page, 'Download effects CSV').click());
      assert.equal(effectsCsv.bytes.toString('utf8'),
                   spawnSync(ANALYZE, ['--csv=effects', '-'], {input: csv, encoding: 'utf8'}).stdout);
      const marked = await page.evaluate(() => Array.from(document.querySelectorAll('#runs tr.confirmation'),
                                                          (tr) => tr.cells[0].textContent));
      assert.deepEqual(marked, ['10 (confirmation)', '10 (confirmation)', '10 (confirmation)']);

      // A reload, and Resume: experiment 10 is still the confirmation.
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.reload();
      await waitForOutput(page, 'Enter the level of factor A:');
      assert.equal((await texts(page)).confirmations, '', 'a new session has no confirmation');
      const resume = [];
      for (const element of await page.$$('button')) {
        if ((await element.evaluate((e) => e.getAttribute('aria-label') || '')).startsWith('Resume')) {
          resume.push(element);
        }
      }
      assert.equal(resume.length, 1);
      await resume[0].click();
      await page.waitForFunction((n) => document.querySelector('#runs').getAttribute('aria-rowcount') === String(n),
                                 {timeout: 30000}, 1 + 30);
      await page.waitForFunction((wanted) => document.querySelector('#analysis-confirmations').textContent === wanted,
                                 {timeout: 10000}, confirmation);
      assert.deepEqual((await texts(page)).effects, before.effects);
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
    await close(session, 'confirm');
  });
});

suite('a long session', function () {
  test('100,000 pasted runs: every line and every run can be reached and saved',
       {timeout: 300000}, async function () {
    const RUNS = 100000;
    const session = await open(SECOND);
    const {page} = session;
    // Every configuration three times, then one configuration repeated:
    // the levels as the page lists them.
    const levels = await page.evaluate(() =>
      Array.from(document.querySelectorAll('table.levels tbody tr'),
                 (tr) => Array.from(tr.cells, (td) => td.textContent).slice(1)));
    const lines = [];
    const runs = [];
    for (const a of levels[0]) for (const b of levels[1]) for (const c of levels[2]) {
      for (const d of levels[3]) {
        lines.push(`${a} ${b} ${c} ${d}`, '1', '1', '0', '1');
        const experiment = runs.length / 3 + 1;
        for (const r of [1, 2, 3]) runs.push([experiment, r, a, b, c, d]);
      }
    }
    const repeated = levels.map((l) => l[1]);
    lines.push(repeated.join(' '));
    for (let run = runs.length + 1; run < RUNS; run++) lines.push('1');
    lines.push('0', '0');
    for (let r = 1; runs.length < RUNS; r++) runs.push([82, r, ...repeated]);
    const sheet = lines.join('\n') + '\n';

    await act(page, [['paste', sheet]]);
    await page.waitForFunction(() => 'exitStatus' in document.querySelector('#status').dataset,
                               {timeout: 240000, polling: 250});
    // Only the rows and lines near sight are in the document, and each row
    // stands where its place puts it, however the views got there.
    async function nearSightOnly(when) {
      const drawn = await page.evaluate(() => {
        const body = document.querySelector('#runs tbody');
        const top = body.getBoundingClientRect().top;
        return {
          rows: Array.from(body.rows, (tr) => [Number(tr.getAttribute('aria-rowindex')),
                                               tr.getBoundingClientRect().top - top,
                                               tr.getBoundingClientRect().height]),
          lines: document.querySelectorAll('[role="log"] .line').length,
        };
      });
      assert.ok(drawn.rows.length < 100 && drawn.lines < 200,
                `${when}: ${drawn.rows.length} rows and ${drawn.lines} lines drawn`);
      // (Within half a row: the engines round a row's height to their own
      // units, which adds up over 100,000 rows.)
      const misplaced = drawn.rows.filter(([place, at, height]) => Math.abs(at - (place - 2) * height) > height / 2);
      assert.deepEqual(misplaced, [], `${when}: rows out of their places`);
    }
    await nearSightOnly('after the runs');
    const terminal = runAt(SECOND, sheet);
    assert.equal(terminal.status, 0);
    assert.equal(await page.evaluate(() => document.querySelector('#status').dataset.exitStatus),
                 '0');

    // The transcript, saved whole, is the terminal's output with each
    // reply on a line of its own where the program took it.
    const saved = (await download(session, 'Download transcript',
                                  `doe-sim-${SECOND}-transcript.txt`))
      .split('\n');
    const output = [];
    let next = 0;
    for (const line of saved) {
      if (next < lines.length && line === lines[next]) next++;
      else output.push(line);
    }
    assert.equal(next, lines.length, 'replies missing from the saved transcript');
    assert.ok(output.join('\n') === terminal.out, 'the saved transcript is not the terminal\'s');

    // The CSV has every run.
    const values = performances(terminal.out);
    const rows = runs.map((run, i) => [...run, values[i]].join(','));
    const csv = await download(session);
    assert.ok(csv === [CSV_HEADER, ...rows].join('\n') + '\n', 'the CSV is not every run');
    // The analysis, which followed the runs as they came, is
    // doe-sim-analyze's for the CSV; experiment 82 repeats a configuration,
    // so its runs are more runs of that configuration's experiment.
    const analyzed = spawnSync(ANALYZE, ['--csv=effects', '-'], {input: csv, encoding: 'utf8'});
    assert.equal(analyzed.status, 0, analyzed.stderr);
    await page.waitForFunction(() => /^100000 runs in 81 experiments/.test(
      document.querySelector('#analysis-runs').textContent));
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#effects tbody tr'),
      (tr) => Array.from(tr.cells, (c) => (c.textContent === '—' ? '' : c.textContent)).join(','))),
                     analyzed.stdout.trimEnd().split('\n').slice(1));

    // What a reader sees of the box box after scrolling it to its start or
    // end: the items fully in sight, below what covers the box's top (the
    // table's header), each as its place and its text (cells joined by
    // commas). slack is how far, in pixels, an item may stand out.
    async function inSight(box, items, end, {covered = null, slack = 0} = {}) {
      await page.evaluate((selector, atEnd) => {
        const element = document.querySelector(selector);
        element.scrollTop = atEnd ? element.scrollHeight : 0;
      }, box, end);
      await page.evaluate(() => new Promise(
        (resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      return page.evaluate((selector, itemSelector, coverSelector, px) => {
        const element = document.querySelector(selector);
        const bounds = element.getBoundingClientRect();
        const top = coverSelector ?
          element.querySelector(coverSelector).getBoundingClientRect().bottom : bounds.top;
        return Array.from(element.querySelectorAll(itemSelector))
          .filter((item) => {
            const at = item.getBoundingClientRect();
            return at.top >= top - px && at.bottom <= bounds.bottom + px;
          })
          .map((item) => [item.getAttribute('aria-rowindex'),
                          item.cells ? Array.from(item.cells, (td) => td.textContent).join(',') :
                                       item.textContent]);
      }, box, items, covered, slack);
    }

    // The first and last lines of the transcript, scrolled to.
    const linesInSight = async (end) =>
      (await inSight('[role="log"]', '.line', end)).map(([, text]) => text);
    assert.deepEqual((await linesInSight(false)).slice(0, 3),
                     ['Enter the level of factor A:\t', lines[0], 'Enter the level of factor B:\t']);
    assert.deepEqual((await linesInSight(true)).slice(-3),
                     ['Would you like to perform another experiment (0=no, 1=yes)?', '', '0']);

    // The first and last rows of the notebook, scrolled to, each at its
    // place.
    const rowsInSight = (end) => inSight('.runs', 'tbody tr', end, {covered: 'thead', slack: 1});
    assert.equal(await page.evaluate(() => document.querySelector('table#runs').getAttribute('aria-rowcount')),
                 String(RUNS + 1));
    assert.deepEqual((await rowsInSight(false))[0], ['2', rows[0]]);
    const bottom = await rowsInSight(true);
    assert.deepEqual(bottom[bottom.length - 1], [String(RUNS + 1), rows[RUNS - 1]]);
    await nearSightOnly('after scrolling');
    // A little back, and forth again, row by row as a wheel scrolls.
    for (const by of [-400, -400, 300]) {
      await page.evaluate((px) => {
        document.querySelector('.runs').scrollTop += px;
        document.querySelector('[role="log"]').scrollTop += px;
      }, by);
      await page.evaluate(() => new Promise(
        (resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await nearSightOnly(`after scrolling by ${by} px`);
    }
    // The whole session is kept, to be resumed after a reload.
    await page.reload();
    await waitForOutput(page, 'Enter the level of factor A:');
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#saved-list button'),
                                                          (b) => b.getAttribute('aria-label'))),
                     ['Resume the session of 2026-12-15 09:30:00 UTC · 100000 runs · ended',
                      'Forget the session of 2026-12-15 09:30:00 UTC · 100000 runs · ended']);
    assert.equal(await page.evaluate(() => document.querySelector('#saved-note').textContent), '');
    await close(session, '100,000 runs');
  });
});

suite('the page at desktop and phone width', function () {
  // (name, viewport)
  for (const [name, viewport] of [
    ['desktop', {width: 1280, height: 900}],
    ['phone', {width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true}],
  ]) {
    test(name, {timeout: 60000}, async function () {
      const session = await open(SECOND, {viewport});
      const {page} = session;
      await act(page, [['paste', L9_REPLIES.split('\n').slice(0, 34).join('\n') + '\n']]);
      await waitForOutput(page, 'Enter the level of factor B:');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const layout = await page.evaluate(() => {
        const box = (e) => e.getBoundingClientRect();
        const input = document.querySelector('input');
        return {
          scrollWidth: document.documentElement.scrollWidth,
          field: {width: box(input).width, height: box(input).height,
                  fontSize: parseFloat(getComputedStyle(input).fontSize)},
          // The notebook's columns fit without scrolling sideways.
          // (A table in a box of its own that scrolls sideways, as the
          // analyses of variance have on a phone: the box.)
          tableFits: Array.from(document.querySelectorAll('table'), (t) => (
            t.parentElement.classList.contains('table-box') ? t.parentElement : t))
            .every((t) => t.getBoundingClientRect().right <= t.parentElement.getBoundingClientRect().right + 1),
          cutCells: Array.from(document.querySelectorAll('th, td'))
            .filter((cell) => cell.scrollWidth > cell.clientWidth)
            .map((cell) => cell.textContent),
          widest: Math.max(...Array.from(document.querySelectorAll('button, input, [role="log"]'),
                                         (e) => box(e).right)),
        };
      });
      assert.ok(layout.scrollWidth <= viewport.width,
                `${name}: the page scrolls sideways (${layout.scrollWidth} px)`);
      assert.ok(layout.widest <= viewport.width, `${name}: a control sticks out`);
      assert.ok(layout.tableFits, `${name}: a table is wider than its place`);
      assert.deepEqual(layout.cutCells, [], `${name}: cells too narrow for their text`);
      assert.ok(layout.field.width >= 150 && layout.field.height >= 36,
                `${name}: the reply field is too small: ${JSON.stringify(layout.field)}`);
      // Phones zoom into a field whose text is under 16 px.
      assert.ok(layout.field.fontSize >= 16, `${name}: field text ${layout.field.fontSize} px`);
      // The notebook reads as a table: a header row and a row per run.
      await page.evaluate(() => document.querySelector('table#runs').scrollIntoView());
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const rows = [];
      for (const row of await page.$$('::-p-aria([role="row"])')) {
        if (await row.evaluate((e) => Boolean(e.closest('table#runs')))) rows.push(row);
      }
      const runs = await page.evaluate(() => document.querySelectorAll('#runs tbody tr').length);
      assert.ok(runs > 0, `${name}: no runs in the notebook`);
      assert.equal(rows.length, runs + 1, `${name}: rows as a screen reader finds them`);
      // Parts out of sight are laid out only when scrolled to; the picture
      // of the whole page shows them all, as a reader scrolling finds them.
      await page.addStyleTag({content: '#log .block { content-visibility: visible !important; }'});
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      fs.mkdirSync(SCREENSHOTS, {recursive: true});
      await page.screenshot({path: path.join(SCREENSHOTS, `${name}-${engine}.png`), fullPage: true});
      await close(session, name);
    });
  }
});
