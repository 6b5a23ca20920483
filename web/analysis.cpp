// The analysis of a session's runs for the web page, as doe-sim-analyze
// gives it for the notebook's CSV: the page hands this copy of the program
// each run, as the notebook lists it, and asks for the tables when it
// draws them.
//
// It is called in the copy that reads files, never in the one whose
// dialogue is running: that one is suspended between its reads, and is
// called only by itself.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "analysis.h"
#include "position.h"

namespace {

// The runs handed so far.
Analysis analysis;

// Hands the page the analysis: what it analysed, the response tables as
// CSV (doe-sim-analyze --csv=effects) and what they say.
EM_JS(void, ReportAnalysisToPage, (const char* runs, const char* effects, const char* reading), {
  Module["onAnalysis"](UTF8ToString(runs), UTF8ToString(effects), UTF8ToString(reading));
});

}  // namespace

// Forgets every run, for a new session.
extern "C" EMSCRIPTEN_KEEPALIVE void ResetAnalysisForPage() { analysis = Analysis(); }

// Adds a run of experiment at the configuration at position (position.h)
// with performance, the performance as printed. Returns 1, or 0 when the
// analysis refuses the run (see Analysis::AddRun).
extern "C" EMSCRIPTEN_KEEPALIVE int AddRunForPage(double experiment, int position,
                                                 double performance) {
  std::string refused;
  return analysis.AddRun(static_cast<std::uint64_t>(experiment), ConfigurationAt(position),
                         performance, refused) ? 1 : 0;
}

// Tells the page (onAnalysis) the analysis of the runs so far with S/N of
// kind (0 nominal-the-best, 1 its variance only, 2 smaller-the-better, 3
// larger-the-better; nominal for any other), the effects as CSV with
// separator (',', or ';' with decimal commas). Costs the same however many
// runs there are.
extern "C" EMSCRIPTEN_KEEPALIVE void AnalyzeForPage(int kind, int separator) {
  const SignalToNoise kinds[] = {SignalToNoise::kNominal, SignalToNoise::kVariance,
                                 SignalToNoise::kSmaller, SignalToNoise::kLarger};
  const ResponseTables tables = analysis.Tables(kind >= 0 && kind < 4 ? kinds[kind] : kinds[0]);
  ReportAnalysisToPage(DescribeRuns(tables).c_str(),
                       EffectsCsv(tables, separator == ';' ? ';' : ',').c_str(),
                       DescribeReading(tables).c_str());
}
