// The page as a new student first meets it, in each of Chromium and
// Firefox ESR that is installed (DOE_SIM_BROWSERS picks): where its parts
// are on a laptop, a phone and at 200% zoom (by the boxes of its
// elements against the viewport, not by pictures); its tables and its
// controls on a phone; what a screen reader
// is told (a recorder of what is added to the live regions); axe-core's
// rules; where the focus goes after Run, Confirm, Resume, Start again and
// End input; a design that waits for its turn; the replies at a tap; and
// what is kept and saved.
//
// Usage: node layout_test.mjs PAGE.html TERMINAL-DOE-SIM

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {closePage, engineSuites, openPage, otherRequests, pasteText, storedSessions,
        storedWhen} from './browsers.mjs';

const [pageArg, binaryArg] = process.argv.slice(2);
if (!pageArg || !binaryArg) {
  console.error('usage: node layout_test.mjs PAGE.html TERMINAL-DOE-SIM');
  process.exit(2);
}
const PAGE_URL = pathToFileURL(path.resolve(pageArg)).href;
const BINARY = path.resolve(binaryArg);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const EXAMPLES = path.join(HERE, '..', '..', 'examples');
const AXE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const SECOND = 1797327000;  // 2026-12-15 09:30:00 UTC
const L9_ROWS = fs.readFileSync(path.join(EXAMPLES, 'l9.csv'), 'utf8').trim().split('\n')
  .slice(1).map((row) => row.split(','));
const ANOTHER = 'Would you like to perform another experiment (0=no, 1=yes)?\n\n';

const LIBFAKETIME = (() => {
  for (const dir of fs.readdirSync('/usr/lib')) {
    const candidate = path.join('/usr/lib', dir, 'faketime', 'libfaketime.so.1');
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
})();

// The terminal program's output for input, the clock frozen at seconds.
function terminal(seconds, input) {
  assert.ok(LIBFAKETIME, 'libfaketime is missing (apt-get install faketime)');
  const moment = new Date(seconds * 1000).toISOString().slice(0, 19).replace('T', ' ');
  const result = spawnSync(BINARY, [], {
    input: Buffer.from(input, 'utf8'),
    env: {...process.env, TZ: 'UTC', LD_PRELOAD: LIBFAKETIME, FAKETIME: moment},
    timeout: 60000,
  });
  assert.equal(result.error, undefined);
  return result.stdout.toString('latin1');
}

// ---- The browsers ----

let engine;
let browser;
// Registers the suite body once for each engine, as "name (engine)".
const suite = engineSuites((each, started) => {
  engine = each;
  browser = started;
});

// Opens the page (at hash, if given) with Date.now pinned to seconds, and
// the live-region recorder in place (see recorder).
async function open(seconds, {hash = '', viewport} = {}) {
  const session = await openPage(browser, PAGE_URL + hash, {
    viewport,
    beforeLoad: (ms, recorderText) => {
      Date.now = () => ms;
      if (location.protocol !== 'about:') (0, eval)(`(${recorderText})()`);
    },
    beforeLoadArgs: [seconds * 1000 + 789, recorder.toString()],
  });
  await waitForLog(session.page, (text) => text.includes('Enter the level of factor A:'));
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

// Run in the page before its own script: keeps window.heard, each text
// added to a live region (an element with aria-live other than off, or a
// role that is live, such as log and status, without aria-live="off"), as
// {region (its id), text, busy (whether the region was aria-busy)}.
function recorder() {
  window.heard = [];
  const LIVE_ROLES = ['log', 'status', 'alert', 'marquee', 'timer'];
  const liveRegion = (node) => {
    for (let e = node instanceof Element ? node : node.parentElement; e; e = e.parentElement) {
      const live = e.getAttribute('aria-live');
      if (live) return live === 'off' ? null : e;
      if (LIVE_ROLES.includes(e.getAttribute('role'))) return e;
    }
    return null;
  };
  const observer = new MutationObserver(function (mutations) {
    for (const mutation of mutations) {
      const added = mutation.type === 'characterData' ? [mutation.target] :
        Array.from(mutation.addedNodes);
      for (const node of added) {
        const region = liveRegion(node);
        const text = node.textContent;
        if (!region || !text || node.parentElement?.closest('[aria-hidden="true"]')) continue;
        window.heard.push({region: region.id, text, busy: region.getAttribute('aria-busy') === 'true'});
      }
    }
  });
  observer.observe(document, {childList: true, subtree: true, characterData: true});
}

// What was heard since the last call, each addition's region and text,
// leaving out the additions made while their region was busy and those of
// the regions in skip: by default the lines that say what a design, Run
// and the session are doing, which have tests of their own.
async function heard(page, skip = ['design-status', 'design-summary', 'status']) {
  const all = await page.evaluate(() => window.heard.splice(0));
  return all.filter(({busy, region}) => !busy && !skip.includes(region))
    .map(({region, text}) => `${region}: ${text}`);
}

const frames = (page) => page.evaluate(
  () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function waitForLog(page, predicate, timeout = 30000) {
  await page.waitForFunction(`(${predicate})(document.querySelector('#log').textContent) && ` +
    "document.querySelector('#log').getAttribute('aria-busy') === 'false'", {timeout});
}
const waitForAnother = (page) => waitForLog(page, (text) => text.endsWith(
  'Would you like to perform another experiment (0=no, 1=yes)?\n\n'));
// Waits for runs runs, the program asking for another experiment (for a
// transcript too long to be in the document whole).
const waitForRuns = (page, runs, timeout = 120000) => page.waitForFunction((n) =>
  document.querySelector('#runs').getAttribute('aria-rowcount') === String(n + 1) &&
  document.querySelector('#log').getAttribute('aria-busy') === 'false' &&
  Array.from(document.querySelectorAll('#log .line'), (e) => e.textContent).includes(
    'Would you like to perform another experiment (0=no, 1=yes)?'), {timeout}, runs);

async function typeLine(page, text) {
  await page.focus('#reply');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// Runs the built-in design label with replicates (Run pressed unless run
// is false).
async function chooseDesign(page, label, replicates, {run = true} = {}) {
  const value = label === 'Full factorial' ? 'full' : 'l9';
  if (await page.$eval('#design-choice', (e) => e.value) !== value) {
    await page.select('#design-choice', value);
  }
  await page.evaluate((n) => {
    const input = document.querySelector('#replicates');
    input.value = String(n);
    input.dispatchEvent(new Event('input'));
  }, replicates);
  await page.waitForFunction((n) => new RegExp(` × ${n} replicates? = `).test(
    document.querySelector('#design-summary').textContent), {}, replicates);
  if (run) await page.click('#run-design');
}

const textOf = (page, selector) => page.evaluate((s) => document.querySelector(s).textContent,
                                                 selector);
const runCount = (page) => page.evaluate(
  () => Number(document.querySelector('#runs').getAttribute('aria-rowcount') || 1) - 1);

// ---- Where things are ----

// The boxes that matter, against the viewport: the question being asked
// (the log's last line that is not blank, as drawn), the reply field, the
// log, the masthead with the second and the name, and the parts of the
// page in reading order.
function boxes() {
  const rect = (e) => {
    const r = e.getBoundingClientRect();
    return {top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height};
  };
  const log = document.querySelector('#log');
  // The last text that is not blank, drawn in the log.
  const walker = document.createTreeWalker(log, NodeFilter.SHOW_TEXT);
  let last = null;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent.trim() && !node.parentElement.closest('.probe')) last = node;
  }
  const range = document.createRange();
  range.selectNodeContents(last);
  const rects = Array.from(range.getClientRects()).filter((r) => r.height > 0);
  const lineBox = rects[rects.length - 1];
  const order = ['table.levels', '#log', '#reply', 'fieldset.design', '#chart', '.runs',
                 '#download', '#analysis-heading', '#elsewhere-heading', '#check-file'];
  return {
    viewport: {width: innerWidth, height: innerHeight},
    question: {top: lineBox.top, bottom: lineBox.bottom, text: last.textContent.trim()},
    reply: rect(document.querySelector('#reply')),
    log: rect(log),
    masthead: rect(document.querySelector('header.masthead')),
    second: rect(document.querySelector('#clock-second')),
    secondText: document.querySelector('#clock-second').textContent,
    order: order.map((selector) => [selector, rect(document.querySelector(selector)).top]),
    scrollWidth: document.documentElement.scrollWidth,
  };
}

// Checks that the question and the reply field are in view together,
// neither under the masthead, and the masthead at the top; returns the
// boxes.
async function inView(page, what, {name} = {}) {
  await frames(page);
  const b = await page.evaluate(boxes);
  const where = `${what}: ${JSON.stringify(b)}`;
  assert.ok(b.reply.top >= b.masthead.bottom - 1 && b.reply.bottom <= b.viewport.height + 1,
            `the reply field is out of view, ${where}`);
  assert.ok(b.question.top >= b.masthead.bottom - 1 && b.question.bottom <= b.viewport.height + 1 &&
            b.question.top >= b.log.top - 1 && b.question.bottom <= b.log.bottom + 1,
            `the question is out of view, ${where}`);
  assert.ok(b.masthead.top >= -1 && b.second.bottom <= b.masthead.bottom + 1 &&
            b.masthead.bottom <= b.viewport.height / 3,
            `the second is not in sight at the top, ${where}`);
  if (name) assert.ok(b.secondText.includes(name), `the name is not shown, ${where}`);
  assert.ok(b.scrollWidth <= b.viewport.width, `the page scrolls sideways, ${where}`);
  return b;
}

// Where each of selectors is, and whether it is in sight: within the
// viewport, below the masthead, and not covered (what is at its centre is
// it, or inside it).
function sight(selectors) {
  const masthead = document.querySelector('header.masthead').getBoundingClientRect();
  return selectors.map(function (selector) {
    const e = document.querySelector(selector);
    const r = e.getBoundingClientRect();
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return {
      selector, top: r.top, bottom: r.bottom, height: r.height,
      at: at ? at.id || at.tagName : null,
      seen: r.height > 0 && r.top >= masthead.bottom - 1 && r.bottom <= innerHeight + 1 &&
        Boolean(at) && (at === e || e.contains(at)),
    };
  });
}

// Checks that each of selectors is in sight (see sight).
async function inSight(page, what, selectors) {
  await frames(page);
  for (const place of await page.evaluate(sight, selectors)) {
    assert.ok(place.seen, `${place.selector} is not in sight, ${what}: ${JSON.stringify(place)}`);
  }
}

// The element with the focus: its id, or its tag name if it has none.
const focused = (page) => page.evaluate(
  () => document.activeElement.id || document.activeElement.tagName);

// Checks what a design done leaves: its status says so and is in sight,
// with Go to the Analysis beside it, focused.
async function designDone(page, what) {
  assert.match(await textOf(page, '#design-status'), / is done: /, what);
  await inSight(page, what, ['#design-status', '#go-analysis']);
  assert.equal(await focused(page), 'go-analysis', `the focus, ${what}`);
}

// (name, viewport): 200% zoom is half the window's CSS pixels at twice
// the density, as the browser zoomed lays the page out.
const SIZES = [
  ['1366x657', {width: 1366, height: 657}],
  ['1366x768', {width: 1366, height: 768}],
  ['390x844', {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}],
  ['1366x657 at 200%', {width: 683, height: 328, deviceScaleFactor: 2}],
];

suite('the question and the reply field in view', function () {
  for (const [size, viewport] of SIZES) {
    for (const link of [false, true]) {
      test(`${size}${link ? ', opened by a link with a second and a name' : ''}`,
           {timeout: 120000}, async function () {
        const name = 'Ana María Quispe-Mamani';
        const session = await open(SECOND, {
          viewport,
          hash: link ? `#second=${SECOND}&name=${encodeURIComponent(name)}` : '',
        });
        const {page} = session;
        const options = link ? {name} : {};
        const first = await inView(page, 'at load', options);
        assert.equal(first.question.text, 'Enter the level of factor A:');
        // In the order of the student's work.
        for (let i = 1; i < first.order.length; i++) {
          assert.ok(first.order[i][1] > first.order[i - 1][1],
                    `${first.order[i][0]} is not below ${first.order[i - 1][0]}`);
        }
        await typeLine(page, '30 -5 37 -3');
        await waitForLog(page, (text) => text.endsWith('(0=no, 1=yes)?\n\n'));
        await inView(page, 'after a reply', options);
        await typeLine(page, '0');
        await waitForAnother(page);
        await chooseDesign(page, 'L9 orthogonal array', 3);
        await page.waitForFunction(() => / is done: 27 runs/.test(
          document.querySelector('#design-status').textContent), {timeout: 60000});
        await waitForAnother(page);
        // The design's result is where it was run: on a phone its status
        // and the reply bar cannot both be in view.
        await designDone(page, `after a design ran, at ${size}`);
        // Back in the reply field, a reply: the question in view again.
        await typeLine(page, '1');
        await waitForLog(page, (text) => /factor A:\s*$/.test(text));
        const ran = await inView(page, 'after a reply, after a design ran', options);
        assert.equal(ran.question.text, 'Enter the level of factor A:');
        // A shorter window, then a narrower one.
        await page.setViewport({...viewport, height: Math.round(viewport.height * 0.75)});
        await inView(page, 'after the window got shorter', options);
        await page.setViewport({...viewport, width: Math.round(viewport.width * 0.8)});
        await inView(page, 'after the window got narrower', options);
        await close(session, size);
      });
    }
  }

  test('320 px wide: nothing is cut, nothing scrolls sideways', {timeout: 90000}, async function () {
    const session = await open(SECOND, {viewport: {width: 320, height: 640}});
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 1);
    await waitForAnother(page);
    await frames(page);
    const found = await page.evaluate(() => ({
      scrollWidth: document.documentElement.scrollWidth,
      cut: Array.from(document.querySelectorAll('th, td, button, label, h1, h2, h3'))
        .filter((e) => e.getClientRects().length && e.scrollWidth > e.clientWidth + 1)
        .map((e) => e.textContent),
    }));
    assert.ok(found.scrollWidth <= 320, `the page is ${found.scrollWidth} px wide`);
    assert.deepEqual(found.cut, []);
    await close(session, '320 px');
  });
});

// ---- Where the focus goes ----

// Notes, in the page, each time the focus is found lost (by a frame, or
// a change to a status line) from now on: window.lost. Lost is on the
// body, or on a control disabled or hidden, from which the browser moves
// it to the body when it next looks.
function watchFocus(page) {
  return page.evaluate(function () {
    window.lost = [];
    const look = (when) => {
      const focused = document.activeElement;
      if (!focused || focused === document.body || focused.disabled ||
          !focused.getClientRects().length) {
        window.lost.push(`${when} (${focused ? focused.id || focused.tagName : 'nothing'})`);
      }
    };
    const frame = () => {
      look('a frame');
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    for (const id of ['design-status', 'confirm-status', 'status']) {
      const status = document.getElementById(id);
      new MutationObserver(() => look(`#${id}: ${status.textContent}`))
        .observe(status, {childList: true, characterData: true, subtree: true});
    }
  });
}
const lost = async (page) => [...new Set(await page.evaluate(() => window.lost))];

suite('the focus goes where the next action is, never to the body', function () {
  for (const [size, viewport] of [SIZES[0], SIZES[2]]) {
    test(`Run, the full factorial × 3 from the keyboard, at ${size}: Go to the Analysis, ` +
         'beside the status; it goes to the Analysis; Start again: the reply field',
         {timeout: 120000}, async function () {
      const session = await open(SECOND, {viewport});
      const {page} = session;
      await chooseDesign(page, 'Full factorial', 3, {run: false});
      await page.focus('#run-design');
      await watchFocus(page);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => / is done: 243 runs/.test(
        document.querySelector('#design-status').textContent), {timeout: 90000});
      await waitForAnother(page);
      await designDone(page, 'after Run');
      assert.deepEqual(await lost(page), [], 'the focus was lost');
      await page.keyboard.press('Enter');
      assert.equal(await focused(page), 'analysis-heading');
      await inSight(page, 'after Go to the Analysis', ['#analysis-heading']);
      // Start again, from the keyboard.
      await page.focus('#start-again');
      await page.keyboard.press('Enter');
      await waitForLog(page, (text) => text === 'Enter the level of factor A:\t\n');
      assert.equal(await focused(page), 'reply', 'the focus after Start again');
      await inView(page, 'after Start again');
      assert.deepEqual(await lost(page), [], 'the focus was lost');
      await close(session, size);
    });
  }

  test('Run while pasted runs are read: Cancel while the design waits, then Go to the Analysis ' +
       'in sight, not scrolled away from by the paste\'s reply bar', {timeout: 120000},
       async function (t) {
    const session = await open(SECOND, {viewport: {width: 1366, height: 657}});
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 3, {run: false});
    await page.focus('#reply');
    await pasteText(page, '20 -10 16 0\n' + '1\n'.repeat(29999) + '0\n');
    // Taken, and the program at work on it (a browser may take the paste
    // after the call returns).
    await page.waitForFunction(() =>
      Number(document.querySelector('#runs').getAttribute('aria-rowcount') || 1) > 1);
    await page.focus('#run-design');
    await watchFocus(page);
    await page.keyboard.press('Enter');
    if (!/^L9 orthogonal array waits: /.test(await textOf(page, '#design-status'))) {
      // Firefox may read the whole paste before it takes the key.
      t.skip('the paste was read before Run was pressed: the design did not wait');
      await close(session, 'Run while pasted runs are read');
      return;
    }
    assert.equal(await focused(page), 'cancel-design');
    await page.waitForFunction(() => / is done: 27 runs/.test(
      document.querySelector('#design-status').textContent), {timeout: 90000});
    await waitForRuns(page, 30027);
    await designDone(page, 'after the design that waited');
    assert.deepEqual(await lost(page), [], 'the focus was lost');
    await close(session, 'Run while pasted runs are read');
  });

  test('Confirm from the keyboard: the verdict in sight beside Confirm, focused',
       {timeout: 90000}, async function () {
    const session = await open(SECOND, {viewport: {width: 1366, height: 657}});
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 3);
    await waitForAnother(page);
    await page.waitForFunction(() => !document.querySelector('#confirm').disabled);
    await page.focus('#confirm');
    await watchFocus(page);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /^Confirmation, experiment 10: /.test(
      document.querySelector('#confirm-status').textContent), {timeout: 30000});
    await waitForAnother(page);
    await page.waitForFunction(() => document.activeElement.id === 'confirm', {timeout: 5000});
    await inSight(page, 'after Confirm', ['#confirm-status', '#confirm']);
    assert.deepEqual(await lost(page), [], 'the focus was lost');
    await close(session, 'Confirm');
  });

  for (const [size, viewport] of SIZES) {
    test(`a returning student at ${size}: the Resume hint in sight with the question; it goes ` +
         'to Recent sessions; Resume: the reply field', {timeout: 90000}, async function () {
      const session = await open(SECOND, {viewport});
      const {page} = session;
      await chooseDesign(page, 'L9 orthogonal array', 1);
      await waitForAnother(page);
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.reload();
      await waitForLog(page, (text) => text.includes('Enter the level of factor A:'));
      // The list may be read after the page has started.
      await page.waitForFunction(() => document.querySelectorAll('#saved-list li').length === 1);
      // (The page keeps it in view at the next frame.)
      await frames(page);
      await inSight(page, 'after the reload', ['#resume-hint', '#go-saved']);
      await inView(page, 'after the reload');
      await page.focus('#go-saved');
      await watchFocus(page);
      await page.keyboard.press('Enter');
      assert.match(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
                   /^Resume the session of 2026-12-15 09:30:00 UTC · 9 runs/);
      await inSight(page, 'after Go to Recent sessions', ['#saved-heading', '#saved-list button']);
      await page.keyboard.press('Enter');
      await waitForAnother(page);
      assert.equal(await focused(page), 'reply', 'the focus after Resume');
      await inView(page, 'after Resume');
      assert.deepEqual(await lost(page), [], 'the focus was lost');
      await close(session, size);
    });
  }

  test('Forget and Forget all from the keyboard: the focus goes to the next session listed, ' +
       'then to Keep this session or the heading, never to the body', {timeout: 90000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    const named = (start) => page.evaluate((s) => {
      const found = Array.from(document.querySelectorAll('#saved-list button'))
        .find((b) => b.getAttribute('aria-label').startsWith(s));
      found.focus();
      return found.getAttribute('aria-label');
    }, start);
    // Two sessions with a run each, listed; the one in progress has none.
    for (let i = 0; i < 2; i++) {
      await typeLine(page, '30 -5 37 -3');
      await waitForLog(page, (text) => text.includes('repeat the analysis'));
      await page.click('#start-again');
    }
    await page.waitForFunction(() => document.querySelectorAll('#saved-list li').length === 2 &&
      document.querySelector('#saved-list').getAttribute('aria-busy') === 'false');
    await watchFocus(page);
    await named('Forget the session of');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('#saved-list li').length === 1);
    await page.waitForFunction(() => /^Resume /.test(document.activeElement.getAttribute('aria-label')));
    await named('Forget the session of');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'elsewhere-heading');
    // Forget all, with a reply in the session in progress: Keep this session.
    await typeLine(page, '30 -5 37 -3');
    await waitForLog(page, (text) => text.includes('repeat the analysis'));
    await page.click('#start-again');
    await typeLine(page, '20');
    await page.waitForFunction(() => document.querySelectorAll('#saved-list li').length === 1);
    await page.focus('#forget-all');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'keep-session');
    assert.deepEqual(await lost(page), [], 'the focus was lost');
    await close(session, 'forget');
  });
});

suite('End input asks first', function () {
  // (how the question is put away, the keys that do it)
  const KEEP = [['Cancel', 'Enter'], ['Escape', 'Escape']];
  test('kept open with Cancel or Escape; ended, the focus on Start again, and Confirm says why ' +
       'it cannot add to the session', {timeout: 90000}, async function () {
    const session = await open(SECOND, {viewport: {width: 1366, height: 657}});
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 3);
    await waitForAnother(page);
    await page.waitForFunction(() => !document.querySelector('#confirm').disabled);
    await watchFocus(page);
    const ask = async () => {
      await page.focus('#end-input');
      await page.keyboard.press('Enter');
      assert.equal(await focused(page), 'end-confirm-no');
      assert.match(await textOf(page, '#end-confirm'), /^\s*End the input\? The program ends this session/);
      await inSight(page, 'the question', ['#end-confirm-text', '#end-confirm-yes', '#end-confirm-no']);
    };
    for (const [how, key] of KEEP) {
      await ask();
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => document.querySelector('#end-confirm').hidden), true, how);
      assert.equal(await focused(page), 'end-input', `the focus after ${how}`);
      assert.equal(await textOf(page, '#status'), 'The session is running.', how);
    }
    // The session goes on: a reply is taken.
    await typeLine(page, '1');
    await waitForLog(page, (text) => /factor A:\s*$/.test(text));
    await ask();
    await page.focus('#end-confirm-yes');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /^The session has ended: it stopped because the replies ran out/
      .test(document.querySelector('#status').textContent));
    await page.waitForFunction(() => document.activeElement.id === 'start-again', {timeout: 5000});
    assert.equal(await page.evaluate(() => document.querySelector('#confirm').disabled), true);
    assert.match(await textOf(page, '#confirm-why'), /^This session has ended, so Confirm cannot add /);
    assert.deepEqual(await lost(page), [], 'the focus was lost');
    await close(session, 'End input');
  });

  test('Ctrl-D in the field ends the input at once, as at a terminal', {timeout: 60000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    await page.focus('#reply');
    await page.keyboard.type('30 -5');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyD');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => /^The session has ended/.test(
      document.querySelector('#status').textContent));
    assert.equal(await page.evaluate(() => document.querySelector('#end-confirm').hidden), true);
    assert.equal(await focused(page), 'start-again');
    await close(session, 'Ctrl-D');
  });
});

suite('a design file chosen is named beside its control', function () {
  test('by the control, or dropped; no longer once another design is chosen', {timeout: 60000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    assert.equal(await textOf(page, '#design-file-name'), '');
    // In view, as when a person chooses a file with it.
    await page.$eval('#design-file', (e) => e.scrollIntoView({block: 'center'}));
    await (await page.$('#design-file')).uploadFile(path.join(EXAMPLES, 'l9-coded.csv'));
    await page.waitForFunction(() => / = 27 runs/.test(
      document.querySelector('#design-summary').textContent));
    assert.equal(await textOf(page, '#design-file-name'), 'Chosen: l9-coded.csv');
    assert.equal(await page.evaluate(() => document.querySelector('#design-file').files.length), 0,
                 'the control shows no file, so that the same file can be chosen again');
    await inSight(page, 'beside the control', ['#design-file-name']);
    await page.select('#design-choice', 'full');
    assert.equal(await textOf(page, '#design-file-name'), '');
    await page.select('#design-choice', 'file');
    assert.equal(await textOf(page, '#design-file-name'), 'Chosen: l9-coded.csv');
    await close(session, 'design file');
  });
});

// ---- What a screen reader hears ----

suite('what a screen reader hears', function () {
  test('a typed reply: each new line once, in order; the log is not a live region',
       {timeout: 60000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    assert.deepEqual(await heard(page), ['announcements: Enter the level of factor A:']);
    await typeLine(page, '30 -5 37 -3');
    await waitForLog(page, (text) => text.endsWith('(0=no, 1=yes)?\n\n'));
    const performance = /is:\t(\S+)/.exec(await textOf(page, '#log'))[1];
    assert.deepEqual(await heard(page), [
      'announcements: Enter the level of factor B:',
      'announcements: Enter the level of factor C:',
      'announcements: Enter the level of factor D:',
      `announcements: The observed performance of this run is: ${performance}`,
      'announcements: Would you like to repeat the analysis of this configuration (0=no, 1=yes)?',
    ]);
    await close(session, 'typed reply');
  });

  test('a design is told in a sentence once it is done', {timeout: 90000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await heard(page);
    await chooseDesign(page, 'L9 orthogonal array', 3);
    await waitForAnother(page);
    await page.waitForFunction(() => / is done/.test(document.querySelector('#design-status').textContent));
    // The design's own line says what it came to, once, not while it ran.
    assert.deepEqual(await heard(page, ['design-summary']), [
      'design-status: L9 orthogonal array is done: 27 runs (9 rows, 3 replicates each).',
      'announcements: 27 runs done; the program asks whether to perform another experiment.',
    ]);
    await close(session, 'design told');
  });

  test('10,000 pasted runs, then scrolling the log: a sentence, and nothing old as news',
       {timeout: 180000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await heard(page);
    await page.focus('#reply');
    await pasteText(page, '20 -10 16 0\n' + '1\n'.repeat(9999) + '0\n');
    await waitForRuns(page, 10000);
    assert.deepEqual(await heard(page), [
      'announcements: 10000 runs done; the program asks whether to perform another experiment.',
    ]);
    // Paging up and down the log, a window of its lines.
    for (const to of [0, 0.5, 0.1, 1]) {
      await page.evaluate((f) => {
        const log = document.querySelector('#log');
        log.scrollTop = f * log.scrollHeight;
      }, to);
      await frames(page);
    }
    assert.deepEqual(await heard(page), []);
    await close(session, '10,000 runs');
  });

  test('a Resume: told in a sentence, the field focused, the status says what was resumed; ' +
       'the hint at the top goes to the list', {timeout: 90000}, async function () {
    const session = await open(SECOND, {viewport: {width: 1366, height: 657}});
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 1);
    await waitForAnother(page);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.reload();
    await waitForLog(page, (text) => text.includes('Enter the level of factor A:'));
    // Near the top: sessions can be resumed, with a way there.
    const hint = await page.evaluate(() => {
      const e = document.querySelector('#resume-hint');
      return {hidden: e.hidden, bottom: e.getBoundingClientRect().bottom, text: e.textContent};
    });
    assert.equal(hint.hidden, false);
    assert.ok(hint.bottom <= 657, `the hint is below the fold: ${hint.bottom}`);
    await page.click('#go-saved');
    await frames(page);
    const there = await page.evaluate(() => ({
      focused: document.activeElement.getAttribute('aria-label'),
      top: document.querySelector('#saved-heading').getBoundingClientRect().top,
    }));
    assert.match(there.focused, /^Resume the session of 2026-12-15 09:30:00 UTC · 9 runs/);
    assert.ok(there.top >= 0 && there.top < 657, `Recent sessions is out of view: ${there.top}`);
    await heard(page);
    await page.click('#saved-list button');
    await waitForAnother(page);
    assert.deepEqual(await heard(page), [
      'announcements: 9 runs done; the program asks whether to perform another experiment.',
    ]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'reply');
    assert.match(await textOf(page, '#status'), /^Resumed the session of 2026-12-15 09:30:00 UTC/);
    await inView(page, 'after Resume');
    await close(session, 'Resume');
  });
});

// ---- axe-core ----

suite('axe-core finds nothing serious', function () {
  // Runs axe-core in the page; returns its violations of impact serious
  // or critical, each as 'rule: the elements'.
  async function serious(page) {
    await page.evaluate(AXE);
    const violations = await page.evaluate(async () => (await window.axe.run(document, {
      resultTypes: ['violations'],
    })).violations.map((v) => ({id: v.id, impact: v.impact,
                                nodes: v.nodes.map((n) => n.target.join(' '))})));
    return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.join(', ')}`);
  }

  test('at start, after an L9 with 3 replicates, after Confirm, with the Analysis and Recent ' +
       'sessions shown',
       {timeout: 120000}, async function () {
    const session = await open(SECOND, {viewport: {width: 1366, height: 768}});
    const {page} = session;
    assert.deepEqual(await serious(page), [], 'at start');
    await chooseDesign(page, 'L9 orthogonal array', 3);
    await waitForAnother(page);
    await page.waitForFunction(() => document.querySelectorAll('#effects tbody tr').length === 12);
    assert.deepEqual(await serious(page), [], 'after the L9');
    // Confirm, from the keyboard: its status line and what it says.
    await page.waitForFunction(() => !document.querySelector('#confirm').disabled);
    await page.focus('#confirm');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /^Confirmation, experiment 10: /.test(
      document.querySelector('#confirm-status').textContent), {timeout: 30000});
    assert.deepEqual(await serious(page), [], 'after Confirm');
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.reload();
    await waitForLog(page, (text) => text.includes('Enter the level of factor A:'));
    await page.waitForFunction(() => !document.querySelector('section.saved').hidden);
    assert.deepEqual(await serious(page), [], 'with Recent sessions');
    await close(session, 'axe');
  });
});

// ---- The tables and the controls on a phone ----

// Each box that scrolls sideways (the notebook, the analyses of variance):
// its name, whether what it holds is wider than it, whether its cue is in
// sight, its role and whether Tab stops at it.
function sidewaysBoxes() {
  return Array.from(document.querySelectorAll('.runs, .table-box'), (box) => {
    const cue = box.nextElementSibling;
    const shown = (e) => e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    const at = cue && cue.getBoundingClientRect();
    return {
      name: box.getAttribute('aria-label'),
      drawn: shown(box),
      wide: box.scrollWidth > box.clientWidth + 1,
      cue: Boolean(shown(cue) && cue.classList.contains('scroll-cue') && cue.textContent.trim() &&
                   at.left >= 0 && at.right <= innerWidth + 1 && at.height > 0),
      role: box.getAttribute('role'),
      tabIndex: box.tabIndex,
    };
  });
}

// The words of the table headings broken across lines: for each word of
// each heading drawn, the lines its letters are drawn on (the tops of its
// boxes), which are one for a word that is not broken.
function brokenWords() {
  const broken = [];
  for (const th of document.querySelectorAll('th')) {
    if (!th.getClientRects().length) continue;
    const walker = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const word of node.textContent.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const tops = new Set(Array.from(range.getClientRects())
          .filter((r) => r.width > 0 && r.height > 0).map((r) => Math.round(r.top)));
        if (tops.size > 1) broken.push(`${word[0]} (in "${th.textContent}", on ${tops.size} lines)`);
      }
    }
  }
  return broken;
}

// The controls drawn that are smaller than 44 x 44 CSS px to tap, each as
// 'what: width x height'; a checkbox is tapped by its label, when it has
// one around it.
function smallControls() {
  const small = [];
  for (const e of document.querySelectorAll('button, input, select, textarea, a[href], [role="button"]')) {
    if (!e.getClientRects().length || e.closest('.visually-hidden') ||
        getComputedStyle(e).visibility === 'hidden') continue;
    const target = (e.type === 'checkbox' || e.type === 'radio') && e.closest('label') || e;
    const {width, height} = target.getBoundingClientRect();
    if (width < 44 - 0.5 || height < 44 - 0.5) {
      small.push(`${e.id || e.textContent.trim() || e.tagName}: ${width.toFixed(1)} x ${height.toFixed(1)}`);
    }
  }
  return small;
}

suite('the tables and the controls on a phone', function () {
  const PHONES = [
    ['390x844', {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}],
    ['320x640', {width: 320, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true}],
  ];
  for (const [size, viewport] of PHONES) {
    test(`${size}: a table wider than its box says so and scrolls from the keyboard; no heading ` +
         'breaks inside a word; every control is 44 px square', {timeout: 120000}, async function () {
      const session = await open(SECOND, {viewport});
      const {page} = session;
      assert.deepEqual(await page.evaluate(smallControls), [], 'at load');
      await chooseDesign(page, 'L9 orthogonal array', 3);
      await waitForAnother(page);
      await page.waitForFunction(() => document.querySelectorAll('#anova-sn tbody tr').length === 6);
      await frames(page);
      const boxes = await page.evaluate(sidewaysBoxes);
      const where = JSON.stringify(boxes);
      assert.equal(boxes.length, 3, where);
      for (const box of boxes) {
        assert.ok(box.drawn, `${box.name} is not drawn: ${where}`);
        assert.equal(box.cue, box.wide, `${box.name}: its cue ${box.cue ? 'is' : 'is not'} in sight, ` +
                     `and what it holds ${box.wide ? 'is' : 'is not'} wider than it: ${where}`);
        assert.equal(box.role, 'region', box.name);
        assert.equal(box.tabIndex, 0, box.name);
      }
      // The analyses of variance are wider than a phone; at 320 px the
      // notebook too.
      const wide = boxes.filter((box) => box.wide).map((box) => box.name);
      for (const name of ['ANOVA for the mean, scrollable', 'ANOVA for S/N, scrollable',
                          ...(viewport.width <= 320 ? ['Runs of this session, scrollable'] : [])]) {
        assert.ok(wide.includes(name), `${name} fits: ${where}`);
      }
      // Each wide box: Tab from the control before it stops at it, and the
      // arrow keys scroll it to its far edge.
      for (const name of wide) {
        const before = await page.evaluate((label) => {
          const box = document.querySelector(`[aria-label="${label}"]`);
          const focusable = Array.from(document.querySelectorAll(
            'button, input, select, a[href], [tabindex="0"]')).filter((e) =>
            e.getClientRects().length && !e.disabled && e.tabIndex >= 0);
          const previous = focusable[focusable.indexOf(box) - 1];
          previous.focus();
          return previous.id || previous.getAttribute('aria-label');
        }, name);
        // (Once the last box's scrolling is over: Firefox sends the keys
        // to a box still scrolling smoothly.)
        await new Promise((resolve) => setTimeout(resolve, 500));
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
                     name, `Tab from ${before}`);
        // (Scrolled to its far edge: its last column is in sight.)
        const reached = async () => page.evaluate(() => {
          const box = document.activeElement;
          return box.scrollLeft + box.clientWidth >= box.scrollWidth - 1;
        });
        // (Each press scrolls smoothly, for a while.)
        for (let i = 0; i < 60 && !(await reached()); i++) {
          await page.keyboard.press('ArrowRight');
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        assert.ok(await reached(), `${name}: the arrow keys do not scroll it to its far edge: ` + await page.evaluate(() => { const b = document.activeElement; return [b.getAttribute('aria-label'), b.scrollLeft, b.clientWidth, b.scrollWidth].join(' '); }));
      }
      assert.deepEqual(await page.evaluate(brokenWords), []);
      assert.deepEqual(await page.evaluate(smallControls), [], 'after the L9');
      // With Recent sessions and the hint at the top, after a reload.
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.reload();
      await waitForLog(page, (text) => text.includes('Enter the level of factor A:'));
      await page.waitForFunction(() => !document.querySelector('section.saved').hidden &&
                                 !document.querySelector('#resume-hint').hidden);
      assert.deepEqual(await page.evaluate(smallControls), [], 'with Recent sessions');
      await close(session, size);
    });
  }
});

// ---- Contrast ----

suite('contrast of what is not text', function () {
  test('field edges and chart points: 3:1 or more in the light and the dark scheme',
       {timeout: 60000}, async function () {
    const session = await open(SECOND);
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 1);
    await waitForAnother(page);
    await frames(page);
    const found = await page.evaluate(() => {
      // Each scheme's colours as the style sheet declares them.
      const schemes = {light: {}, dark: {}};
      const take = (style, into) => {
        for (const name of ['--paper', '--panel', '--edge', '--accent']) {
          const value = style.getPropertyValue(name).trim();
          if (value) into[name] = value;
        }
      };
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule.selectorText === ':root') take(rule.style, schemes.light);
          if (rule.media && /prefers-color-scheme: dark/.test(rule.media.mediaText)) {
            for (const inner of rule.cssRules) if (inner.selectorText === ':root') take(inner.style, schemes.dark);
          }
        }
      }
      const edge = getComputedStyle(document.documentElement).getPropertyValue('--edge').trim();
      const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      // The chart's pixels that are the accent colour itself.
      const canvas = document.querySelector('#chart');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const accent = rgb(getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
      let solid = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] === 255 && Math.abs(data[i] - accent[0]) <= 1 &&
            Math.abs(data[i + 1] - accent[1]) <= 1 && Math.abs(data[i + 2] - accent[2]) <= 1) solid++;
      }
      const fields = Array.from(document.querySelectorAll('input:not([type="file"]), select'),
                                (e) => [e.id, getComputedStyle(e).borderTopColor]);
      return {schemes, edge: `rgb(${rgb(edge).join(', ')})`, fields, solid};
    });
    const luminance = (hex) => {
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
        .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => {
      const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
      return (x + 0.05) / (y + 0.05);
    };
    for (const [scheme, colours] of Object.entries(found.schemes)) {
      for (const [what, against] of [['--edge', '--paper'], ['--edge', '--panel'],
                                     ['--accent', '--panel']]) {
        const r = ratio(colours[what], colours[against]);
        assert.ok(r >= 3, `${scheme}: ${what} on ${against} is ${r.toFixed(2)}:1`);
      }
    }
    for (const [id, colour] of found.fields) {
      assert.equal(colour, found.edge, `#${id}'s border is not the edge colour`);
    }
    // The points are drawn solid, in the accent colour.
    assert.ok(found.solid > 50, `only ${found.solid} pixels of the chart are the accent colour`);
    await close(session, 'contrast');
  });

  test('the plots: text of 11 px or more, with values on their scales, and one notation',
       {timeout: 60000}, async function () {
    const session = await open(SECOND, {viewport: {width: 390, height: 844, deviceScaleFactor: 3,
                                                   isMobile: true, hasTouch: true}});
    const {page} = session;
    await chooseDesign(page, 'L9 orthogonal array', 2);
    await waitForAnother(page);
    await page.waitForFunction(() => document.querySelectorAll('#effects-plots svg').length === 8);
    const plots = await page.evaluate(() => Array.from(document.querySelectorAll('#effects-plots svg'),
      (svg) => {
        const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
        const texts = Array.from(svg.querySelectorAll('text'));
        return {
          smallest: Math.min(...texts.map((t) => parseFloat(getComputedStyle(t).fontSize) * scale)),
          scale: texts.filter((t) => t.getAttribute('text-anchor') === 'end')
            .map((t) => t.textContent),
        };
      }));
    for (const plot of plots) {
      assert.ok(plot.smallest >= 11, `text of ${plot.smallest.toFixed(1)} px`);
      assert.equal(plot.scale.length, 2);
      for (const value of plot.scale) assert.match(value, /^-?\d+(\.\d+)?$/);
    }
    const text = await page.evaluate(() => document.body.innerText);
    assert.doesNotMatch(text, /\^2/);
    assert.match(text, /log10\(s²\)/);
    await close(session, 'plots');
  });
});

suite('the chart names its columns', function () {
  for (const [size, viewport] of [
    ['1366x768', {width: 1366, height: 768}],
    ['390x844', {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}],
  ]) {
    test(`the full factorial's 81 columns at ${size}: named, every so many, and all in words`,
         {timeout: 90000}, async function () {
      const session = await open(SECOND, {viewport});
      const {page} = session;
      // The texts of the chart's last drawing (each begins with
      // setTransform).
      await page.evaluate(() => {
        window.drawn = [];
        const proto = CanvasRenderingContext2D.prototype;
        const {fillText, setTransform} = proto;
        proto.setTransform = function (...args) {
          if (this.canvas.id === 'chart') window.drawn = [];
          return setTransform.apply(this, args);
        };
        proto.fillText = function (text, ...rest) {
          if (this.canvas.id === 'chart') window.drawn.push(text);
          return fillText.call(this, text, ...rest);
        };
      });
      await chooseDesign(page, 'Full factorial', 1);
      await waitForAnother(page);
      await page.waitForFunction(() => document.querySelector('#chart-columns').textContent
        .split('; ').length === 81);
      await frames(page);
      const names = await page.evaluate(() => window.drawn.filter((t) => /^-?\d+( -?\d+){3}$/.test(t)));
      assert.ok(new Set(names).size >= 20, `only ${names.length} columns named: ${names}`);
      await close(session, size);
    });
  }
});

// ---- A design waiting for its turn ----

suite('a design waits in sight, and is cancelled by what would change it', function () {
  // (what is done while the design waits, the words that say it was
  // cancelled)
  const CASES = [
    ['Cancel', async (page) => page.click('#cancel-design'), /^L9 orthogonal array is cancelled: /],
    ['Start again', async (page) => {
      await page.click('#start-again');
      await waitForLog(page, (text) => text === 'Enter the level of factor A:\t\n');
    }, /cancelled, as Start again began a new session/],
    ['Full factorial chosen', async (page) => page.select('#design-choice', 'full'),
     /cancelled, as another design was chosen/],
    ['a design file chosen', async (page) => {
      await (await page.$('#design-file')).uploadFile(path.join(EXAMPLES, 'l9-coded.csv'));
    }, /cancelled, as another file was chosen/],
    ['Replicates changed', async (page) => {
      await page.focus('#replicates');
      await page.keyboard.press('ArrowUp');
    }, /cancelled, as Replicates changed/],
    ['Random order changed', async (page) => {
      await page.focus('#random-order');
      await page.keyboard.press(' ');
    }, /cancelled, as Random order changed/],
  ];
  for (const [what, action, said] of CASES) {
    test(`armed, then ${what}: nothing runs, and it is said`, {timeout: 60000}, async function () {
      const session = await open(SECOND);
      const {page} = session;
      await typeLine(page, '30 -5 37 -3');
      await waitForLog(page, (text) => text.endsWith('(0=no, 1=yes)?\n\n'));
      await chooseDesign(page, 'L9 orthogonal array', 1);
      await page.waitForFunction(() => / waits: /.test(document.querySelector('#design-status').textContent));
      assert.equal(await page.evaluate(() => document.querySelector('#cancel-design').hidden), false);
      // Run is disabled while the design waits: the focus is on Cancel.
      assert.equal(await focused(page), 'cancel-design');
      await action(page);
      await page.waitForFunction((s) => new RegExp(s).test(
        document.querySelector('#design-status').textContent), {}, said.source);
      assert.equal(await page.evaluate(() => document.querySelector('#cancel-design').hidden), true);
      const before = await runCount(page);
      // Where the design would have started.
      if (what === 'Start again') await typeLine(page, '30 -5 37 -3');
      await typeLine(page, '0');
      await waitForAnother(page);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal(await runCount(page), what === 'Start again' ? 1 : before);
      assert.ok((await textOf(page, '#log')).endsWith(ANOTHER));
      assert.match(await textOf(page, '#design-status'), said);
      await close(session, what);
    });
  }

  test('armed, then its turn: it runs, says so as it goes, and says it is done', {timeout: 60000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    await typeLine(page, '30 -5 37 -3');
    await waitForLog(page, (text) => text.endsWith('(0=no, 1=yes)?\n\n'));
    await chooseDesign(page, 'L9 orthogonal array', 3);
    await page.waitForFunction(() => / waits: /.test(document.querySelector('#design-status').textContent));
    const seen = page.evaluate(() => new Promise((resolve) => {
      const status = document.querySelector('#design-status');
      const texts = [];
      new MutationObserver(() => {
        texts.push(status.textContent);
        if (/ is done/.test(status.textContent)) resolve(texts);
      }).observe(status, {childList: true, characterData: true, subtree: true});
    }));
    await typeLine(page, '0');
    const texts = await seen;
    assert.match(texts[0], /^Running L9 orthogonal array: \d+ of 27 runs \(9 rows, 3 replicates each\)\.$/);
    assert.equal(texts[texts.length - 1], 'L9 orthogonal array is done: 27 runs (9 rows, 3 replicates each).');
    await waitForAnother(page);
    assert.equal(await runCount(page), 28);
    // Started by the reply typed: the focus stays in the reply field.
    assert.equal(await focused(page), 'reply');
    // A new session: what became of the design is past, and not said.
    await page.click('#start-again');
    await waitForLog(page, (text) => text === 'Enter the level of factor A:\t\n');
    assert.equal(await textOf(page, '#design-status'), '');
    await close(session, 'its turn');
  });
});

// ---- Replies at a tap ----

suite('replies at a tap', function () {
  test('an L9 tapped on a phone is the terminal program\'s, byte for byte', {timeout: 120000},
       async function () {
    const session = await open(SECOND, {viewport: {width: 390, height: 844, deviceScaleFactor: 3,
                                                   isMobile: true, hasTouch: true}});
    const {page} = session;
    // Taps the reply button whose text is text, once the buttons are for
    // group.
    const tap = async (group, text) => {
      await page.waitForFunction((g) => {
        const keys = document.querySelector('#level-keys');
        return !keys.hidden && keys.getAttribute('aria-label') === g &&
          document.querySelector('#log').getAttribute('aria-busy') === 'false';
      }, {}, group);
      const key = await page.waitForSelector(`::-p-aria([name="${text}"][role="button"])`);
      if (session.engine === 'chromium') await key.tap();
      else await key.click();
      await page.waitForFunction(() =>
        document.querySelector('#log').getAttribute('aria-busy') === 'false');
    };
    let input = '';
    for (const [i, row] of L9_ROWS.entries()) {
      if (i) {
        await tap('Answers', '1 yes');
        input += '1\n';
      }
      for (const [f, level] of row.entries()) {
        await tap(`Levels of factor ${'ABCD'[f]}`, level);
        input += level + '\n';
      }
      await tap('Answers', '0 no');
      input += '0\n';
    }
    await tap('Answers', '0 no');
    input += '0\n';
    await page.waitForFunction(() => document.querySelector('#status').dataset.exitStatus === '0');
    const transcript = await page.evaluate(() => {
      const log = document.querySelector('#log').cloneNode(true);
      for (const reply of log.querySelectorAll('.reply')) reply.remove();
      return log.textContent;
    });
    assert.equal(transcript, terminal(SECOND, input));
    // The field was never needed.
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'reply');
    await close(session, 'taps');
  });
});

// ---- What is kept and saved ----

suite('nothing empty is kept or saved', function () {
  test('a session with no runs is not kept; downloads of nothing say so', {timeout: 60000},
       async function () {
    const session = await open(SECOND);
    const {page} = session;
    await typeLine(page, '30');
    await waitForLog(page, (text) => text.includes('factor B'));
    await page.click('#download');
    await page.waitForFunction(() => /no runs/.test(document.querySelector('#download-note').textContent));
    await page.click('#download-effects');
    await page.waitForFunction(() => /no runs/.test(document.querySelector('#effects-note').textContent));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(fs.readdirSync(session.downloadDir), []);
    // Nothing was stored, and after a reload nothing is listed.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await storedSessions(page), []);
    // One with no runs as an earlier page kept it: not listed, and forgotten.
    await page.evaluate(() => localStorage.setItem('doe-sim.session.earlier', JSON.stringify(
      {version: 1, second: 1797000000, created: 1, runs: 0, ended: false, finished: false,
       input: [['30\n', 1]]})));
    await page.reload();
    await waitForLog(page, (text) => text.includes('Enter the level of factor A:'));
    await page.waitForSelector('#saved-list[aria-busy="false"]');
    await frames(page);
    assert.equal(await page.evaluate(() => document.querySelector('section.saved').hidden), true);
    assert.equal(await page.evaluate(() => document.querySelector('#resume-hint').hidden), true);
    await storedWhen(page, (now) => assert.deepEqual(now, []));
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
    await close(session, 'nothing empty');
  });
});
