// Kept for scripts written before browsers.mjs, which now starts Chromium
// (and Firefox) for the page's tests and benchmarks.

export {CHROMIUM, launchChromium} from './browsers.mjs';
