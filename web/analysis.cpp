// The analysis of a session's runs for the web page, as doe-sim-analyze
// gives it for the notebook's CSV: the page hands this copy of the program
// each run, as the notebook lists it, and asks for the tables when it
// draws them; and the kinds of S/N it offers, for the page's menu.
//
// It is called in the copy that reads files, never in the one whose
// dialogue is running: that one is suspended between its reads, and is
// called only by itself.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "analysis.h"
#include "format.h"
#include "position.h"

namespace {

// The runs handed so far.
Analysis analysis;

// Hands the page a kind of S/N, a row of kSignalToNoiseKinds, in UTF-8.
EM_JS(void, TellSignalToNoiseKind,
      (const char* argument, const char* name, const char* formula, const char* missing,
       const char* label), {
  Module["onSignalToNoiseKind"](UTF8ToString(argument), UTF8ToString(name),
                                UTF8ToString(formula), UTF8ToString(missing),
                                UTF8ToString(label));
});

// Hands the page a row of the response tables: the factor's letter, the
// level, the mean and the S/N (each with whether there is one), as
// numbers, each the number its text reads as; and their texts, as
// doe-sim-analyze prints them (an empty text for none).
EM_JS(void, TellEffectsRow,
      (int factor, double level, int has_mean, double mean, int has_ratio, double ratio,
       const char* level_text, const char* mean_text, const char* ratio_text), {
  Module["onEffectsRow"](String.fromCharCode(factor), level, has_mean ? mean : null,
                         has_ratio ? ratio : null, UTF8ToString(level_text),
                         UTF8ToString(mean_text), UTF8ToString(ratio_text));
});

// Hands the page the analysis: what it analysed, the response tables as
// CSV (doe-sim-analyze --csv=effects) and what they say.
EM_JS(void, ReportAnalysisToPage, (const char* runs, const char* effects, const char* reading), {
  Module["onAnalysis"](UTF8ToString(runs), UTF8ToString(effects), UTF8ToString(reading));
});

// A figure as doe-sim-analyze prints it, "" for none.
std::string Printed(const std::optional<double>& value) {
  return value ? NumberText(*value + 0.0) : std::string();
}

// The number printed reads as: value as the page shows it.
double AsPrinted(const std::string& printed) { return std::strtod(printed.c_str(), nullptr); }

}  // namespace

// Tells the page (onSignalToNoiseKind) each kind of S/N, in the order of
// kSignalToNoiseKinds: a kind's place there is its code for AnalyzeForPage.
extern "C" EMSCRIPTEN_KEEPALIVE void TellSignalToNoiseKindsForPage() {
  for (const SignalToNoiseKind& row : kSignalToNoiseKinds) {
    TellSignalToNoiseKind(row.argument, row.name, row.formula, row.missing, row.label);
  }
}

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

// Tells the page the analysis of the runs so far with S/N of kind (its
// place in kSignalToNoiseKinds; nominal-the-best for any other): the
// twelve rows of the response tables (onEffectsRow), A to D, each factor's
// levels in the order of its table, then the whole (onAnalysis), the
// effects as CSV with separator (',', or ';' with decimal commas). Costs
// the same however many runs there are.
extern "C" EMSCRIPTEN_KEEPALIVE void AnalyzeForPage(int kind, int separator) {
  const bool known = kind >= 0 && static_cast<std::size_t>(kind) < kSignalToNoiseKinds.size();
  const ResponseTables tables = analysis.Tables(
      known ? kSignalToNoiseKinds[static_cast<std::size_t>(kind)].kind : SignalToNoise::kNominal);
  for (const FactorResponse& factor : tables.factors) {
    for (const LevelResponse& level : factor.levels) {
      const std::string level_text = Printed(level.level);
      const std::string mean_text = Printed(level.mean);
      const std::string ratio_text = Printed(level.ratio);
      TellEffectsRow(factor.name, AsPrinted(level_text), level.mean ? 1 : 0,
                     AsPrinted(mean_text), level.ratio ? 1 : 0, AsPrinted(ratio_text),
                     level_text.c_str(), mean_text.c_str(), ratio_text.c_str());
    }
  }
  ReportAnalysisToPage(DescribeRuns(tables).c_str(),
                       EffectsCsv(tables, separator == ';' ? ';' : ',').c_str(),
                       DescribeReading(tables).c_str());
}
