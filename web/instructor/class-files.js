// The files a class handed in, as the instructor gives them to the page:
// files chosen, a folder chosen (its files carry their paths from it), or
// files and folders dropped; a .zip among the files stands for the files
// in it. Each is named as doe-sim-class grade names it for the same
// argument: a file by its name, a file in a folder as FOLDER/PATH, an
// entry of an archive as ARCHIVE.zip/ENTRY.
//
// Owns: the walk of dropped folders (by their handles where the browser
//   gives them, else by their entries); which files a folder or an archive
//   offers (asked of the program, as doe-sim-class finds them, from the
//   paths of a folder's files and the bytes of an archive's names).
// Given: File objects, files with their webkitRelativePath, or the
//   entries of a drop.
// Tells: the files to grade, in order, each with a way to read it; what
//   doe-sim-class says of the others; and whether it would end with
//   trouble for them.

import {listedHandIns, listEntries, listFiles, listZip, unopenedZip} from './class-program.js';
import {pacing} from './class-view.js';
import {readZip} from './class-zip.js';

/**
 * A file to grade: its path as doe-sim-class shows it, and its bytes, or
 * why they cannot be read ("cannot read it: ...").
 * @typedef {{path: string, read: () => Promise<Uint8Array | string>}} HandIn
 */

/**
 * What was given, as the command's arguments would be: a file, or a
 * folder holding files (paths relative to it), or an archive.
 * @typedef {{kind: 'file', file: File} |
 *           {kind: 'folder', name: string, files: {path: string, file: File}[]}} Given
 */

/**
 * The files handed in; what doe-sim-class says of those it passes over,
 * refuses or cannot open; and whether it would end with trouble for them
 * (an archive or an entry that could not be graded: its exit status 2).
 * @typedef {{handIns: HandIn[], messages: string[], trouble: boolean}} HandIns
 */

/**
 * @param {File} file
 * @returns {() => Promise<Uint8Array | string>}
 */
function reader(file) {
  return async () => {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return `cannot read it: ${error instanceof Error && error.message ? error.message : 'the browser refused'}`;
    }
  };
}

/**
 * Files chosen with a file chooser, or dropped: each is an argument.
 * @param {File[]} files
 * @returns {Given[]}
 */
export function givenFiles(files) {
  return files.map((file) => ({kind: 'file', file}));
}

/**
 * Files chosen with a folder chooser: a folder per top folder of their
 * webkitRelativePath, the folder chosen.
 * @param {File[]} files
 * @returns {Given[]}
 */
export function givenFolder(files) {
  /** @type {Map<string, {path: string, file: File}[]>} */
  const folders = new Map();
  for (const file of files) {
    const relative = file.webkitRelativePath || file.name;
    const slash = relative.indexOf('/');
    const name = slash < 0 ? '' : relative.slice(0, slash);
    if (!folders.has(name)) folders.set(name, []);
    folders.get(name)?.push({path: relative.slice(slash + 1), file});
  }
  return [...folders].map(([name, inside]) => name === '' ?
    inside.map(({file}) => /** @type {Given} */ ({kind: 'file', file})) :
    [/** @type {Given} */ ({kind: 'folder', name, files: inside})]).flat();
}

/**
 * An item of a drop, where the browser gives it as a handle too.
 * @typedef {DataTransferItem & {getAsFileSystemHandle?: () => Promise<FileSystemHandle | null>}}
 *   DropItem
 */

/**
 * The files and folders of a drop, in its order; folders walked whole.
 * Falls back on its files where the browser gives neither handles nor
 * entries. Takes what it needs of the drop before it first waits, as the
 * drop is emptied once its handler returns.
 * @param {DataTransfer} transfer
 * @returns {Promise<Given[]>}
 */
export async function givenDrop(transfer) {
  const items = /** @type {DropItem[]} */ (Array.from(transfer.items))
    .filter((item) => item.kind === 'file');
  // Chromium gives a folder dropped on a page opened from disk as a handle
  // whose files can be read, and as an entry whose files cannot.
  if (items.length && items.every((item) => item.getAsFileSystemHandle)) {
    const handles = items.map((item) => item.getAsFileSystemHandle?.() || null);
    const files = Array.from(transfer.files);
    /** @type {Given[]} */
    const given = [];
    for (const handle of await Promise.all(handles)) {
      if (!handle) return givenFiles(files);
      if (handle.kind === 'directory') {
        /** @type {{path: string, file: File}[]} */
        const inside = [];
        await walkHandle(/** @type {FileSystemDirectoryHandle} */ (handle), '', inside);
        given.push({kind: 'folder', name: handle.name, files: inside});
      } else {
        given.push({kind: 'file', file: await /** @type {FileSystemFileHandle} */ (handle).getFile()});
      }
    }
    return given;
  }
  const entries = items.map((item) => item.webkitGetAsEntry ? item.webkitGetAsEntry() : null);
  if (!entries.length || entries.some((entry) => !entry)) {
    return givenFiles(Array.from(transfer.files));
  }
  /** @type {Given[]} */
  const given = [];
  for (const entry of /** @type {FileSystemEntry[]} */ (entries)) {
    if (entry.isDirectory) {
      /** @type {{path: string, file: File}[]} */
      const files = [];
      await walk(/** @type {FileSystemDirectoryEntry} */ (entry), '', files);
      given.push({kind: 'folder', name: entry.name, files});
    } else {
      given.push({kind: 'file', file: await fileOf(/** @type {FileSystemFileEntry} */ (entry))});
    }
  }
  return given;
}

/**
 * Adds the files in the folder of handle, at any depth, to files, with
 * their paths from the folder dropped (prefix, then their names).
 * @param {FileSystemDirectoryHandle} folder
 * @param {string} prefix
 * @param {{path: string, file: File}[]} files
 */
async function walkHandle(folder, prefix, files) {
  for await (const [name, handle] of folder.entries()) {
    const path = prefix + name;
    if (handle.kind === 'directory') {
      await walkHandle(/** @type {FileSystemDirectoryHandle} */ (handle), path + '/', files);
    } else {
      files.push({path, file: await /** @type {FileSystemFileHandle} */ (handle).getFile()});
    }
  }
}

/**
 * @param {FileSystemFileEntry} entry
 * @returns {Promise<File>}
 */
function fileOf(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

/**
 * Adds the files in folder, at any depth, to files, with their paths
 * from the folder dropped (prefix, then their names).
 * @param {FileSystemDirectoryEntry} folder
 * @param {string} prefix
 * @param {{path: string, file: File}[]} files
 */
async function walk(folder, prefix, files) {
  const reading = folder.createReader();
  for (;;) {
    /** @type {FileSystemEntry[]} */
    const batch = await new Promise((resolve, reject) => reading.readEntries(resolve, reject));
    if (!batch.length) return;
    for (const entry of batch) {
      const path = prefix + entry.name;
      if (entry.isDirectory) {
        await walk(/** @type {FileSystemDirectoryEntry} */ (entry), path + '/', files);
      } else {
        files.push({path, file: await fileOf(/** @type {FileSystemFileEntry} */ (entry))});
      }
    }
  }
}

// How many files, or entries of an archive, are listed for the program
// at once; and the longest it lists them before the page answers its
// user.
const LISTED_AT_ONCE = 50;
const SLICE_MS = 10;

/**
 * What doe-sim-class grade finds in a folder called folder holding files
 * (paths relative to it); lists them a part at a time, the page answering
 * between the parts.
 * @param {import('./class-program.js').ClassProgram} program
 * @param {string} folder
 * @param {string[]} files
 */
async function listHandIns(program, folder, files) {
  await inParts(files, (part) => listFiles(program, part));
  return listedHandIns(program, folder);
}

/**
 * What doe-sim-class grade finds in an archive called archive whose
 * entries are named names (their bytes, and whether the archive marks
 * them UTF-8); lists them a part at a time, the page answering between
 * the parts.
 * @param {import('./class-program.js').ClassProgram} program
 * @param {string} archive
 * @param {{name: Uint8Array, utf8: boolean}[]} names
 */
async function listArchive(program, archive, names) {
  await inParts(names, (part) => listEntries(program, part));
  return listZip(program, archive);
}

/**
 * Hands items to list LISTED_AT_ONCE at a time, the page answering
 * between the parts once SLICE_MS have gone.
 * @template T
 * @param {T[]} items
 * @param {(part: T[]) => void} list
 */
async function inParts(items, list) {
  const pace = pacing(SLICE_MS);
  for (let at = 0; at < items.length; at += LISTED_AT_ONCE) {
    if (pace.due()) await pace.pause();
    list(items.slice(at, at + LISTED_AT_ONCE));
  }
}

/**
 * The files to grade of what was given, in the command's order: each file
 * as it is (an archive: the files in it), each folder's by the command's
 * rules; with what the command says of the files it passes over.
 * @param {import('./class-program.js').ClassProgram} program
 * @param {Given[]} given
 * @returns {Promise<HandIns>}
 */
export async function handInsOf(program, given) {
  /** @type {HandIn[]} */
  const handIns = [];
  /** @type {string[]} */
  const messages = [];
  let trouble = false;
  for (const part of given) {
    if (part.kind === 'file' && /\.zip$/i.test(part.file.name)) {
      const name = part.file.name;
      const listing = await readZip(part.file);
      if ('fault' in listing) {
        messages.push(...unopenedZip(program, name, listing.fault));
        trouble = true;
        continue;
      }
      const found = await listArchive(program, name, listing.entries.map(({name: stored, utf8}) => ({name: stored, utf8})));
      messages.push(...found.messages);
      trouble = trouble || found.trouble;
      for (const {index, path} of found.entries) {
        handIns.push({path, read: listing.entries[index].read});
      }
    } else if (part.kind === 'file') {
      handIns.push({path: part.file.name, read: reader(part.file)});
    } else {
      const byPath = new Map(part.files.map(({path, file}) => [path, file]));
      const found = await listHandIns(program, part.name, part.files.map(({path}) => path));
      messages.push(...found.messages);
      for (const path of found.paths) {
        const file = byPath.get(path.slice(part.name.length + 1));
        if (file) handIns.push({path, read: reader(file)});
      }
    }
  }
  return {handIns, messages, trouble};
}
