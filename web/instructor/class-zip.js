// Zip archives, as a course site's bulk download of hand-ins comes, read in
// the page: the list of entries from the archive's central directory, and
// each entry's bytes when they are asked for (stored, or deflated and
// inflated by the browser's DecompressionStream). An archive is read into
// memory whole, where it fits (IN_MEMORY), or else from the file where it
// lies, a piece at a time. Nothing is unpacked to disk. Which entries are
// graded, and what is said of the others, is the program's to decide
// (listZip in class-program.js), from their names' bytes.
//
// Owns: the zip format's records.
// Given: an archive, as a File (or Blob).
// Tells: its entries, in their order, each by its name's bytes as the
//   archive stores them, with a way to read it; or why the archive cannot
//   be opened, told apart as the command's zip library tells it.

/**
 * An entry of an archive: its name's bytes, and its bytes, or why they
 * cannot be read ("cannot read it: ...").
 * @typedef {{name: Uint8Array, utf8: boolean, read: () => Promise<Uint8Array | string>}} ZipEntry
 */

/**
 * An archive read: its entries, folders too; or, for an archive that
 * cannot be opened, why.
 * @typedef {{entries: ZipEntry[]} |
 *           {fault: import('./class-program.js').ZipFault}} ZipListing
 */

import {pacing} from './class-view.js';

const END = 0x06054b50;
const END64 = 0x06064b50;
const END64_LOCATOR = 0x07064b50;
const CENTRAL = 0x02014b50;
const LOCAL = 0x04034b50;
// The size of a central directory record, but for its name, extra field
// and comment.
const CENTRAL_SIZE = 46;

// The most an entry may hold once inflated: far more than any class's
// results file, and little enough for a browser tab.
const MAX_ENTRY = 256 * 1024 * 1024;
// The largest archive read into memory whole: a piece of one in memory
// costs nothing to get, a piece of a file a trip to the browser's files.
const IN_MEMORY = 512 * 1024 * 1024;
// How many records of the central directory are read, and how many bytes
// of an entry are checked, at once; and the longest that is done before
// the page answers its user.
const RECORDS_AT_ONCE = 256;
const CHECKED_AT_ONCE = 1024 * 1024;
const SLICE_MS = 10;

/**
 * An archive: its size, and the bytes from start to end.
 * @typedef {{size: number, bytes: (start: number, end: number) => Promise<Uint8Array>}} Archive
 */

/**
 * @param {Blob} file
 * @returns {Promise<Archive>}
 */
async function archiveOf(file) {
  if (file.size <= IN_MEMORY) {
    const whole = new Uint8Array(await file.arrayBuffer());
    return {size: whole.length, bytes: async (start, end) => whole.subarray(start, end)};
  }
  return {size: file.size,
          bytes: async (start, end) => new Uint8Array(await file.slice(start, end).arrayBuffer())};
}

/**
 * @param {Archive} archive
 * @param {number} start
 * @param {number} end
 * @returns {Promise<DataView>}
 */
async function piece(archive, start, end) {
  const bytes = await archive.bytes(start, end);
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/**
 * @param {DataView} view
 * @param {number} at
 */
function u64(view, at) {
  return view.getUint32(at, true) + view.getUint32(at + 4, true) * 2 ** 32;
}

/**
 * Reads the list of entries of file, an archive. Where it cannot be
 * opened, tells why as doe-sim-class's zip library does: no end record, or
 * a directory record that is not one where it should begin ('not a zip');
 * a directory that is not where, or not of the size, the end record gives
 * ('inconsistent').
 * @param {Blob} file
 * @returns {Promise<ZipListing>}
 */
export async function readZip(file) {
  const archive = await archiveOf(file);
  const size = archive.size;
  const tailStart = Math.max(0, size - 22 - 0xffff);
  const tail = await piece(archive, tailStart, size);
  let end = -1;
  for (let at = tail.byteLength - 22; at >= 0; at--) {
    if (tail.getUint32(at, true) === END) {
      end = at;
      break;
    }
  }
  if (end < 0) return {fault: 'not a zip'};
  let count = tail.getUint16(end + 10, true);
  let directorySize = tail.getUint32(end + 12, true);
  let directoryAt = tail.getUint32(end + 16, true);
  // Where the directory must end by.
  let limit = tailStart + end;
  if ((count === 0xffff || directorySize === 0xffffffff || directoryAt === 0xffffffff) &&
      end >= 20 && tail.getUint32(end - 20, true) === END64_LOCATOR) {
    const recordAt = u64(tail, end - 20 + 8);
    const record = await piece(archive, recordAt, recordAt + 56);
    if (record.byteLength < 56 || record.getUint32(0, true) !== END64) {
      return {fault: 'inconsistent'};
    }
    count = u64(record, 32);
    directorySize = u64(record, 40);
    directoryAt = u64(record, 48);
    limit = recordAt;
  }
  if (directoryAt + directorySize > limit || count * CENTRAL_SIZE > directorySize) {
    return {fault: 'inconsistent'};
  }
  const directory = await piece(archive, directoryAt, directoryAt + directorySize);
  /** @type {ZipEntry[]} */
  const entries = [];
  let at = 0;
  const pace = pacing(SLICE_MS);
  for (let i = 0; i < count; i++) {
    if (i % RECORDS_AT_ONCE === 0 && pace.due()) await pace.pause();
    if (at + CENTRAL_SIZE > directory.byteLength || directory.getUint32(at, true) !== CENTRAL) {
      return {fault: 'not a zip'};
    }
    const flags = directory.getUint16(at + 8, true);
    const method = directory.getUint16(at + 10, true);
    const crc = directory.getUint32(at + 16, true);
    let packed = directory.getUint32(at + 20, true);
    let unpacked = directory.getUint32(at + 24, true);
    const nameLength = directory.getUint16(at + 28, true);
    const extraLength = directory.getUint16(at + 30, true);
    const commentLength = directory.getUint16(at + 32, true);
    let localAt = directory.getUint32(at + 42, true);
    if (at + CENTRAL_SIZE + nameLength + extraLength + commentLength > directory.byteLength) {
      return {fault: 'inconsistent'};
    }
    const nameStart = directory.byteOffset + at + CENTRAL_SIZE;
    const name = new Uint8Array(directory.buffer, nameStart, nameLength).slice();
    // Sizes and the offset too large for 32 bits are in the Zip64 field.
    let extra = at + CENTRAL_SIZE + nameLength;
    const extraEnd = extra + extraLength;
    while (extra + 4 <= extraEnd) {
      const id = directory.getUint16(extra, true);
      const length = directory.getUint16(extra + 2, true);
      if (id === 1) {
        let field = extra + 4;
        if (unpacked === 0xffffffff) { unpacked = u64(directory, field); field += 8; }
        if (packed === 0xffffffff) { packed = u64(directory, field); field += 8; }
        if (localAt === 0xffffffff) { localAt = u64(directory, field); }
      }
      extra += 4 + length;
    }
    at = extraEnd + commentLength;
    // Bit 11 marks a name UTF-8; without it, the program reads it in code
    // page 437, as the zip format says.
    entries.push({name, utf8: (flags & 0x800) !== 0,
                  read: () => readEntry(archive, {flags, method, crc, packed, unpacked, localAt})});
  }
  if (at !== directory.byteLength) return {fault: 'inconsistent'};
  return {entries};
}

/**
 * @typedef {object} EntryPlace
 * @property {number} flags
 * @property {number} method
 * @property {number} crc
 * @property {number} packed
 * @property {number} unpacked
 * @property {number} localAt
 */

/**
 * The bytes of an entry, or why they cannot be read.
 * @param {Archive} archive
 * @param {EntryPlace} entry
 * @returns {Promise<Uint8Array | string>}
 */
async function readEntry(archive, {flags, method, crc, packed, unpacked, localAt}) {
  // In the command's words (src/class/archive.h).
  if (flags & 1) return 'cannot read it: it is encrypted';
  if (method !== 0 && method !== 8) {
    return `cannot read it: it is compressed with method ${method}, which is not read ` +
      '(only stored and deflated entries are)';
  }
  if (unpacked > MAX_ENTRY) return 'cannot read it: too large to read in the page';
  const local = await piece(archive, localAt, localAt + 30);
  if (local.byteLength < 30 || local.getUint32(0, true) !== LOCAL) {
    return 'cannot read it: a damaged zip archive';
  }
  const dataAt = localAt + 30 + local.getUint16(26, true) + local.getUint16(28, true);
  const data = await archive.bytes(dataAt, dataAt + packed);
  let bytes;
  if (method === 0) {
    bytes = data.slice();
  } else {
    try {
      const packedStream = new ReadableStream({
        start(controller) {
          controller.enqueue(data.slice());
          controller.close();
        },
      });
      const stream = packedStream.pipeThrough(new DecompressionStream('deflate-raw'));
      bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    } catch {
      return 'cannot read it: it is damaged in the zip';
    }
  }
  if (bytes.length !== unpacked) return 'cannot read it: it is not of the size the zip gives';
  if (await crc32(bytes) !== crc) return 'cannot read it: it is damaged in the zip';
  return bytes;
}

/** @type {Uint32Array | null} */
let crcTable = null;

/**
 * The CRC-32 of bytes, as zip archives keep it; a large entry's a piece at
 * a time, the page answering between the pieces.
 * @param {Uint8Array} bytes
 * @returns {Promise<number>}
 */
async function crc32(bytes) {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  const table = crcTable;
  let crc = 0xffffffff;
  const pace = pacing(SLICE_MS);
  for (let start = 0; start < bytes.length; start += CHECKED_AT_ONCE) {
    if (pace.due()) await pace.pause();
    const end = Math.min(bytes.length, start + CHECKED_AT_ONCE);
    for (let i = start; i < end; i++) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}
