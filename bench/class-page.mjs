#!/usr/bin/env node
// bench/class-page.mjs [--students=N] [--samples=N] [--browser=chromium|firefox] [PAGE.html...]
//
// Measures the instructor's page (default: build-web/doe-sim-class.html,
// from `make web`; several pages, such as a build before a change and
// after it, are measured in turns, a sample of each at a time, so that a
// machine whose load changes weighs on each alike) grading a class as an
// instructor does: N students (500
// by default), each with the L9 run three times at their own second (made
// by doe-sim-batch from build-program/), handed in as a course site's zip;
// the roster with seconds. For each sample: the time from the click on
// Grade to the grades shown, and the longest time meanwhile that the page
// went without drawing a frame (and, in Chromium, its longest task of
// 50 ms or more; none: "none"). Uses puppeteer-core from tests/web (`cd
// tests/web && npm ci`) and Python's zipfile to make the zip.

import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
// The value of --name=VALUE, taken from args, or null.
function option(name) {
  const arg = args.find((a) => a.startsWith(`--${name}=`));
  if (!arg) return null;
  args.splice(args.indexOf(arg), 1);
  return arg.slice(name.length + 3);
}
const engine = option('browser') || 'chromium';
const students = Number(option('students') || 500);
const samples = Number(option('samples') || 5);
const pagePaths = (args.length ? args : [path.join(here, '..', 'build-web', 'doe-sim-class.html')])
  .map((page) => path.resolve(page));
const batch = path.join(here, '..', 'build-program', 'doe-sim-batch');
const l9 = path.join(here, '..', 'examples', 'l9.csv');

const {launchBrowser, openPage, closePage} =
  await import(pathToFileURL(path.join(here, '..', 'tests', 'web', 'browsers.mjs')).href);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-class-bench-'));
try {
  // The class: a roster with seconds, and a folder per student as a course
  // site lays the hand-ins out, zipped.
  const folder = path.join(work, 'submissions');
  const rows = ['name,second'];
  for (let i = 0; i < students; i++) {
    const name = `Student ${String(i).padStart(4, '0')}`;
    const second = 1700000000 + 7919 * i;
    rows.push(`${name},${second}`);
    const made = spawnSync(batch, [`--second=${second}`, l9, '3']);
    if (made.status !== 0) throw new Error(made.stderr.toString());
    fs.mkdirSync(path.join(folder, `${name}_${i}_assignsubmission_file_`), {recursive: true});
    fs.writeFileSync(path.join(folder, `${name}_${i}_assignsubmission_file_`, 'lab.csv'), made.stdout);
  }
  fs.writeFileSync(path.join(work, 'roster.csv'), rows.join('\n') + '\n');
  const zip = path.join(work, 'submissions.zip');
  const zipped = spawnSync('python3', ['-c',
    'import os, sys, zipfile\n' +
    'with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:\n' +
    '    for d, _, fs in sorted(os.walk(sys.argv[1])):\n' +
    '        for f in sorted(fs):\n' +
    '            p = os.path.join(d, f); z.write(p, os.path.relpath(p, sys.argv[1]))\n',
    folder, zip]);
  if (zipped.status !== 0) throw new Error(zipped.stderr.toString());

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `doe-sim-${engine}-`));
  const browser = await launchBrowser(engine, profile);
  try {
    const measured = pagePaths.map(() => ({times: [], gaps: [], tasks: []}));
    for (let sample = 0; sample < samples; sample++) {
      for (const [p, pagePath] of pagePaths.entries()) {
        const {times, gaps, tasks} = measured[p];
        const session = await openPage(browser, pathToFileURL(pagePath).href, {
          viewport: {width: 1280, height: 900},
          beforeLoad: () => {
            const meter = window.classBench = {longestGap: 0, longestTask: null, last: null, since: 0};
            const frame = () => {
              const now = performance.now();
              if (meter.last !== null) meter.longestGap = Math.max(meter.longestGap, now - meter.last);
              meter.last = now;
              requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
            if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
              meter.longestTask = 0;
              new PerformanceObserver((list) => {
                // Tasks reported late may have begun before the grading.
                for (const entry of list.getEntries()) {
                  if (entry.startTime >= meter.since) {
                    meter.longestTask = Math.max(meter.longestTask, entry.duration);
                  }
                }
              }).observe({type: 'longtask'});
            }
          },
        });
        const {page} = session;
        await (await page.$('#grade-roster')).uploadFile(path.join(work, 'roster.csv'));
        await (await page.$('#hand-in-files')).uploadFile(zip);
        await page.waitForFunction(() => !document.querySelector('#grade-button').disabled);
        await page.$eval('#grade-button', (button) => button.scrollIntoView());
        // The page has started its program, and settled.
        await new Promise((resolve) => setTimeout(resolve, 2000));
        await page.evaluate(() => {
          window.classBench.since = performance.now();
          window.classBench.longestGap = 0;
          window.classBench.last = null;
          if (window.classBench.longestTask !== null) window.classBench.longestTask = 0;
        });
        const start = Date.now();
        await page.click('#grade-button');
        await page.waitForFunction(() => document.querySelector('#outcome').textContent !== '',
                                   {timeout: 600000, polling: 50});
        times.push((Date.now() - start) / 1000);
        const meter = await page.evaluate(() => window.classBench);
        gaps.push(meter.longestGap);
        tasks.push(meter.longestTask);
        const rowsShown = await page.$$eval('#grades tbody tr', (trs) => trs.length);
        if (rowsShown !== students) throw new Error(`${rowsShown} rows of grades, not ${students}`);
        await closePage(session);
      }
    }
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const range = (values, digits) =>
      `median ${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)} to ` +
      `${Math.max(...values).toFixed(digits)}, ${values.length} samples)`;
    console.log(`${engine}: ${students} students, the L9 three times each, as a course site's zip`);
    for (const [p, {times, gaps, tasks}] of measured.entries()) {
      if (pagePaths.length > 1) console.log(pagePaths[p]);
      console.log(`  Grade to the grades shown: ${range(times, 2)} s`);
      console.log(`  longest time without a frame meanwhile: ${range(gaps, 0)} ms`);
      console.log(`  longest task meanwhile: ${tasks[0] === null ? 'not measured in this engine' :
        tasks.every((task) => task === 0) ? 'none of 50 ms or more' : range(tasks, 0) + ' ms'}`);
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
} finally {
  fs.rmSync(work, {recursive: true, force: true});
}
