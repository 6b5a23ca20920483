// Debian's Chromium (or the one CHROMIUM names), started headless for the
// page's tests and benchmarks, with nothing of its own reaching for the
// network: this machine's network is closed.

import puppeteer from 'puppeteer-core';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Starts the browser with a profile of its own in userDataDir.
export function launchChromium(userDataDir) {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir,
    args: [
      // Root cannot use the sandbox; the page is our own.
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
    ],
  });
}
