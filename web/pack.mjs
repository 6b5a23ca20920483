// Puts a compiled program's WebAssembly in its loader's script, so that
// the page holds both in one file:
//
//   node pack.mjs PROGRAM.js PROGRAM.wasm OUTPUT.js
//
// OUTPUT.js is PROGRAM.js after the declarations of packedProgram, the
// WebAssembly gzipped and then written in base64, the one encoding a
// script can hold without escapes, and of compiledProgram, which
// shared/load.js makes of it. Gzipped first, the program takes less than
// half the bytes its base64 alone would.
// (The web build runs this after linking each page's program.)

import fs from 'node:fs/promises';
import zlib from 'node:zlib';

const [loader, wasm, output] = process.argv.slice(2);
if (!loader || !wasm || !output) {
  console.error('usage: node pack.mjs PROGRAM.js PROGRAM.wasm OUTPUT.js');
  process.exit(2);
}
// gzip rather than a raw deflate: every browser's DecompressionStream
// that inflates at all takes it.
const packed = zlib.gzipSync(await fs.readFile(wasm), {level: zlib.constants.Z_BEST_COMPRESSION});
const script = `var packedProgram = '${packed.toString('base64')}';\n` +
  // The program compiled, once the page has started a copy (see load.js).
  'var compiledProgram = null;\n' +
  await fs.readFile(loader, 'utf8');
await fs.writeFile(`${output}.part`, script);
await fs.rename(`${output}.part`, output);
