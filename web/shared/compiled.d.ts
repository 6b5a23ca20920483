// What the compiled program's script (built by Emscripten, before the
// page's own script) puts in the page's global scope. Only program.js
// uses it.

declare function createDoeSim(
  hooks: import('../student/program.js').CompiledHooks,
): Promise<import('../student/program.js').ProgramCopy>;

// The same for the instructor's page (class-program.js uses it).
declare function createDoeSimClass(hooks: {
  onWrite: (fd: number, bytes: Uint8Array) => void,
}): Promise<import('../instructor/class-program.js').ClassCopy>;

// Files the page's script takes whole as text when it is bundled (the
// built-in designs).
declare module '*.csv' {
  const text: string;
  export default text;
}
