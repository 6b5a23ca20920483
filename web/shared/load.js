// Runs first inside the compiled program's loader. The program's
// WebAssembly is in this same file, as a data: URI; it is decoded here
// rather than fetched, so that the page asks the network for nothing, not
// even for data it already holds.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(
    function (output) { receiveInstance(output['instance'], output['module']); },
    function (error) {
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
