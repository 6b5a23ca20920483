// Bundles a page's modules, from its entry (student/page.js for the simulator,
// instructor/class-page.js for the instructor's page), into one script:
//
//   node bundle.mjs ENTRY.js OUTPUT.js
//
// (The web build runs it, after tsc has checked the modules' types.)

import fs from 'node:fs/promises';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {build} from 'esbuild';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const EXAMPLES = path.join(HERE, '..', 'examples');
const DESIGNS = path.join(EXAMPLES, 'designs.json');

// The built-in designs, as the module 'built-in-designs': the list of
// examples/designs.json (each design's name, the value of its choice; its
// file in examples/; its label in the simulator's Design choice; and what
// the instructor's Design to hold calls it), each with its file's text.
const builtInDesigns = {
  name: 'built-in-designs',
  /** @param {import('esbuild').PluginBuild} pluginBuild */
  setup(pluginBuild) {
    // (Named by its path in the source, so that the page names no folder
    // of the machine that built it.)
    pluginBuild.onResolve({filter: /^built-in-designs$/},
                          () => ({path: 'examples/designs.json', namespace: 'built-in-designs'}));
    pluginBuild.onLoad({filter: /.*/, namespace: 'built-in-designs'}, async function () {
      const listed = JSON.parse(await fs.readFile(DESIGNS, 'utf8'));
      const files = listed.map((/** @type {{file: string}} */ design) =>
        path.join(EXAMPLES, design.file));
      const designs = await Promise.all(listed.map(async (/** @type {object} */ design, i) =>
        ({...design, text: await fs.readFile(files[i], 'utf8')})));
      return {contents: JSON.stringify(designs), loader: 'json', watchFiles: [DESIGNS, ...files]};
    });
  },
};

const [entry, output] = process.argv.slice(2);
if (!entry || !output) {
  console.error('usage: node bundle.mjs ENTRY.js OUTPUT.js');
  process.exit(2);
}
await build({
  entryPoints: [path.resolve(HERE, entry)],
  bundle: true,
  // One script of its own scope, run after the compiled program's.
  format: 'iife',
  target: 'es2020',
  charset: 'utf8',
  plugins: [builtInDesigns],
  legalComments: 'none',
  // Names shortened and spaces left out: the page is read by browsers,
  // the modules by people.
  minify: true,
  logLevel: 'warning',
  outfile: output,
});
