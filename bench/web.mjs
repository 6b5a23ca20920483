#!/usr/bin/env node
// bench/web.mjs [--quick] [--no-million] [--runs=N] [--browser=chromium|firefox] [PAGE.html]
//
// Measures the web page (default: build-web/doe-sim.html, from `make web`)
// in Debian's headless Chromium (or Firefox ESR), as a student uses it:
//   - the page's size;
//   - the time from opening it (navigation start) to the first prompt in
//     its transcript, from disk;
//   - pasted sheets of 10,000, 100,000 and 1,000,000 runs: all 81
//     configurations three times each, then one configuration repeated.
//     For each: the time from the paste to the exit status; the longest
//     time the page went without drawing a frame (and, in Chromium, its
//     longest task); the longest time a key typed into the reply field
//     meanwhile took to show; and, after the run, the tab's JavaScript heap
//     (Chromium only), its count of document nodes and the browser's
//     memory (the proportional set size of all its processes).
// Uses puppeteer-core from tests/web (`cd tests/web && npm ci`).
// --quick takes fewer samples and smaller sheets, to check that the
// script works; its figures mean little. --no-million leaves out the
// million-run sheet, which takes a minute or more; --runs=N measures one
// sheet of N runs, once, and nothing else.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const flag = (name) => (args.includes(name) ? (args.splice(args.indexOf(name), 1), true) : false);
const quick = flag('--quick');
const noMillion = flag('--no-million');
// The value of --name=VALUE, taken from args, or null.
function option(name) {
  const arg = args.find((a) => a.startsWith(`--${name}=`));
  if (!arg) return null;
  args.splice(args.indexOf(arg), 1);
  return arg.slice(name.length + 3);
}
const engine = option('browser') || 'chromium';
const onlyRuns = option('runs');
const pagePath = path.resolve(args[0] || path.join(here, '..', 'build-web', 'doe-sim.html'));

const {EXECUTABLES, launchBrowser, memoryUse, openPage, pasteText} =
  await import(pathToFileURL(path.join(here, '..', 'tests', 'web', 'browsers.mjs')).href);

const openings = onlyRuns ? 0 : quick ? 3 : 20;
// (runs, samples)
const sheets = onlyRuns ? [[Number(onlyRuns), 1]] : quick ? [[1000, 1], [5000, 1]] :
  [[10000, 5], [100000, 3], ...(noMillion ? [] : [[1000000, 1]])];

function summary(values, unit, digits = unit === 's' ? 2 : 0) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const f = (v) => v.toFixed(digits);
  return `median ${f(median)} ${unit} (min ${f(sorted[0])}, max ${f(sorted.at(-1))}, ` +
         `${values.length} samples)`;
}

// The sheet of replies for runs runs: every configuration three times (the
// levels as the page's own table lists them), then the configuration of
// each factor's middle level repeated, then no more.
function sheetFor(levels, runs) {
  const lines = [];
  let made = 0;
  for (const a of levels[0]) for (const b of levels[1]) for (const c of levels[2]) {
    for (const d of levels[3]) {
      lines.push(`${a} ${b} ${c} ${d}`, '1', '1', '0', '1');
      made += 3;
    }
  }
  lines.push(levels.map((l) => l[1]).join(' '));
  for (let run = made + 1; run < runs; run++) lines.push('1');
  lines.push('0', '0');
  return lines.join('\n') + '\n';
}

const bytes = fs.readFileSync(pagePath);
console.log(`page: ${pagePath}`);
console.log(`browser: ${engine}, ${EXECUTABLES[engine]}`);
console.log(`machine: ${os.cpus().length} cores, ${os.arch()}, ${os.release()}`);
console.log();
console.log(`== size: ${bytes.length} bytes (${(bytes.length / 1024).toFixed(0)} KiB), ` +
            `${zlib.gzipSync(bytes, {level: 9}).length} bytes gzipped`);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-bench-'));
const browser = await launchBrowser(engine, profile);

// Opens the page in a fresh context and returns it with the time from
// navigation start to the first prompt, in milliseconds.
async function open() {
  const session = await openPage(browser, pathToFileURL(pagePath).href, {
    viewport: {width: 1280, height: 900},
    beforeLoad: () => {
      const bench = window.benchmark = {longestTask: null, longestFrameGap: 0, keys: []};
      new MutationObserver(function (_, observer) {
        const log = document.querySelector('[role="log"]');
        if (log && log.textContent.includes('Enter the level of factor A:')) {
          bench.firstPrompt = performance.now();
          observer.disconnect();
        }
      }).observe(document, {childList: true, subtree: true, characterData: true});
      const running = () => bench.pasted !== undefined && bench.ended === undefined;
      // Long tasks, where the browser reports them (Chromium).
      if ((PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
        bench.longestTask = 0;
        new PerformanceObserver(function (list) {
          for (const entry of list.getEntries()) {
            if (running()) bench.longestTask = Math.max(bench.longestTask, entry.duration);
          }
        }).observe({type: 'longtask'});
      }
      // Frames: the longest time between two while the runs pour in.
      let lastFrame = null;
      function frame(now) {
        if (running()) {
          if (lastFrame !== null) bench.longestFrameGap = Math.max(bench.longestFrameGap, now - lastFrame);
          lastFrame = now;
        }
        requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
      document.addEventListener('paste', () => { bench.pasted = performance.now(); }, true);
      // A key typed during the run: from the moment the browser took it
      // (its event's time stamp) to the frame that shows it.
      let keyAt = null;
      document.addEventListener('keydown', (event) => { if (running()) keyAt = event.timeStamp; }, true);
      document.addEventListener('input', function () {
        if (keyAt === null) return;
        const at = keyAt;
        keyAt = null;
        requestAnimationFrame(() => bench.keys.push(performance.now() - at));
      }, true);
    },
  });
  const {page} = session;
  await page.waitForFunction(() => window.benchmark.firstPrompt !== undefined);
  return {session, page, firstPrompt: await page.evaluate(() => window.benchmark.firstPrompt)};
}

try {
  const firstPrompts = [];
  for (let i = 0; i < openings; i++) {
    const {session, firstPrompt} = await open();
    firstPrompts.push(firstPrompt);
    await session.context.close();
  }
  if (openings) console.log(`== opening the page to its first prompt: ${summary(firstPrompts, 'ms')}`);

  for (const [runs, samples] of sheets) {
    const finishes = [];
    const tasks = [];
    const gaps = [];
    const keys = [];
    const memory = [];
    for (let i = 0; i < samples; i++) {
      const {session, page} = await open();
      const levels = await page.evaluate(() =>
        Array.from(document.querySelectorAll('table.levels tbody tr'),
                   (tr) => Array.from(tr.cells, (td) => td.textContent).slice(1)));
      const sheet = sheetFor(levels, runs);
      const field = await page.waitForSelector('::-p-aria([name="Reply"][role="textbox"])');
      await field.focus();
      await page.evaluate(() => {
        const status = document.querySelector('[role="status"]');
        new MutationObserver(function (_, observer) {
          if (/^The session has ended/.test(status.textContent)) {
            window.benchmark.ended = performance.now();
            observer.disconnect();
          }
        }).observe(status, {childList: true, subtree: true, characterData: true});
      });
      await pasteText(page, sheet);
      // A key now and then while the runs pour in.
      for (;;) {
        const done = await page.evaluate(() => window.benchmark.ended !== undefined);
        if (done) break;
        await page.keyboard.type('x');
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
      // Long tasks are reported a little after they end.
      await new Promise((resolve) => setTimeout(resolve, 300));
      const result = await page.evaluate(() => window.benchmark);
      const rowCount = await page.evaluate(() =>
        Number(document.querySelector('table#runs').getAttribute('aria-rowcount')) - 1);
      if (rowCount !== runs) throw new Error(`the notebook has ${rowCount} runs, not ${runs}`);
      const used = await memoryUse(session);
      memory.push({heap: used.jsHeapUsed === null ? NaN : used.jsHeapUsed / 2 ** 20,
                   nodes: used.domNodes, browser: used.browserBytes / 2 ** 20});
      finishes.push((result.ended - result.pasted) / 1000);
      tasks.push(result.longestTask === null ? NaN : result.longestTask);
      gaps.push(result.longestFrameGap);
      keys.push(Math.max(0, ...result.keys));
      await session.context.close();
    }
    console.log(`== ${runs} runs pasted, to the exit status: ${summary(finishes, 's')}`);
    console.log(`   longest task meanwhile (50 ms and over are counted): ${summary(tasks, 'ms')}`);
    console.log(`   longest time between frames meanwhile: ${summary(gaps, 'ms')}`);
    console.log(`   slowest key typed meanwhile, to the frame that shows it: ${summary(keys, 'ms')}`);
    console.log(`   after the run: JavaScript heap ${summary(memory.map((m) => m.heap), 'MiB', 1)}; ` +
                `document nodes ${summary(memory.map((m) => m.nodes), '')}; ` +
                `browser's memory ${summary(memory.map((m) => m.browser), 'MiB', 0)}`);
  }
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
