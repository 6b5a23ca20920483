// The browsers the page's tests and benchmarks drive, headless, through
// one set of calls whatever the engine: Debian's Chromium over the DevTools
// protocol and Debian's Firefox ESR over WebDriver BiDi. Nothing of the
// browsers' own may reach for the network: this machine's network is
// closed.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe} from 'node:test';

import puppeteer from 'puppeteer-core';

// Each engine's executable (CHROMIUM and FIREFOX override them).
export const EXECUTABLES = {
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.FIREFOX || '/usr/bin/firefox-esr',
};

export const CHROMIUM = EXECUTABLES.chromium;

// The engines whose executable is on this machine, in a fixed order.
export const AVAILABLE = Object.keys(EXECUTABLES).filter((name) => {
  try {
    fs.accessSync(EXECUTABLES[name], fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
});

// The engines named in value, a comma-separated list such as
// 'chromium,firefox' (DOE_SIM_BROWSERS by default); all available ones
// when it is empty or unset. Throws when it names an engine this file
// does not know or one that is not installed, so that a run asked for an
// engine never passes without it.
export function chosenBrowsers(value = process.env.DOE_SIM_BROWSERS) {
  if (!value || !value.trim()) return [...AVAILABLE];
  const names = value.split(',').map((name) => name.trim()).filter(Boolean);
  for (const name of names) {
    if (!(name in EXECUTABLES)) {
      throw new Error(`unknown browser ${name} (known: ${Object.keys(EXECUTABLES).join(', ')})`);
    }
    if (!AVAILABLE.includes(name)) {
      throw new Error(`${name} is not installed at ${EXECUTABLES[name]}`);
    }
  }
  return [...new Set(names)];
}

// Firefox preferences that keep it off the network (updates, telemetry,
// studies, captive portal and connectivity checks, safe browsing, remote
// settings, add-on and plugin updates, prefetching, DNS over HTTPS, push,
// geolocation, machine-learning models). The clipboard and downloads need
// none: WebDriver BiDi's evaluate counts as a user's gesture, and it sets
// where each context's downloads go.
const FIREFOX_PREFS = {
  // Updates, of the browser, its add-ons, plugins and search engines.
  'app.update.auto': false,
  'app.update.disabledForTesting': true,
  'app.update.checkInstallTime': false,
  'app.update.service.enabled': false,
  'app.update.staging.enabled': false,
  'extensions.update.enabled': false,
  'extensions.update.autoUpdateDefault': false,
  'extensions.systemAddon.update.enabled': false,
  'extensions.systemAddon.update.url': '',
  'extensions.getAddons.cache.enabled': false,
  'extensions.blocklist.enabled': false,
  'extensions.webservice.discoverURL': '',
  'media.gmp-manager.updateEnabled': false,
  'media.gmp-manager.url': '',
  'media.gmp-gmpopenh264.enabled': false,
  'media.gmp-gmpopenh264.autoupdate': false,
  'media.gmp-widevinecdm.enabled': false,
  'browser.search.update': false,
  'browser.region.update.enabled': false,
  'browser.region.network.url': '',
  // Telemetry, health reports, studies and experiments.
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.unified': false,
  'toolkit.telemetry.server': '',
  'toolkit.telemetry.archive.enabled': false,
  'toolkit.telemetry.newProfilePing.enabled': false,
  'toolkit.telemetry.firstShutdownPing.enabled': false,
  'toolkit.telemetry.shutdownPingSender.enabled': false,
  'toolkit.telemetry.updatePing.enabled': false,
  'toolkit.telemetry.bhrPing.enabled': false,
  'toolkit.coverage.opt-out': true,
  'toolkit.coverage.endpoint.base': '',
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.usage.uploadEnabled': false,
  'app.normandy.enabled': false,
  'app.normandy.api_url': '',
  'app.shield.optoutstudies.enabled': false,
  'messaging-system.rsexperimentloader.enabled': false,
  'browser.discovery.enabled': false,
  'browser.ping-centre.telemetry': false,
  'browser.newtabpage.activity-stream.feeds.telemetry': false,
  'browser.newtabpage.activity-stream.telemetry': false,
  'browser.crashReports.unsubmittedCheck.autoSubmit2': false,
  // Checks for a captive portal or a working connection.
  'network.captive-portal-service.enabled': false,
  'captivedetect.canonicalURL': '',
  'network.connectivity-service.enabled': false,
  // Safe browsing lists and remote settings (block lists, certificates).
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.blockedURIs.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.safebrowsing.downloads.remote.enabled': false,
  'browser.safebrowsing.provider.google.updateURL': '',
  'browser.safebrowsing.provider.google4.updateURL': '',
  'browser.safebrowsing.provider.mozilla.updateURL': '',
  'services.settings.server': 'data:,#remote-settings-dummy/v1',
  'security.remote_settings.crlite_filters.enabled': false,
  'security.remote_settings.intermediates.enabled': false,
  'security.OCSP.enabled': 0,
  'security.certerrors.mitm.priming.enabled': false,
  // Prefetching, speculative connections, DNS over HTTPS.
  'network.prefetch-next': false,
  'network.dns.disablePrefetch': true,
  'network.predictor.enabled': false,
  'network.http.speculative-parallel-limit': 0,
  'browser.urlbar.speculativeConnect.enabled': false,
  'browser.places.speculativeConnect.enabled': false,
  'network.trr.mode': 5,
  'doh-rollout.disable-heuristics': true,
  // The new tab page, suggestions, accounts, push, geolocation,
  // translations and machine-learning models, each of which fetches.
  'browser.newtabpage.enabled': false,
  'browser.newtabpage.activity-stream.feeds.system.topstories': false,
  'browser.newtabpage.activity-stream.feeds.section.topstories': false,
  'browser.newtabpage.activity-stream.feeds.topsites': false,
  'browser.newtabpage.activity-stream.showSponsored': false,
  'browser.newtabpage.activity-stream.showSponsoredTopSites': false,
  'browser.topsites.contile.enabled': false,
  'browser.urlbar.quicksuggest.enabled': false,
  'browser.urlbar.suggest.searches': false,
  'identity.fxaccounts.enabled': false,
  'dom.push.enabled': false,
  'dom.push.connection.enabled': false,
  'geo.provider.network.url': '',
  'geo.enabled': false,
  'browser.translations.enable': false,
  'browser.ml.enable': false,
  'signon.management.page.breach-alerts.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
};

const engines = new WeakMap();

// The engine of a browser from launchBrowser: 'chromium' or 'firefox'.
export function engineOf(browser) {
  return engines.get(browser);
}

// Starts the browser name ('chromium' or 'firefox'), headless, with a
// fresh profile of its own in userDataDir (an empty directory the caller
// made and later removes). Returns puppeteer's Browser; engineOf tells
// its engine.
export async function launchBrowser(name, userDataDir) {
  let browser;
  if (name === 'chromium') {
    browser = await puppeteer.launch({
      executablePath: EXECUTABLES.chromium,
      headless: true,
      userDataDir,
      args: [
        // Root cannot use the sandbox; the page is our own.
        ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
        '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run',
      ],
    });
  } else if (name === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox',
      protocol: 'webDriverBiDi',
      executablePath: EXECUTABLES.firefox,
      headless: true,
      userDataDir,
      extraPrefsFirefox: FIREFOX_PREFS,
      // Refuses connections to anything but this machine, and lets the
      // remote settings server above be honoured (release builds ignore
      // it otherwise and ask Mozilla's at start).
      env: {...process.env, MOZ_DISABLE_NONLOCAL_CONNECTIONS: '1'},
    });
  } else {
    throw new Error(`unknown browser ${name}`);
  }
  engines.set(browser, name);
  return browser;
}

// Starts Debian's Chromium with a profile of its own in userDataDir.
export function launchChromium(userDataDir) {
  return launchBrowser('chromium', userDataDir);
}

// ---- A page in a context of its own ----

// What each engine can emulate of a viewport: width, height and
// deviceScaleFactor everywhere; Chromium also emulates a phone (isMobile:
// the page's meta viewport and overlay scrollbars) and a touch screen
// (hasTouch: touch events, pointer: coarse). Firefox over WebDriver BiDi
// does neither, so a phone there is a narrow desktop window at twice the
// pixel density, with a mouse and classic scrollbars that take their width
// from the page.
export function emulatedViewport(engine, viewport) {
  if (!viewport || engine === 'chromium') return viewport;
  const {isMobile, hasTouch, ...rest} = viewport;
  return rest;
}

// Opens url in a fresh browser context of browser (no cookies, storage or
// cache shared with other pages), at viewport if given, with
// beforeLoad(...beforeLoadArgs) run in the page before any script of its
// own (and again on each later load). Files the page saves go to a
// directory of the context's own, which download reads.
//
// Returns the session: {engine, browser, context, page, url, viewport (as
// emulated, see emulatedViewport), downloadDir, problems, requests}.
// problems collects, as text, every error, warning or failed assertion the
// page logs, every uncaught exception and every failed request; requests
// the URL of every request the browser reports for the page (see
// otherRequests). Close it with closePage.
export async function openPage(browser, url, {viewport, beforeLoad, beforeLoadArgs = []} = {}) {
  const engine = engineOf(browser);
  const downloadDir = fs.mkdtempSync(path.join(os.tmpdir(), 'doe-sim-download-'));
  let context;
  try {
    context = await browser.createBrowserContext({
      downloadBehavior: {policy: 'allow', downloadPath: downloadDir},
    });
    const page = await context.newPage();
    const session = {
      engine, browser, context, page, url, downloadDir,
      viewport: emulatedViewport(engine, viewport),
      problems: [], requests: [],
    };
    if (session.viewport) await page.setViewport(session.viewport);
    page.on('console', (message) => {
      if (['error', 'warn', 'warning', 'assert'].includes(message.type())) {
        session.problems.push(`console ${message.type()}: ${message.text()}`);
      }
    });
    page.on('pageerror', (error) => session.problems.push(`page error: ${error.message}`));
    page.on('requestfailed', (request) => {
      session.problems.push(`request failed: ${request.url()}`);
    });
    page.on('request', (request) => session.requests.push(request.url()));
    if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad, ...beforeLoadArgs);
    await page.goto(url);
    return session;
  } catch (error) {
    if (context) await context.close().catch(() => {});
    fs.rmSync(downloadDir, {recursive: true, force: true});
    throw error;
  }
}

// Closes a session from openPage and removes its downloads.
export async function closePage(session) {
  try {
    await session.context.close();
  } finally {
    fs.rmSync(session.downloadDir, {recursive: true, force: true});
  }
}

// The requests of session besides the page itself and those that never
// leave the browser's memory (data:, blob:, about:): none, for a page that
// asks the network for nothing. The engines differ in what they report:
// Chromium reports a page opened from a file, Firefox does not (nor other
// file: requests); Firefox reports data: requests, such as a data: icon,
// Chromium does not. Both report every http(s) and WebSocket request,
// failed or not.
export function otherRequests(session) {
  return session.requests.filter((url) => url !== session.url && !/^(data|blob|about):/.test(url));
}

// ---- What the page keeps ----

// The sessions the page keeps in the browser (its IndexedDB database),
// most recent first: [created, input text, record]. Reads them as they
// are in the database, whole or not; none if it has no database yet.
export function storedSessions(page) {
  return page.evaluate(() => new Promise(function (resolve, reject) {
    const request = indexedDB.open('doe-sim');
    // No database yet: none is made here, the page makes its own.
    request.onupgradeneeded = () => request.transaction.abort();
    request.onerror = (event) => {
      event.preventDefault();
      resolve([]);
    };
    request.onsuccess = function () {
      const db = request.result;
      const transaction = db.transaction(['sessions', 'input']);
      const records = transaction.objectStore('sessions').getAll();
      const keys = transaction.objectStore('input').getAllKeys();
      const parts = transaction.objectStore('input').getAll();
      transaction.oncomplete = function () {
        db.close();
        const input = new Map();
        keys.result.forEach(([key], i) => input.set(key, (input.get(key) || '') + parts.result[i]));
        resolve(records.result.sort((a, b) => b.created - a.created)
          .map((record) => [record.created, input.get(record.key) || '', record]));
      };
      transaction.onerror = () => reject(transaction.error);
    };
  }));
}

// The stored sessions once check(stored) holds of them (it throws until
// it does), within timeout milliseconds: the page writes a moment after a
// change, and in time.
export async function storedWhen(page, check, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    const stored = await storedSessions(page);
    try {
      check(stored);
      return stored;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// ---- What a person does ----

// Pastes text into the focused element as Ctrl-V does: the text goes to
// the system clipboard and the page gets a trusted paste event whose
// clipboardData holds it as text/plain (and, unless the page prevents it,
// the text is inserted).
export async function pasteText(page, text) {
  // Writing the clipboard needs a user's gesture; the engines' evaluate
  // counts as one.
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV');
  await page.keyboard.up('Control');
}

// Runs action (say, a click on a Download button), waits for the one file
// it saves in session's download directory and returns {name, bytes} (a
// Buffer); then removes the file, so that the next download gets the same
// name. Throws if the download is cancelled or none ends within timeout
// milliseconds.
export async function download(session, action, {timeout = 10000} = {}) {
  let done;
  const saved = new Promise((resolve, reject) => {
    done = (error, file) => (error ? reject(error) : resolve(file));
  });
  saved.catch(() => {});  // Awaited below, once the action is done.
  const watch = session.engine === 'firefox' ? watchFirefoxDownloads : watchChromiumDownloads;
  const stop = await watch(session, done);
  let timer;
  try {
    await action();
    const file = await Promise.race([saved, new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no download within ${timeout} ms`)), timeout);
    })]);
    try {
      return {name: path.basename(file), bytes: fs.readFileSync(file)};
    } finally {
      fs.rmSync(file, {force: true});
    }
  } finally {
    clearTimeout(timer);
    await stop();
  }
}

// The watchers call done(error) on a cancelled download, or done(null,
// path) when a file is whole in session.downloadDir; each resolves with a
// function that stops watching.

// WebDriver BiDi reports the end of each download with the file's path.
async function watchFirefoxDownloads(session, done) {
  const connection = session.browser.connection;
  const onEnd = (event) => {
    if (event.status === 'canceled') {
      done(new Error(`download cancelled: ${event.url}`));
    } else if (event.filepath && path.dirname(event.filepath) === session.downloadDir) {
      done(null, event.filepath);
    }
  };
  connection.on('browsingContext.downloadEnd', onEnd);
  return async () => { connection.off('browsingContext.downloadEnd', onEnd); };
}

// Chromium reports a download's progress, ending with the file's path, to
// a browser-wide DevTools session that asks for it.
async function watchChromiumDownloads(session, done) {
  const cdp = await session.browser.target().createCDPSession();
  const onProgress = (event) => {
    if (event.state === 'canceled') {
      done(new Error('download cancelled'));
    } else if (event.state === 'completed' && event.filePath &&
               path.dirname(event.filePath) === session.downloadDir) {
      done(null, event.filePath);
    }
  };
  cdp.on('Browser.downloadProgress', onProgress);
  await cdp.send('Browser.setDownloadBehavior', {
    behavior: 'allow', downloadPath: session.downloadDir,
    browserContextId: session.context.id, eventsEnabled: true,
  });
  return async () => {
    cdp.off('Browser.downloadProgress', onProgress);
    await cdp.detach().catch(() => {});
  };
}

// ---- Figures for the benchmarks ----

// Run in the page (as openPage's beforeLoad, or through page.evaluate), it
// keeps window.frameGaps = {longest, frames, reset()}: the longest time in
// milliseconds between two animation frames since the last reset, and the
// number of frames. A page that answers at once draws every frame, about
// 17 ms apart; a longer gap is time in which it could not answer a key or
// a click. Works in both engines, unlike Chromium's long tasks
// (PerformanceObserver 'longtask', which Firefox lacks; Firefox offers
// only Event Timing, for events that really came). Frames stop while a
// page is hidden, so measure the page in front.
export function frameGapMeter() {
  let last = performance.now();
  const meter = {
    longest: 0,
    frames: 0,
    reset() { meter.longest = 0; meter.frames = 0; last = performance.now(); },
  };
  const frame = () => {
    const now = performance.now();
    meter.longest = Math.max(meter.longest, now - last);
    meter.frames++;
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.frameGaps = meter;
}

// What session's page holds in memory: {domNodes, jsHeapUsed,
// browserBytes}. domNodes counts the nodes of its document (elements,
// text, comments), in the page; jsHeapUsed is the bytes of its JavaScript
// heap in use after a garbage collection (Chromium only; null in Firefox,
// which tells a page nothing of its heap); browserBytes sums the
// proportional set size (PSS, from /proc) of every process of the
// browser, so it counts the browser's own share too and, in Firefox, other
// open pages' (null where /proc has no smaps_rollup).
export async function memoryUse(session) {
  const domNodes = await session.page.evaluate(() => {
    let count = 0;
    const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
    while (walker.nextNode()) count++;
    return count;
  });
  let jsHeapUsed = null;
  if (session.engine === 'chromium') {
    const cdp = await session.page.createCDPSession();
    try {
      await cdp.send('HeapProfiler.collectGarbage');
      await cdp.send('Performance.enable');
      const {metrics} = await cdp.send('Performance.getMetrics');
      jsHeapUsed = metrics.find((metric) => metric.name === 'JSHeapUsedSize').value;
    } finally {
      await cdp.detach();
    }
  }
  return {domNodes, jsHeapUsed, browserBytes: processTreeBytes(session.browser.process().pid)};
}

// The summed PSS in bytes of process pid and its descendants, or null.
function processTreeBytes(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone since the listing.
    }
  }
  let total = 0;
  const pending = [pid];
  while (pending.length) {
    const next = pending.pop();
    pending.push(...(children.get(next) || []));
    try {
      const rollup = fs.readFileSync(`/proc/${next}/smaps_rollup`, 'latin1');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]) * 1024;
    } catch {
      if (next === pid) return null;
    }
  }
  return total;
}

/**
 * Suites that run once in each engine chosen (see chosenBrowsers): each
 * engine's browser is started by the first suite that needs it and closed,
 * with its profile, when the tests end. Returns suite(name, body), which
 * registers body once for each engine, as "name (engine)"; before each
 * suite's tests, entered(engine, browser) is told what it drives.
 * @param {(engine: string, browser: import('puppeteer-core').Browser) => void} entered
 * @param {string[]} [engines]
 * @returns {(name: string, body: () => void) => void}
 */
export function engineSuites(entered, engines = chosenBrowsers()) {
  const launched = new Map();
  after(async function () {
    for (const {browser, profile} of launched.values()) {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    }
  });
  return function suite(name, body) {
    for (const each of engines) {
      describe(`${name} (${each})`, {concurrency: 1}, function () {
        before(async function () {
          if (!launched.has(each)) {
            const profile = fs.mkdtempSync(path.join(os.tmpdir(), `doe-sim-${each}-`));
            launched.set(each, {profile, browser: await launchBrowser(each, profile)});
          }
          entered(each, launched.get(each).browser);
        });
        body();
      });
    }
  };
}
