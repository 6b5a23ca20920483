// The notebook's CSV for the web page, as doe-sim-batch writes its
// results: the page holds the session's runs, and this copy of the
// program writes them with doe-sim-batch's own writer (ResultsWriter), a
// part at a time, so that the page's Download CSV is doe-sim-batch's bytes.
//
// It is called in the copy that reads files, never in the one whose
// dialogue is running.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>

#include "files/results.h"

namespace {

// Hands the page bytes of the table, in order (onResults).
EM_JS(void, TellResults, (const char* bytes, int length), {
  Module["onResults"](HEAPU8.slice(bytes, bytes + length));
});

// Takes count of the runs the page holds (heldRuns), from the one numbered
// from (from 0): four numbers each at numbers, its experiment, replicate,
// configuration's position and performance (the number its printed text
// reads as).
EM_JS(void, TakeRuns, (double* numbers, int from, int count), {
  var runs = Module["heldRuns"];
  var at = numbers >> 3;
  for (var i = from; i < from + count; i++) {
    HEAPF64[at++] = runs["experimentAt"](i);
    HEAPF64[at++] = runs["replicateAt"](i);
    HEAPF64[at++] = runs["positionAt"](i);
    HEAPF64[at++] = Number(runs["performanceAt"](i));
  }
});

char SeparatorOf(int separator) { return separator == ';' ? ';' : ','; }

}  // namespace

// Tells the page (onResults) the header of the results, separated by
// separator (',', or ';' with decimal commas).
extern "C" EMSCRIPTEN_KEEPALIVE void WriteResultsHeaderForPage(int separator) {
  const ResultsWriter writer(SeparatorOf(separator));
  TellResults(writer.Header().data(), static_cast<int>(writer.Header().size()));
}

// Tells the page (onResults) the rows of count of the runs it holds, from
// the one numbered from, separated by separator as for the header, a part
// of half a megabyte at a time.
extern "C" EMSCRIPTEN_KEEPALIVE void WriteResultsForPage(int from, int count,
                                                         int separator) {
  constexpr int kPart = 4096;
  static double numbers[4 * kPart];
  static char text[kPart * ResultsWriter::kRowRoom];
  const ResultsWriter writer(SeparatorOf(separator));
  for (int at = from; at < from + count; at += kPart) {
    const int runs = std::min(kPart, from + count - at);
    TakeRuns(numbers, at, runs);
    char* out = text;
    for (int i = 0; i < runs; ++i) {
      const double* run = &numbers[4 * i];
      out = writer.Row(out, static_cast<std::uint64_t>(run[0]),
                       static_cast<std::uint64_t>(run[1]), static_cast<int>(run[2]), run[3]);
    }
    TellResults(text, static_cast<int>(out - text));
  }
}
