// What the compiled program's script (built by Emscripten, before the
// page's own script) puts in the page's global scope. Only program.js
// uses it. And the built-in designs, which the pages' scripts are bundled
// with.

declare function createDoeSim(
  hooks: import('../student/program.js').CompiledHooks,
): Promise<import('../student/program.js').ProgramCopy>;

// The same for the instructor's page (class-program.js uses it).
declare function createDoeSimClass(hooks: {
  onWrite: (fd: number, bytes: Uint8Array) => void,
}): Promise<import('../instructor/class-program.js').ClassCopy>;

// The built-in designs, examples/designs.json, each with its file's text,
// as the pages' scripts are bundled with them (bundle.mjs).
declare module 'built-in-designs' {
  const designs: readonly {
    name: string,   // the value of its choice
    file: string,   // its file in examples/, 'l9.csv'
    label: string,  // in the simulator's Design choice, 'L9 orthogonal array'
    held: string,   // in the instructor's Design to hold, 'the L9'
    text: string,   // the file's text
  }[];
  export default designs;
}
