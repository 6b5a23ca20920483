#!/usr/bin/env node
// bench/web.mjs [--quick] [PAGE.html]
//
// Measures the web page (default: build-web/doe-sim.html, from `make web`)
// in Debian's headless Chromium:
//   - the page's size;
//   - the time from opening it (navigation start) to the first prompt in
//     its transcript, from disk;
//   - the time for a pasted sheet of 10,000 runs of one configuration to
//     finish (from the paste to the exit status), with the longest time the
//     page went without handling events meanwhile (its longest task).
// Uses puppeteer-core from tests/web (`cd tests/web && npm ci`).
// --quick takes fewer samples and 1,000 runs, to check that the script
// works; its figures mean little.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const quick = args[0] === '--quick';
if (quick) args.shift();
const pagePath = path.resolve(args[0] || path.join(here, '..', 'build-web', 'doe-sim.html'));

const {CHROMIUM: chromium, launchChromium} =
  await import(pathToFileURL(path.join(here, '..', 'tests', 'web', 'chromium.mjs')).href);

const openings = quick ? 3 : 20;
const pastes = quick ? 1 : 5;
const runs = quick ? 1000 : 10000;
const sheet = '30 -5 37 -3\n' + '1\n'.repeat(runs - 1) + '0\n0\n';

function summary(values, unit) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const f = (v) => v.toFixed(unit === 's' ? 2 : 0);
  return `median ${f(median)} ${unit} (min ${f(sorted[0])}, max ${f(sorted.at(-1))}, ` +
         `${values.length} samples)`;
}

const bytes = fs.readFileSync(pagePath);
console.log(`page: ${pagePath}`);
console.log(`chromium: ${chromium}`);
console.log(`machine: ${os.cpus().length} cores, ${os.arch()}, ${os.release()}`);
console.log();
console.log(`== size: ${bytes.length} bytes (${(bytes.length / 1024).toFixed(0)} KiB), ` +
            `${zlib.gzipSync(bytes, {level: 9}).length} bytes gzipped`);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-bench-'));
const browser = await launchChromium(profile);

// Opens the page in a fresh context and returns it with the time from
// navigation start to the first prompt, in milliseconds.
async function open() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({width: 1280, height: 900});
  await page.evaluateOnNewDocument(() => {
    window.benchmark = {longest: 0, tasks: 0};
    new MutationObserver(function (_, observer) {
      const log = document.querySelector('[role="log"]');
      if (log && log.textContent.includes('Enter the level of factor A:')) {
        window.benchmark.firstPrompt = performance.now();
        observer.disconnect();
      }
    }).observe(document, {childList: true, subtree: true, characterData: true});
    new PerformanceObserver(function (list) {
      for (const entry of list.getEntries()) {
        if (window.benchmark.pasted === undefined) continue;
        window.benchmark.longest = Math.max(window.benchmark.longest, entry.duration);
        window.benchmark.tasks++;
      }
    }).observe({type: 'longtask'});
    document.addEventListener('paste', () => { window.benchmark.pasted = performance.now(); }, true);
  });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForFunction(() => window.benchmark.firstPrompt !== undefined);
  return {context, page, firstPrompt: await page.evaluate(() => window.benchmark.firstPrompt)};
}

try {
  const firstPrompts = [];
  for (let i = 0; i < openings; i++) {
    const {context, firstPrompt} = await open();
    firstPrompts.push(firstPrompt);
    await context.close();
  }
  console.log(`== opening the page to its first prompt: ${summary(firstPrompts, 'ms')}`);

  const finishes = [];
  const longest = [];
  for (let i = 0; i < pastes; i++) {
    const {context, page} = await open();
    const field = await page.waitForSelector('::-p-aria([name="Reply"][role="textbox"])');
    await field.focus();
    await page.evaluate((text) => navigator.clipboard.writeText(text), sheet);
    await page.evaluate(() => {
      const status = document.querySelector('[role="status"]');
      new MutationObserver(function (_, observer) {
        if (/exit status/.test(status.textContent)) {
          window.benchmark.ended = performance.now();
          observer.disconnect();
        }
      }).observe(status, {childList: true, subtree: true, characterData: true});
    });
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.benchmark.ended !== undefined,
                               {timeout: 120000, polling: 100});
    // Long tasks are reported a little after they end.
    await new Promise((resolve) => setTimeout(resolve, 200));
    const result = await page.evaluate(() => window.benchmark);
    const rows = await page.evaluate(() => document.querySelectorAll('table#runs tbody tr').length);
    if (rows !== runs) throw new Error(`the notebook has ${rows} rows, not ${runs}`);
    finishes.push((result.ended - result.pasted) / 1000);
    longest.push(result.longest);
    await context.close();
  }
  console.log(`== ${runs} runs pasted, to the exit status: ${summary(finishes, 's')}`);
  console.log(`   longest task meanwhile (50 ms and over are counted): ${summary(longest, 'ms')}`);
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
