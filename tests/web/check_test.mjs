// Drives the web page's Check a results file as an instructor would, in
// each of Debian's headless Chromium and Firefox ESR that is installed (or
// those DOE_SIM_BROWSERS names), and compares each line it shows, byte for
// byte, with the line doe-sim-check prints for the same file at the same
// second: with a second typed in the page's field, doe-sim-check
// --second=N FILE, whatever the file's name says; with the field as the
// page filled it, doe-sim-check FILE for a file whose name gives a second,
// and doe-sim-check --second=N FILE, N the field's, for one whose name
// gives none.
//
// Usage: node check_test.mjs PAGE.html TERMINAL-DOE-SIM

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {closePage, engineSuites, openPage, otherRequests} from './browsers.mjs';

const [pageArg, binaryArg] = process.argv.slice(2);
if (!pageArg || !binaryArg) {
  console.error('usage: node check_test.mjs PAGE.html TERMINAL-DOE-SIM');
  process.exit(2);
}
const PAGE_URL = pathToFileURL(path.resolve(pageArg)).href;
const BINARY = path.resolve(binaryArg);
const PROGRAMS = path.dirname(BINARY);
const BATCH = path.join(PROGRAMS, 'doe-sim-batch');
const CHECK = path.join(PROGRAMS, 'doe-sim-check');
const ANALYZE = path.join(PROGRAMS, 'doe-sim-analyze');
const EXAMPLES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'examples');
const L9 = path.join(EXAMPLES, 'l9.csv');

// The second the page's clock shows, and the one its link pins; files are
// made at these and at a third.
const CLOCK = 1797327000;  // 2026-12-15 09:30:00 UTC
const LINKED = 1797400123;
const OTHER = 2 ** 32 + 1234567;
const FIELD_LABEL = 'Second to check at';

// Runs a program; returns its standard output (as Latin-1, byte for byte)
// and exit status.
function run(command, args, {cwd, input} = {}) {
  const result = spawnSync(command, args, {cwd, input, timeout: 60000, maxBuffer: 1 << 28});
  assert.equal(result.error, undefined, `${command}: ${result.error}`);
  return {out: result.stdout.toString('latin1'), status: result.status};
}

// doe-sim-batch's results for the L9 at second, replicated.
const results = (second, replicates = 1) =>
  run(BATCH, [`--second=${second}`, L9, String(replicates)]).out;

// text, a performance as doe-sim prints it, rounded half up to decimals
// (no more than it has), in decimal digits, as a spreadsheet shows it.
function roundedText(text, decimals) {
  const [whole, fraction = ''] = text.split('.');
  if (fraction.length <= decimals) return text;
  const up = Number(fraction[decimals]) >= 5 ? 1n : 0n;
  const digits = String(BigInt(whole + fraction.slice(0, decimals)) + up)
    .padStart(decimals + 1, '0');
  return `${digits.slice(0, -decimals)}.${digits.slice(-decimals)}`;
}

// csv with each performance made by change(text, row index).
function withPerformances(csv, change) {
  const [header, ...rows] = csv.trimEnd().split('\n');
  return [header, ...rows.map(function (row, i) {
    const at = row.lastIndexOf(',');
    return row.slice(0, at + 1) + change(row.slice(at + 1), i);
  })].join('\n') + '\n';
}

// ---- The browsers ----

let browser;
// Registers the suite body once for each engine, as "name (engine)".
const suite = engineSuites((each, started) => {
  browser = started;
});

// Opens the page at hash with its clock at CLOCK, once its first prompt
// is shown.
async function open(hash = '') {
  const session = await openPage(browser, PAGE_URL + hash, {
    beforeLoad: (ms) => { Date.now = () => ms; },
    beforeLoadArgs: [CLOCK * 1000 + 789],
  });
  await session.page.waitForFunction(() =>
    (document.querySelector('[role="log"]') || {textContent: ''}).textContent
      .includes('Enter the level of factor A:'), {timeout: 30000});
  return session;
}

async function close(session, name) {
  try {
    assert.deepEqual(session.problems, [], `${name}: the page logged problems`);
    assert.deepEqual(otherRequests(session), [], `${name}: the page made requests besides itself`);
  } finally {
    await closePage(session);
  }
}

// The control labelled label, as a person with a screen reader finds it.
const labelled = (page, label, type) => page.waitForSelector(
  `xpath/.//input[@type="${type}"][@id=//label[normalize-space()="${label}"]/@for]`);

// Chooses the files at paths on Check a results file, and returns the
// lines the page shows once each has its verdict.
async function checked(page, paths) {
  await (await labelled(page, 'Check a results file', 'file')).uploadFile(...paths);
  return verdicts(page, paths.length);
}

async function verdicts(page, n) {
  await page.waitForFunction((count) => {
    const items = document.querySelectorAll('#check-results li');
    return items.length === count &&
      !Array.from(items).some((li) => /checking…$/.test(li.textContent));
  }, {timeout: 60000}, n);
  return page.evaluate(() => Array.from(document.querySelectorAll('#check-results li'),
                                        (li) => ({text: li.textContent, children: li.children.length})));
}

// What doe-sim-check says of the file at file, run in its folder so that
// it names it as the page does; with the second given when there is one.
function checkSays(file, second) {
  const args = second === null ? [] : [`--second=${second}`];
  return run(CHECK, [...args, path.basename(file)], {cwd: path.dirname(file)}).out.replace(/\n$/, '');
}

// ---- The tests ----

suite('Check a results file says what doe-sim-check says', function () {
  let dir;
  before(function () { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-check-page-')); });
  after(function () { fs.rmSync(dir, {recursive: true, force: true}); });

  // Writes contents to name in folder (under dir); returns its path.
  function file(folder, name, contents) {
    fs.mkdirSync(path.join(dir, folder), {recursive: true});
    const where = path.join(dir, folder, name);
    fs.writeFileSync(where, contents, 'latin1');
    return where;
  }

  test('each file, at the second typed in, or its name\'s, or the field\'s, in doe-sim-check\'s ' +
       'words', {timeout: 120000}, async function () {
    const session = await open(`#second=${LINKED}&name=Ann`);
    const {page} = session;
    const field = await labelled(page, FIELD_LABEL, 'number');
    // The link's second, not the clock's.
    assert.equal(await field.evaluate((input) => input.value), String(LINKED));

    const linked = results(LINKED, 3);
    const other = results(OTHER);
    const lab = file('a', 'lab.csv', linked);
    file('a', 'results.csv', linked);
    const effects = run(ANALYZE, ['--csv=effects', path.join(dir, 'a', 'results.csv')]);
    assert.equal(effects.status, 0);
    const transcript = run(BINARY, [], {input: '20 -10 16 0\n1\n0\n30 -5 37 -3\n0\n0\n'});
    // (path, what the line must say, besides being doe-sim-check's)
    const cases = [
      [file('a', `ann_doe-sim-${OTHER} (1).csv`, other),
       `: genuine: 9 runs, all as simulated at second ${OTHER} (from its name)`],
      [lab, `: genuine: 27 runs, all as simulated at second ${LINKED} (given)`],
      [file('a', 'one-decimal.csv', withPerformances(linked, (y) => roundedText(y, 1))),
       ': genuine (rounded to 1 decimal): 27 runs'],
      [file('a', `doe-sim-${LINKED}-two.csv`, withPerformances(linked, (y) => roundedText(y, 2))),
       ': genuine (rounded to 2 decimals): 27 runs'],
      // As many decimals as doe-sim prints: nothing rounded.
      [file('a', 'three.csv', withPerformances(linked, (y) => roundedText(y, 3))),
       `: genuine: 27 runs, all as simulated at second ${LINKED} (given)`],
      [file('a', 'mixed.csv',
            withPerformances(linked, (y, i) => roundedText(y, [2, 1, 3][i % 3]))),
       ': genuine (rounded to 1 decimal): 27 runs'],
      [file('a', `digit_doe-sim-${LINKED}.csv`, withPerformances(linked, (y, i) =>
        (i === 4 ? y.slice(0, -1) + String((Number(y.slice(-1)) + 1) % 10) : y))),
       ': not genuine: line 6 (experiment 2, replicate 2) has '],
      [file('a', 'l9.csv', fs.readFileSync(L9, 'latin1')),
       ': this is a design, not results: run it (doe-sim-batch, or Run a design in the web ' +
       'page), then check the results it gives'],
      [file('a', 'effects.csv', effects.out),
       ': this is a table of effects (doe-sim-analyze --csv=effects), not results: check the ' +
       'results it was made from'],
      [file('a', `session-doe-sim-${LINKED}.txt`, transcript.out),
       ': this is a transcript of doe-sim\'s dialogue, not results: check the CSV of the ' +
       'session\'s runs (Download CSV in the web page)'],
      // A name that would move a terminal's cursor, and one of markup.
      [file('a', 'a\x1b[2Jb.csv', other), ': not genuine: line 2 (experiment 1, replicate 1) has '],
      [file('a', '<i>x<i>.csv', linked), ': genuine: 27 runs'],
      // Another lab.csv, from another folder, and the first chosen again.
      [file('b', 'lab.csv', results(LINKED, 2)), ': genuine: 18 runs'],
      [lab, ': genuine: 27 runs'],
    ];
    const said = await checked(page, cases.map(([where]) => where));
    const tags = [' (1 of 3 of that name, ', ' (2 of 3 of that name, ', ' (3 of 3 of that name, '];
    const labs = [];
    for (const [i, [where, says]] of cases.entries()) {
      const name = path.basename(where);
      const withSecond = /doe-sim-\d/.test(name);
      let expected = checkSays(where, withSecond ? null : LINKED);
      if (name === 'lab.csv') {
        const tag = `${tags[labs.length]}${fs.statSync(where).size.toLocaleString('en-US')} bytes)`;
        labs.push(tag);
        expected = name + tag + expected.slice(name.length);
      }
      assert.equal(said[i].text, expected, name);
      assert.equal(said[i].children, 0, `${name}: markup in the list`);
      assert.ok(said[i].text.includes(says), `${said[i].text} does not say ${says}`);
    }
    assert.match(said[1].text, /^lab\.csv \(1 of 3 of that name, [\d,]+ bytes\): genuine/);
    assert.match(said[10].text, /^a\\x1b\[2Jb\.csv: /);
    assert.match(said[11].text, /^<i>x<i>\.csv: /);

    // Another second typed in: the files are checked again, every one at
    // it, as doe-sim-check --second checks them, whatever their names say.
    await field.click({count: 3});
    await field.type(String(OTHER));
    await field.press('Tab');
    await page.waitForFunction((second) =>
      document.querySelector('#check-results li:nth-child(11)') &&
      document.querySelector('#check-results li:nth-child(11)').textContent
        .includes(`at second ${second} (given)`), {timeout: 60000}, OTHER);
    const again = await verdicts(page, cases.length);
    let labsSeen = 0;
    for (const [i, [where]] of cases.entries()) {
      const name = path.basename(where);
      let expected = checkSays(where, OTHER);
      if (name === 'lab.csv') expected = name + labs[labsSeen++] + expected.slice(name.length);
      assert.equal(again[i].text, expected, `${name}, the second typed in`);
    }
    assert.match(again[10].text, /: genuine: 9 runs, all as simulated at second 4296201863 \(given\)$/);
    // The second typed in outranks the one in the name: the same second,
    // now given; another, now not genuine.
    assert.match(again[0].text, /: genuine: 9 runs, all as simulated at second 4296201863 \(given\)$/);
    assert.match(again[3].text, /: not genuine: line 2 .* at second 4296201863 \(given\) gives /);
    assert.match(again[1].text, /: not genuine: line 2 /);

    // The second typed in stays for the next session.
    await page.evaluate(() => Array.from(document.querySelectorAll('button'))
      .find((b) => b.textContent === 'Start again').click());
    await page.waitForFunction(() => document.querySelector('[role="log"]').textContent
      .startsWith('Enter the level of factor A:'));
    assert.equal(await field.evaluate((input) => input.value), String(OTHER));
    await close(session, 'the table of files');
  });

  test('without a link, the field holds the session\'s second', {timeout: 60000},
       async function () {
    const session = await open();
    const {page} = session;
    const field = await labelled(page, FIELD_LABEL, 'number');
    assert.equal(await field.evaluate((input) => input.value), String(CLOCK));
    const lab = file('c', 'lab.csv', results(CLOCK));
    const said = await checked(page, [lab]);
    assert.deepEqual(said, [{text: checkSays(lab, CLOCK), children: 0}]);
    assert.match(said[0].text, /^lab\.csv: genuine: 9 runs, all as simulated at second 1797327000 \(given\)$/);

    // No second at all: said, and what to do.
    await field.click({count: 3});
    await page.keyboard.press('Backspace');
    await field.press('Tab');
    await page.waitForFunction(() => document.querySelector('#check-results li') &&
      document.querySelector('#check-results li').textContent.includes('no second'));
    assert.deepEqual(await verdicts(page, 1), [{
      text: 'lab.csv: cannot be checked: no second: give one to check at, a whole number ' +
            'from 0 to 9007199254740992, or keep doe-sim-SECOND in its name',
      children: 0}]);
    await close(session, 'no link');
  });
});
