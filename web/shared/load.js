// Runs first inside the compiled program's loader. The program's
// WebAssembly is in this same file, gzipped and in base64, in
// packedProgram (see pack.mjs, which puts it before the loader); it is
// decoded and inflated here rather than fetched, so that the page asks
// the network for nothing, not even for data it already holds. It is
// inflated and compiled once, in compiledProgram, for every copy of the
// program the page starts, and each copy is made from it in the order the
// copies were started.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  if (!compiledProgram) {
    // (In the chain, so that a browser without DecompressionStream fails
    // as any other failure to start does.)
    compiledProgram = Promise.resolve().then(function () {
      var text = atob(packedProgram);
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      var inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Response(inflated).arrayBuffer();
    }).then(function (program) {
      return WebAssembly.compile(program);
    });
    // A copy started after a failure tries again.
    compiledProgram.catch(function () { compiledProgram = null; });
  }
  var compiled = compiledProgram;
  compiled.then(function (module) {
    return WebAssembly.instantiate(module, imports).then(function (instance) {
      receiveInstance(instance, module);
    });
  }).catch(function (error) {
    // abort rejects the promise that createDoeSim returned, which is
    // how the page learns of the failure; what it throws besides would
    // reach nobody.
    try {
      abort(error);
    } catch (aborted) {
      // Told through that promise.
    }
  });
  return {};
};
