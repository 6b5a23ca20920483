// Bundles a page's modules, from its entry (student/page.js for the simulator,
// instructor/class-page.js for the instructor's page), into one script:
//
//   node bundle.mjs ENTRY.js OUTPUT.js
//
// (The web build runs it, after tsc has checked the modules' types.)

import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {build} from 'esbuild';

const [entry, output] = process.argv.slice(2);
if (!entry || !output) {
  console.error('usage: node bundle.mjs ENTRY.js OUTPUT.js');
  process.exit(2);
}
await build({
  entryPoints: [path.resolve(path.dirname(fileURLToPath(import.meta.url)), entry)],
  bundle: true,
  // One script of its own scope, run after the compiled program's.
  format: 'iife',
  target: 'es2020',
  charset: 'utf8',
  // The built-in designs, from examples/, as text.
  loader: {'.csv': 'text'},
  legalComments: 'none',
  logLevel: 'warning',
  outfile: output,
});
