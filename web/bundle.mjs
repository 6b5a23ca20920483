// Bundles the page's modules, from page.js, into one script for the page:
//
//   node bundle.mjs OUTPUT.js
//
// (The web build runs it, after tsc has checked the modules' types.)

import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {build} from 'esbuild';

const output = process.argv[2];
if (!output) {
  console.error('usage: node bundle.mjs OUTPUT.js');
  process.exit(2);
}
await build({
  entryPoints: [path.join(path.dirname(fileURLToPath(import.meta.url)), 'page.js')],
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
