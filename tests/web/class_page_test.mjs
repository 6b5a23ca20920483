// Drives the instructor's page, doe-sim-class.html, as an instructor would,
// in each of Debian's headless Chromium and Firefox ESR that is installed
// (or those DOE_SIM_BROWSERS names), and compares what it saves and says
// with doe-sim-class at a terminal: the roster assign writes, the grades
// grade writes for the same files, and their messages (the page gives the
// command's lines without its "doe-sim-class: ").
//
// Usage: node class_page_test.mjs PAGE.html TERMINAL-DOE-SIM-CLASS
//
// doe-sim-batch is taken from beside doe-sim-class, to make the hand-ins.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {closePage, download, engineOf, engineSuites, openPage, otherRequests} from
  './browsers.mjs';

const [pageArg, binaryArg] = process.argv.slice(2);
if (!pageArg || !binaryArg) {
  console.error('usage: node class_page_test.mjs PAGE.html TERMINAL-DOE-SIM-CLASS');
  process.exit(2);
}
const PAGE_URL = pathToFileURL(path.resolve(pageArg)).href;
const CLASS = path.resolve(binaryArg);
const BATCH = path.join(path.dirname(CLASS), 'doe-sim-batch');
const HERE = path.dirname(fileURLToPath(import.meta.url));
const EXAMPLES = path.join(HERE, '..', '..', 'examples');
const L9 = path.join(EXAMPLES, 'l9.csv');
const AXE = fs.readFileSync(path.join(HERE, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

const WORK = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-class-page-'));

// ---- The terminal programs ----

// Runs doe-sim-class with args in cwd: {stdout (bytes), stderr (bytes),
// messages (its standard error's lines without the program's name),
// status}.
function command(args, cwd = WORK) {
  const result = spawnSync(CLASS, args, {cwd, maxBuffer: 1 << 30});
  assert.equal(result.error, undefined);
  const messages = result.stderr.toString('utf8').split('\n').filter(Boolean)
    .map((line) => line.replace(/^doe-sim-class: /, ''));
  return {stdout: result.stdout, stderr: result.stderr, messages, status: result.status};
}

// The results doe-sim-batch writes for the L9, three times, at second.
function resultsAt(second) {
  const result = spawnSync(BATCH, [`--second=${second}`, L9, '3']);
  assert.equal(result.status, 0, result.stderr.toString());
  return result.stdout;
}

// The rows of CSV text as a spreadsheet reads them: fields separated by
// commas, a quoted field's "" a quote, a line end in quotes part of it.
function csvRows(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += text[++i];
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\n') {
      rows.push([...row, field.replace(/\r$/, '')]);
      row = [];
      field = '';
    } else {
      field += c;
    }
  }
  return rows;
}

// Writes files ({relative path: bytes or text}) under dir.
function writeTree(dir, files) {
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), {recursive: true});
    fs.writeFileSync(path.join(dir, name), bytes);
  }
}

// Writes a zip archive at file holding entries ({name: bytes}, or [name,
// bytes] pairs, where a name may be given as its bytes), names as they
// are, however hostile, deflated (Python's zipfile). A name given as bytes
// is stored as they are, without the flag that says a name is UTF-8.
function writeZip(file, entries) {
  const script = 'import json, sys, warnings, zipfile\n' +
    'warnings.simplefilter("ignore")\n' +
    'entries = json.load(sys.stdin)\n' +
    'raw = {}\n' +
    'with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:\n' +
    '    for i, (name, hexname, data) in enumerate(entries):\n' +
    '        if hexname is not None:\n' +
    '            name = ("~%d~" % i).ljust(len(bytes.fromhex(hexname)), "~")\n' +
    '            raw[name.encode()] = bytes.fromhex(hexname)\n' +
    '        z.writestr(zipfile.ZipInfo(name), bytes.fromhex(data), zipfile.ZIP_DEFLATED)\n' +
    'data = open(sys.argv[1], "rb").read()\n' +
    'for placeholder, name in raw.items():\n' +
    '    data = data.replace(placeholder, name)\n' +
    'open(sys.argv[1], "wb").write(data)\n';
  const pairs = Array.isArray(entries) ? entries : Object.entries(entries);
  const result = spawnSync('python3', ['-c', script, file], {
    input: JSON.stringify(pairs.map(([name, bytes]) => [
      typeof name === 'string' ? name : null,
      typeof name === 'string' ? null : Buffer.from(name).toString('hex'),
      Buffer.from(bytes).toString('hex')])),
  });
  assert.equal(result.status, 0, result.stderr.toString());
}

// ---- The class ----

const ROSTER = 'name,id,second,link\n' +
  'Ann Lee,12,1700000000,https://lms.example.org/sim/doe-sim.html#second=1&name=Ann\n' +
  'Bo Chen,13,1700000100,\n' +
  'Zoë Li,14,1700000200,\n' +
  'Cy Dunn,15,1700000300,\n';

// A results file with one performance changed: not genuine.
function tampered(second) {
  const lines = resultsAt(second).toString().split('\n');
  lines[3] = lines[3].replace(/,([-0-9.]+)$/, (_, value) => `,${Number(value) + 1}`);
  return lines.join('\n');
}

// Hand-ins as a course site's download lays them out: Ann's genuine and
// complete, Bo's found by its runs, Zoë's not genuine, Cy's missing; a
// file that is no student's; a PDF, listed with what to do, and hidden
// files that are passed over.
const SUBMISSIONS = {
  'Ann Lee_12_assignsubmission_file_/lab.csv': resultsAt(1700000000),
  'Bo Chen_13_assignsubmission_file_/doe-sim-1700000100.csv':
    resultsAt(1700000100).toString().split('\n').slice(0, 12).join('\n') + '\n',
  'Zoë Li_14_assignsubmission_file_/runs.csv': tampered(1700000200),
  'Zoë Li_14_assignsubmission_file_/notes.pdf': '%PDF-1.4\n',
  'stray/doe-sim-1600000000.csv': resultsAt(1600000000),
  '.DS_Store': 'x',
  '__MACOSX/Ann Lee_12_assignsubmission_file_/._lab.csv': 'x',
};
const SUBMISSION_DIR = path.join(WORK, 'submissions');
writeTree(SUBMISSION_DIR, SUBMISSIONS);
fs.writeFileSync(path.join(WORK, 'roster.csv'), ROSTER);

// The same files loose, as chosen one by one.
const LOOSE = {
  'Ann Lee.csv': SUBMISSIONS['Ann Lee_12_assignsubmission_file_/lab.csv'],
  'doe-sim-1700000100.csv': SUBMISSIONS['Bo Chen_13_assignsubmission_file_/doe-sim-1700000100.csv'],
  'zoe.csv': SUBMISSIONS['Zoë Li_14_assignsubmission_file_/runs.csv'],
};
const LOOSE_DIR = path.join(WORK, 'loose');
writeTree(LOOSE_DIR, LOOSE);

// The course site's zip, and the same entries in a folder of the zip's
// name, which the command grades with the same paths.
fs.mkdirSync(path.join(WORK, 'zipped'));
writeZip(path.join(WORK, 'zipped', 'submissions.zip'), SUBMISSIONS);
writeTree(path.join(WORK, 'unzipped', 'submissions.zip'), SUBMISSIONS);

// A hostile archive: names that climb out, hold control bytes, are not
// UTF-8, come twice or would be a spreadsheet's formula; with what a Mac
// and a system hide, and a file that is not results.
const FORMULA = '=HYPERLINK("example.org","x").csv';
const HOSTILE = [
  ['../evil.csv', resultsAt(1700000000)],
  ['a\u0001b.csv', resultsAt(1700000000)],
  ['Ann Lee_12_assignsubmission_file_/lab.csv', resultsAt(1700000000)],
  ['/root.csv', resultsAt(1700000000)],
  [Buffer.from('M\xfcller_14_assignsubmission_file_/lab.csv', 'latin1'), resultsAt(1700000200)],
  ['C:\\up.csv', resultsAt(1700000000)],
  ['__MACOSX/Ann Lee_12_assignsubmission_file_/._lab.csv', 'x'],
  ['sub\\..\\..\\up.csv', resultsAt(1700000000)],
  ['Ann Lee_12_assignsubmission_file_/lab.csv', tampered(1700000000)],
  ['.DS_Store', 'x'],
  ['Bo Chen_13_assignsubmission_file_/.runs.csv', resultsAt(1700000100)],
  ['Bo Chen_13_assignsubmission_file_/notes.pdf', '%PDF-1.4\n'],
  [FORMULA, resultsAt(1600000000)],
];
writeZip(path.join(WORK, 'zipped', 'hostile.zip'), HOSTILE);
fs.writeFileSync(path.join(WORK, 'zipped', FORMULA), resultsAt(1600000000));

// Files named .zip that cannot be opened as zips, each damaged as its name
// says: a copy of the course site's zip, its end record (the last 22
// bytes) changed at an offset.
function damaged(change) {
  const bytes = Buffer.from(fs.readFileSync(path.join(WORK, 'zipped', 'submissions.zip')));
  const end = bytes.length - 22;
  return change(bytes, end) || bytes;
}
const UNOPENED = {
  'empty.zip': Buffer.alloc(0),
  'not a zip.zip': Buffer.from('name,second\nAnn Lee,1700000000\n'),
  'cut short.zip': damaged((bytes) => bytes.subarray(0, bytes.length - 30)),
  'directory past its end.zip':
    damaged((bytes, end) => { bytes.writeUInt32LE(bytes.readUInt32LE(end + 16) + 5, end + 16); }),
  'directory before its start.zip':
    damaged((bytes, end) => { bytes.writeUInt32LE(bytes.readUInt32LE(end + 16) - 5, end + 16); }),
  'an entry too few.zip': damaged((bytes, end) => {
    bytes.writeUInt16LE(bytes.readUInt16LE(end + 8) - 1, end + 8);
    bytes.writeUInt16LE(bytes.readUInt16LE(end + 10) - 1, end + 10);
  }),
  'entries too many.zip': damaged((bytes, end) => {
    bytes.writeUInt16LE(bytes.readUInt16LE(end + 8) + 40, end + 8);
    bytes.writeUInt16LE(bytes.readUInt16LE(end + 10) + 40, end + 10);
  }),
  'a directory too short.zip':
    damaged((bytes, end) => { bytes.writeUInt32LE(bytes.readUInt32LE(end + 12) - 10, end + 12); }),
};
writeTree(path.join(WORK, 'zipped'), UNOPENED);

// ---- The browsers ----

let browser;
// Registers the suite body once for each engine, as "name (engine)".
const suite = engineSuites((each, started) => {
  browser = started;
});

after(function () {
  fs.rmSync(WORK, {recursive: true, force: true});
});

async function open() {
  const session = await openPage(browser, PAGE_URL);
  return session;
}

// Closes a page after checking that it made no request but for itself
// and logged no error.
async function close(session, name) {
  try {
    assert.deepEqual(session.problems, [], `${name}: the page logged problems`);
    assert.deepEqual(otherRequests(session), [], `${name}: the page made requests`);
  } finally {
    await closePage(session);
  }
}

const texts = (page, selector) =>
  page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));

async function upload(page, selector, ...files) {
  const input = await page.$(selector);
  await input.uploadFile(...files);
}

// Chooses the roster for grading, the hand-ins (with choose), and the
// design; grades, and waits for the outcome.
async function grade(page, choose, {design = '', replicates = '1'} = {}) {
  await upload(page, '#grade-roster', path.join(WORK, 'roster.csv'));
  await choose();
  await page.select('#design', design);
  await page.$eval('#replicates', (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('change', {bubbles: true}));
  }, replicates);
  await page.waitForFunction(() => !document.querySelector('#grade-button').disabled);
  await page.click('#grade-button');
  await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '',
                             {timeout: 30000});
}

// Drops files, [name, contents (base64)], on the element selector finds,
// as a person drags them there from a file manager.
async function dropFiles(page, selector, files) {
  await page.evaluate((where, given) => {
    const target = document.querySelector(where);
    const data = new DataTransfer();
    for (const [name, contents] of given) {
      const bytes = Uint8Array.from(atob(contents), (c) => c.charCodeAt(0));
      data.items.add(new File([bytes], name));
    }
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: data}));
    }
  }, selector, files);
}

const OUTCOME = [
  'Every student has a genuine file of their own',
  'Not every student has a genuine file of their own',
];

suite('Assign seconds', function () {
  const cases = [
    {name: 'the links kept', address: '', args: []},
    {name: 'an address typed', address: 'https://example.org/sim.html',
     args: ['--page=https://example.org/sim.html']},
  ];
  for (const c of cases) {
    test(`the roster saved is doe-sim-class assign's: ${c.name}`, {timeout: 60000}, async function () {
      const session = await open();
      const {page} = session;
      if (c.address) {
        await page.type('#page-address', c.address);
      }
      await upload(page, '#assign-roster', path.join(WORK, 'roster.csv'));
      await page.waitForFunction(() => !document.querySelector('#download-roster').disabled);
      const expected = command(['assign', ...c.args, 'roster.csv']);
      assert.equal(expected.status, 0);
      const saved = await download(session, () => page.click('#download-roster'));
      assert.equal(saved.name, 'roster.csv');
      assert.deepEqual(saved.bytes, expected.stdout);
      // What the command says, as links without the page's full address.
      assert.deepEqual(await texts(page, '#assign-messages li'), expected.messages);
      assert.equal(expected.messages.length, c.address ? 0 : 1);
      const links = await texts(page, '#students td.link');
      assert.equal(links[0], 'https://lms.example.org/sim/doe-sim.html#second=1700000000&name=Ann%20Lee'
        .replace('https://lms.example.org/sim/doe-sim.html', c.address || 'https://lms.example.org/sim/doe-sim.html'));
      assert.equal(await page.$eval('#students a', (a) => a.getAttribute('href')), links[0]);
      await close(session, c.name);
    });
  }

  test('students without a second draw one of their own in the year before now',
       {timeout: 60000}, async function () {
    const session = await open();
    const {page} = session;
    const names = Array.from({length: 200}, (_, i) => `Student ${i}`);
    const file = path.join(WORK, 'new-class.csv');
    fs.writeFileSync(file, `name\n${names.join('\n')}\n`);
    const now = Math.floor(Date.now() / 1000);
    await upload(page, '#assign-roster', file);
    await page.waitForFunction(() => document.querySelectorAll('#students tbody tr').length === 200);
    const seconds = (await texts(page, '#students td.second')).map(Number);
    const year = 365 * 86400;
    for (const second of seconds) {
      assert.ok(second >= now - year - 5 && second < now + 5, `${second} is not in the year before ${now}`);
    }
    assert.equal(new Set(seconds.map((second) => second % 2 ** 32)).size, 200);
    await close(session, 'draws');
    // Drawn again, a class gets other seconds: at most a few alike by chance.
    const other = await open();
    await upload(other.page, '#assign-roster', file);
    await other.page.waitForFunction(
      () => document.querySelectorAll('#students tbody tr').length === 200);
    const again = (await texts(other.page, '#students td.second')).map(Number);
    assert.ok(again.filter((second, i) => second === seconds[i]).length <= 2);
    await close(other, 'draws again');
  });

  test('a roster the command refuses: the same messages, nothing to save', {timeout: 60000},
       async function () {
    const session = await open();
    const {page} = session;
    const file = path.join(WORK, 'bad roster.csv');
    fs.writeFileSync(file, 'name,second\nAnn,5\n,6\nBo,x\nAnn,7\n');
    const expected = command(['assign', 'bad roster.csv']);
    assert.equal(expected.status, 2);
    await upload(page, '#assign-roster', file);
    await page.waitForFunction(() => document.querySelectorAll('#assign-messages li').length > 0);
    assert.deepEqual(await texts(page, '#assign-messages li'), expected.messages);
    assert.ok(await page.$eval('#download-roster', (button) => button.disabled));
    await close(session, 'refused');
  });
});

suite('Grade hand-ins', function () {
  const cases = [
    {name: 'files chosen', args: Object.keys(LOOSE), cwd: LOOSE_DIR,
     choose: (page) => upload(page, '#hand-in-files',
                              ...Object.keys(LOOSE).map((name) => path.join(LOOSE_DIR, name)))},
    {name: 'a folder chosen', args: ['submissions'], cwd: WORK, folder: true,
     choose: (page) => upload(page, '#hand-in-folder', SUBMISSION_DIR)},
    {name: 'the course site\'s zip', args: ['submissions.zip'], cwd: path.join(WORK, 'unzipped'),
     choose: (page) => upload(page, '#hand-in-files', path.join(WORK, 'zipped', 'submissions.zip'))},
    {name: 'the L9 held three times', args: ['--design=' + L9, '--replicates=3', 'submissions.zip'],
     cwd: path.join(WORK, 'unzipped'), design: 'l9', replicates: '3',
     choose: (page) => upload(page, '#hand-in-files', path.join(WORK, 'zipped', 'submissions.zip'))},
  ];
  for (const c of cases) {
    test(`the grades saved are doe-sim-class grade's: ${c.name}`, {timeout: 90000}, async function (t) {
      if (c.folder && engineOf(browser) === 'firefox') {
        // Its WebDriver BiDi chooses files only, not a folder.
        t.skip('Firefox cannot be driven to choose a folder');
        return;
      }
      const session = await open();
      const {page} = session;
      fs.copyFileSync(path.join(WORK, 'roster.csv'), path.join(c.cwd, 'roster.csv'));
      const expected = command(['grade', 'roster.csv', ...c.args], c.cwd);
      assert.equal(expected.status, 1);
      await grade(page, () => c.choose(page), c);
      assert.deepEqual(await texts(page, '#grade-messages li'), expected.messages);
      assert.match(await page.$eval('#outcome', (p) => p.textContent), new RegExp(`^${OUTCOME[1]}`));
      const saved = await download(session, () => page.click('#download-grades'));
      assert.equal(saved.name, 'grades.csv');
      assert.equal(saved.bytes.toString(), expected.stdout.toString());
      assert.deepEqual(saved.bytes, expected.stdout);
      assert.match(await page.$eval('#progress', (p) => p.textContent), /^graded (\d+) of \1$/);
      // The table is the grades saved: their own columns, headed by the
      // names the header gives them (the roster's other columns follow
      // there), and each row's cells (a file that is no student's shown
      // as "no student's").
      const savedRows = csvRows(expected.stdout.toString());
      const kept = ROSTER.split('\n')[0].split(',')
        .filter((column) => !['name', 'second', 'link'].includes(column));
      const heads = (await texts(page, '#grades thead th'))
        .map((head) => head.charAt(0).toLowerCase() + head.slice(1));
      assert.deepEqual([...heads, ...kept], savedRows[0], 'the table\'s columns');
      assert.deepEqual(await page.$$eval('#grades tbody tr', (rows) =>
        rows.map((row) => Array.from(row.cells, (cell) => cell.textContent))),
                       savedRows.slice(1).map((cells) => cells.slice(0, heads.length)
                         .map((cell, i) => (i === 0 && cell === '' ? 'no student' : cell))),
                       'the table\'s rows');
      await close(session, c.name);
    });
  }

  test('files and a zip dropped are graded as the command grades them', {timeout: 90000},
       async function () {
    const session = await open();
    const {page} = session;
    const cwd = path.join(WORK, 'unzipped');
    writeTree(cwd, LOOSE);
    fs.copyFileSync(path.join(WORK, 'roster.csv'), path.join(cwd, 'roster.csv'));
    const names = [...Object.keys(LOOSE), 'submissions.zip'];
    const expected = command(['grade', 'roster.csv', ...names], cwd);
    const bytes = (name) => fs.readFileSync(name === 'submissions.zip' ?
      path.join(WORK, 'zipped', name) : path.join(cwd, name)).toString('base64');
    await dropFiles(page, '#grade-roster-zone', [['roster.csv', bytes('roster.csv')]]);
    await dropFiles(page, '#hand-ins-zone', names.map((name) => [name, bytes(name)]));
    await page.waitForFunction(() => !document.querySelector('#grade-button').disabled);
    await page.click('#grade-button');
    await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '');
    assert.deepEqual(await texts(page, '#grade-messages li'), expected.messages);
    const saved = await download(session, () => page.click('#download-grades'));
    assert.deepEqual(saved.bytes, expected.stdout);
    await close(session, 'dropped');
  });

  test('a folder dropped is graded as the command grades it', {timeout: 90000}, async function (t) {
    if (engineOf(browser) === 'firefox') {
      t.skip('Firefox cannot be driven to drag files from outside the page');
      return;
    }
    const session = await open();
    const {page} = session;
    await upload(page, '#grade-roster', path.join(WORK, 'roster.csv'));
    // A drag from the file manager, through the browser's own drag and
    // drop: what the page is given is the folder on disk.
    await page.$eval('#hand-ins-zone', (zone) => zone.scrollIntoView());
    const zone = await (await page.$('#hand-ins-zone')).boundingBox();
    const client = await page.createCDPSession();
    const data = {items: [], files: [SUBMISSION_DIR], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await client.send('Input.dispatchDragEvent',
                        {type, x: zone.x + zone.width / 2, y: zone.y + zone.height / 2, data});
    }
    await page.waitForFunction(() => document.querySelector('#hand-ins-summary').textContent !== '');
    assert.equal(await page.$eval('#hand-ins-summary', (p) => p.textContent), 'Chosen: 1 folder.');
    await page.click('#grade-button');
    await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '');
    const expected = command(['grade', 'roster.csv', 'submissions']);
    assert.deepEqual(await texts(page, '#grade-messages li'), expected.messages);
    const saved = await download(session, () => page.click('#download-grades'));
    assert.equal(saved.bytes.toString(), expected.stdout.toString());
    assert.deepEqual(saved.bytes, expected.stdout);
    await close(session, 'folder dropped');
  });

  test('the table shows each verdict, and filters by it', {timeout: 60000}, async function () {
    const session = await open();
    const {page} = session;
    // The designs to hold: none, each built-in one of examples/designs.json,
    // or a file.
    const builtIn = JSON.parse(fs.readFileSync(path.join(EXAMPLES, 'designs.json'), 'utf8'));
    assert.deepEqual(await page.$$eval('#design option', (options) =>
      options.map((option) => [option.value, option.textContent])),
                     [['', 'none: only whether the runs are genuine'],
                      ...builtIn.map(({name, held, file}) => [name, `${held} (${file})`]),
                      ['file', 'a design file…']]);
    await grade(page, () => upload(page, '#hand-in-files', path.join(WORK, 'zipped', 'submissions.zip')));
    const shown = async () => (await page.$$eval('#grades tbody tr',
      (rows) => rows.filter((row) => !row.hidden).map((row) => row.cells[0].textContent)));
    // Zoë's PDF follows the students' rows, as her other file.
    assert.deepEqual(await shown(), ['Ann Lee', 'Bo Chen', 'Zoë Li', 'Cy Dunn', 'Zoë Li', 'no student']);
    for (const [verdict, names] of [['genuine', ['Ann Lee', 'Bo Chen', 'no student']], ['not genuine', ['Zoë Li']],
                                    ['no file', ['Cy Dunn']], ['not checked', ['Zoë Li']],
                                    ['', ['Ann Lee', 'Bo Chen', 'Zoë Li', 'Cy Dunn', 'Zoë Li',
                                          'no student']]]) {
      await page.select('#verdict-filter', verdict);
      assert.deepEqual(await shown(), names, verdict);
    }
    await close(session, 'filter');
  });

  test('everyone passed is said in words', {timeout: 60000}, async function () {
    const session = await open();
    const {page} = session;
    const file = path.join(WORK, 'doe-sim-1700000000.csv');
    fs.writeFileSync(file, SUBMISSIONS['Ann Lee_12_assignsubmission_file_/lab.csv']);
    const one = path.join(WORK, 'one.csv');
    fs.writeFileSync(one, 'name,second\nAnn Lee,1700000000\n');
    await upload(page, '#grade-roster', one);
    await upload(page, '#hand-in-files', file);
    await page.waitForFunction(() => !document.querySelector('#grade-button').disabled);
    await page.click('#grade-button');
    await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '');
    assert.equal(await page.$eval('#outcome', (p) => p.textContent),
                 `${OUTCOME[0]}.`);
    await close(session, 'passed');
  });

  test('a hostile zip and zips that cannot be opened: said in the command\'s words, ' +
       'a formula shown and saved as text', {timeout: 90000}, async function () {
    const session = await open();
    const {page} = session;
    const cwd = path.join(WORK, 'zipped');
    fs.copyFileSync(path.join(WORK, 'roster.csv'), path.join(cwd, 'roster.csv'));
    const names = ['hostile.zip', ...Object.keys(UNOPENED), FORMULA];
    const expected = command(['grade', 'roster.csv', ...names], cwd);
    assert.equal(expected.status, 2);
    await grade(page, () => upload(page, '#hand-in-files', ...names.map((name) => path.join(cwd, name))));
    // The command's standard error, byte for byte.
    const said = await texts(page, '#grade-messages li');
    assert.equal(Buffer.from(said.map((line) => `doe-sim-class: ${line}\n`).join('')).toString(),
                 expected.stderr.toString());
    assert.deepEqual(Buffer.from(said.map((line) => `doe-sim-class: ${line}\n`).join('')),
                     expected.stderr);
    // What the rules found, said outright.
    // The name without the zip's UTF-8 mark is read in code page 437,
    // where 0xFC is ⁿ.
    assert.deepEqual(said.slice(0, 6), [
      'hostile.zip: refused "../evil.csv": its path leaves the archive',
      'hostile.zip: refused "a\\x01b.csv": its name holds control characters',
      'hostile.zip: refused "/root.csv": its path is absolute',
      'hostile.zip: refused "C:\\\\up.csv": its path names a drive',
      'hostile.zip: refused "sub\\\\..\\\\..\\\\up.csv": its path leaves the archive',
      'hostile.zip: refused "Ann Lee_12_assignsubmission_file_/lab.csv": ' +
        'an entry before it has the same name',
    ]);
    assert.equal(said[6], 'hostile.zip: 1 file not named .csv, .tsv or .txt: see its row in the grades');
    assert.equal(said.length, 7 + Object.keys(UNOPENED).length);
    assert.match(await page.$eval('#outcome', (p) => p.textContent),
                 / Not every file handed in could be graded: see the messages\.$/);
    const saved = await download(session, () => page.click('#download-grades'));
    assert.equal(saved.bytes.toString(), expected.stdout.toString());
    assert.deepEqual(saved.bytes, expected.stdout);
    // No cell a spreadsheet would take for a formula.
    assert.doesNotMatch(saved.bytes.toString(), /(^|,)"?[=+@-]/m);
    assert.deepEqual((await texts(page, '#grades td.file')).filter(Boolean),
                     ['hostile.zip/Ann Lee_12_assignsubmission_file_/lab.csv',
                      'hostile.zip/Bo Chen_13_assignsubmission_file_/notes.pdf',
                      'hostile.zip/M\u207fller_14_assignsubmission_file_/lab.csv',
                      `hostile.zip/${FORMULA}`, FORMULA]);
    assert.equal(await page.$$eval('#grades a, #grade-messages a', (links) => links.length), 0);
    await close(session, 'hostile');
  });
});

suite('Access', function () {
  // axe-core's serious and critical violations on the page as it is now.
  async function violations(page) {
    await page.evaluate(AXE);
    return page.evaluate(async () => {
      const {violations: found} = await window.axe.run(document, {resultTypes: ['violations']});
      return found.filter((violation) => ['serious', 'critical'].includes(violation.impact))
        .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`);
    });
  }

  // Presses Tab until the element selector finds has the focus; returns the
  // ids of the controls passed on the way.
  async function tabTo(page, selector) {
    const passed = [];
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Tab');
      const [id, there] = await page.evaluate((wanted) => [
        document.activeElement.id || document.activeElement.textContent,
        document.activeElement === document.querySelector(wanted)], selector);
      passed.push(id);
      if (there) return passed;
    }
    throw new Error(`Tab never reached ${selector}: ${passed.join(', ')}`);
  }

  test('no serious or critical violation, before and after grading', {timeout: 90000}, async function () {
    const session = await open();
    const {page} = session;
    assert.deepEqual(await violations(page), [], 'at first');
    await upload(page, '#assign-roster', path.join(WORK, 'roster.csv'));
    await page.waitForFunction(() => !document.querySelector('#download-roster').disabled);
    await grade(page, () => upload(page, '#hand-in-files', path.join(WORK, 'zipped', 'hostile.zip'),
                                   path.join(WORK, 'zipped', 'submissions.zip')));
    assert.deepEqual(await violations(page), [], 'with the students and the grades');
    await close(session, 'axe');
  });

  test('the keyboard alone reaches every control, grades and saves', {timeout: 90000},
       async function () {
    const session = await open();
    const {page} = session;
    await upload(page, '#assign-roster', path.join(WORK, 'roster.csv'));
    await page.waitForFunction(() => !document.querySelector('#download-roster').disabled);
    await upload(page, '#grade-roster', path.join(WORK, 'roster.csv'));
    await upload(page, '#hand-in-files', path.join(WORK, 'zipped', 'submissions.zip'));
    await page.waitForFunction(() => !document.querySelector('#grade-button').disabled);
    const passed = await tabTo(page, '#grade-button');
    for (const id of ['assign-roster', 'page-address', 'Copy link', 'Open', 'download-roster',
                      'grade-roster', 'hand-in-files', 'hand-in-folder', 'design']) {
      assert.ok(passed.includes(id), `${id} is not reached by Tab: ${passed.join(', ')}`);
    }
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '');
    await tabTo(page, '#verdict-filter');
    await tabTo(page, '#download-grades');
    const cwd = path.join(WORK, 'unzipped');
    fs.copyFileSync(path.join(WORK, 'roster.csv'), path.join(cwd, 'roster.csv'));
    const saved = await download(session, () => page.keyboard.press('Enter'));
    assert.deepEqual(saved.bytes, command(['grade', 'roster.csv', 'submissions.zip'], cwd).stdout);
    await close(session, 'keyboard');
  });
});

// ---- The table of hand-in situations ----

// The cases of tests/hand_in_cases.json, which class_test.py runs against
// the command: here the page must save the command's bytes for each, and
// those must be the grades the table gives.
const HAND_INS = JSON.parse(fs.readFileSync(path.join(HERE, '..', 'hand_in_cases.json'), 'utf8'));

// The results doe-sim-batch writes at second for the L9's first rows,
// three times, as text.
function runsAt(second, rows = 9) {
  const design = fs.readFileSync(L9, 'utf8').split('\n').slice(0, rows + 1).join('\n') + '\n';
  const result = spawnSync(BATCH, [`--second=${second}`, '-', '3'], {input: design});
  assert.equal(result.status, 0, result.stderr.toString());
  return result.stdout.toString();
}

// The bytes of a hand-in as the table gives it (see its about).
function handInFile(spec) {
  if (typeof spec === 'string') return spec;
  const lines = runsAt(HAND_INS.seconds[spec.at], spec.rows).split('\n').filter(Boolean);
  const split = (line) => [line.slice(0, line.lastIndexOf(',')), line.slice(line.lastIndexOf(',') + 1)];
  if (spec.round !== undefined) {
    for (let i = 1; i < lines.length; i++) {
      const [head, value] = split(lines[i]);
      lines[i] = `${head},${Number(value).toFixed(spec.round)}`;
    }
  }
  if (spec.edit) lines[spec.edit[0] - 1] = `${split(lines[spec.edit[0] - 1])[0]},${spec.edit[1]}`;
  if (spec.header) lines[0] = spec.header;
  return lines.join('\n') + '\n';
}

// text with the table's {key} seconds and {y:key:line} performances.
function handInText(text) {
  return text
    .replace(/\{y:(\w+):(\d+)\}/g, (_, key, line) =>
      runsAt(HAND_INS.seconds[key]).split('\n')[Number(line) - 1].split(',').pop())
    .replace(/\{(\w+)\}/g, (_, key) => String(HAND_INS.seconds[key]));
}

// The zip of a case's files ({name: text}), as the table gives it: each
// entry deflated, or stored and then damaged (see the table's about).
function writeCaseZip(file, c, files) {
  const damaged = c.damage ? c.damage[0] : null;
  if (c.cp437) {
    // The names' bytes in code page 437, which writeZip stores unmarked.
    const result = spawnSync('python3', ['-c',
      'import json, sys\nprint(json.dumps([n.encode("cp437").hex() for n in json.load(sys.stdin)]))'],
    {input: JSON.stringify(Object.keys(files))});
    assert.equal(result.status, 0, result.stderr.toString());
    const names = JSON.parse(result.stdout.toString());
    writeZip(file, Object.values(files).map((text, i) => [Buffer.from(names[i], 'hex'), text]));
    return;
  }
  if (!damaged && !c.methods) {
    writeZip(file, files);
    return;
  }
  const script = 'import json, sys, zipfile\n' +
    'files, damaged, line, methods = json.load(sys.stdin)\n' +
    'with zipfile.ZipFile(sys.argv[1], "w") as z:\n' +
    '    for name, text in files.items():\n' +
    '        z.writestr(name, text, zipfile.ZIP_STORED if name == damaged else\n' +
    '                   methods.get(name, zipfile.ZIP_DEFLATED))\n' +
    'if damaged is None:\n' +
    '    sys.exit(0)\n' +
    'data = open(sys.argv[1], "rb").read()\n' +
    'found = files[damaged].encode().split(b"\\n")[line - 1]\n' +
    'changed = found[:-1] + str((int(found[-1:]) + 1) % 10).encode()\n' +
    'at = data.index(found)\n' +
    'open(sys.argv[1], "wb").write(data[:at] + changed + data[at + len(found):])\n';
  const result = spawnSync('python3', ['-c', script, file],
                           {input: JSON.stringify([files, damaged, c.damage ? c.damage[1] : 0, c.methods ?? {}])});
  assert.equal(result.status, 0, result.stderr.toString());
}

suite('Hand-in situations', function () {
  HAND_INS.cases.forEach((c, number) => {
    test(`the page grades as the command, and as the table says: ${c.name}`, {timeout: 90000},
         async function (t) {
      if (c.folder && engineOf(browser) === 'firefox') {
        t.skip('Firefox cannot be driven to choose a folder');
        return;
      }
      const dir = path.join(WORK, `situation${number}`);
      const files = Object.fromEntries(Object.entries(c.files)
        .map(([name, spec]) => [name, handInFile(spec)]));
      fs.mkdirSync(path.join(dir, 'zipped'), {recursive: true});
      const roster = c.utf16 ?
        Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(handInText(c.roster), 'utf16le')]) :
        handInText(c.roster);
      fs.writeFileSync(path.join(dir, 'roster.csv'), roster);
      fs.writeFileSync(path.join(dir, 'zipped', 'roster.csv'), roster);
      writeCaseZip(path.join(dir, 'zipped', 'hand-ins.zip'), c, files);
      if (!c.zip) writeTree(path.join(dir, 'hand-ins.zip'), files);
      const design = c.design ? ['--design=' + L9, '--replicates=3'] : [];
      const expected = command(['grade', ...design, 'roster.csv', 'hand-ins.zip'],
                               c.zip ? path.join(dir, 'zipped') : dir);
      assert.equal(expected.status, c.status ?? 1);
      assert.equal(expected.stderr.toString(), handInText(c.said ?? ''));
      assert.deepEqual(csvRows(expected.stdout.toString()).slice(1).map((row) => row.slice(0, 6)),
                       c.grades.map((row) => row.map(handInText).map((cell, i) =>
                         (i === 2 && cell ? `hand-ins.zip/${cell}` : cell))));
      const session = await open();
      const {page} = session;
      await upload(page, '#grade-roster', path.join(dir, 'roster.csv'));
      if (c.folder) {
        await upload(page, '#hand-in-folder', path.join(dir, 'hand-ins.zip'));
      } else {
        await upload(page, '#hand-in-files', path.join(dir, 'zipped', 'hand-ins.zip'));
      }
      await page.select('#design', c.design ? 'l9' : '');
      await page.$eval('#replicates', (input, value) => {
        input.value = value;
        input.dispatchEvent(new Event('change', {bubbles: true}));
      }, c.design ? '3' : '1');
      await page.waitForFunction(() => !document.querySelector('#grade-button').disabled);
      await page.click('#grade-button');
      await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '',
                                 {timeout: 30000});
      assert.deepEqual(await texts(page, '#grade-messages li'), expected.messages);
      if (expected.stdout.length === 0) {
        assert.ok(await page.$eval('#download-grades', (button) => button.disabled));
      } else {
        const saved = await download(session, () => page.click('#download-grades'));
        assert.equal(saved.bytes.toString(), expected.stdout.toString());
        assert.deepEqual(saved.bytes, expected.stdout);
      }
      await close(session, c.name);
    });
  });
});
