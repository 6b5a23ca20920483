// The analysis of a session's runs for the web page, as doe-sim-analyze
// gives it for the notebook's CSV: the page hands this copy of the program
// each run, as the notebook lists it (a confirmation's runs as such), and
// asks for the tables when it draws them; and the kinds of S/N it offers,
// for the page's menu.
//
// It is called in the copy that reads files, never in the one whose
// dialogue is running: that one is suspended between its reads, and is
// called only by itself.

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "analysis/anova.h"
#include "analysis/prediction.h"
#include "analysis/reading.h"
#include "analysis/report.h"
#include "analysis/runs.h"
#include "format.h"
#include "position.h"

namespace {

// The runs handed so far.
Analysis analysis;

// Hands the page a kind of S/N, a row of kSignalToNoiseKinds, in UTF-8,
// and whether it is the one analysed unless the student chooses another.
EM_JS(void, TellSignalToNoiseKind,
      (const char* argument, const char* name, const char* formula, const char* missing,
       const char* label, int chosen), {
  Module["onSignalToNoiseKind"](UTF8ToString(argument), UTF8ToString(name),
                                UTF8ToString(formula), UTF8ToString(missing),
                                UTF8ToString(label), chosen === 1);
});

// Hands the page a row of the response tables: the factor's letter, the
// level, the mean and the S/N (each with whether there is one), and the
// half-width of the band of noise about each (kBandStandardErrors
// standard errors; none without an error to measure it by), as numbers,
// each the number its text reads as; and their texts, as doe-sim-analyze
// prints them (an empty text for none).
EM_JS(void, TellEffectsRow,
      (int factor, double level, int has_mean, double mean, int has_ratio, double ratio,
       int has_mean_band, double mean_band, int has_ratio_band, double ratio_band,
       const char* level_text, const char* mean_text, const char* ratio_text,
       const char* mean_band_text, const char* ratio_band_text), {
  Module["onEffectsRow"](String.fromCharCode(factor), level, has_mean ? mean : null,
                         has_ratio ? ratio : null, has_mean_band ? mean_band : null,
                         has_ratio_band ? ratio_band : null, UTF8ToString(level_text),
                         UTF8ToString(mean_text), UTF8ToString(ratio_text),
                         UTF8ToString(mean_band_text), UTF8ToString(ratio_band_text));
});

// Hands the page an analysis of variance, of the means (ratio 0) or of
// the S/N (1): its heading, and what its error holds and what was pooled
// into it; then (TellAnovaRow) its rows, A to D, the error and the total,
// each its source and figures for people to read (AnovaPageFigures: ""
// for none). An analysis that could not be made has no rows.
EM_JS(void, TellAnova, (int ratio, const char* heading, const char* notes), {
  Module["onAnova"](ratio === 1, UTF8ToString(heading), UTF8ToString(notes));
});
EM_JS(void, TellAnovaRow,
      (int ratio, const char* source, const char* df, const char* ss, const char* ms,
       const char* f, const char* p, const char* contribution), {
  Module["onAnovaRow"](ratio === 1, [source, df, ss, ms, f, p, contribution].map(
    (text) => UTF8ToString(text)));
});

// Hands the page a confirmation: its experiment number and what it says
// (DescribeConfirmation).
EM_JS(void, TellConfirmation, (double number, const char* text), {
  Module["onConfirmation"](number, UTF8ToString(text));
});

// Hands the page the analysis: what it analysed, the response tables as
// CSV (doe-sim-analyze --csv=effects), what they say, how to read the
// analyses of variance (AnovaGuide), and the prediction at the levels of step 1 ("" when
// there are no runs); and, for a confirmation there, the position of those
// levels, whether the prediction has an interval to confirm, the runs a
// confirmation should have and why there is none ("" where there is);
// and why the target typed is none ("" where it is empty or taken).
EM_JS(void, ReportAnalysisToPage,
      (const char* runs, const char* effects, const char* reading, const char* rule,
       const char* prediction, int position, int confirmable, double confirmation_runs,
       const char* why, const char* target_problem), {
  Module["onAnalysis"](UTF8ToString(runs), UTF8ToString(effects), UTF8ToString(reading),
                       UTF8ToString(rule), UTF8ToString(prediction),
                       {position, confirmable: confirmable === 1, runs: confirmation_runs,
                        why: UTF8ToString(why)}, UTF8ToString(target_problem));
});

// The plots' bands reach this many standard errors either side of each
// level's average: about a 95% interval.
constexpr double kBandStandardErrors = 2;

// A confirmation has as many runs as the experiments had, and at least
// two, so that it has a spread and an S/N.
constexpr std::uint64_t kLeastConfirmationRuns = 2;

// Takes the target typed in the page, text, into tables, as
// doe-sim-analyze's --target takes its value (a decimal comma standing
// for the point as well); returns why it is none ("" where it is empty or
// taken).
std::string TakeTarget(const std::string& text, ResponseTables& tables) {
  if (text.empty()) return "";
  const std::optional<double> value = ParseTarget(text, true);
  if (!value) return "The target must be " + TargetRule() + ".";
  if (!HasStepTwo(tables.kind)) {
    return std::string("A target is for a nominal-the-best S/N, whose reading has a step 2; ") +
           SignalToNoiseName(tables.kind) + " has none.";
  }
  tables.target = value;
  return "";
}

// A figure as doe-sim-analyze prints it, "" for none.
std::string Printed(const std::optional<double>& value) {
  return value ? NumberText(*value + 0.0) : std::string();
}

// The half-width of the band about a level's average (see
// kBandStandardErrors), if there is an error to measure it by.
std::optional<double> Band(const ResponseTables& tables, bool ratio, int factor, int level) {
  const std::optional<double> error = LevelStandardError(tables, ratio, factor, level);
  if (!error) return std::nullopt;
  return kBandStandardErrors * *error;
}

// The number printed reads as: value as the page shows it.
double AsPrinted(const std::string& printed) { return std::strtod(printed.c_str(), nullptr); }

// Tells the page the twelve rows of tables' response tables, A to D, each
// factor's levels in the order of its table.
void TellEffects(const ResponseTables& tables) {
  for (int f = 0; f < 4; ++f) {
    const FactorResponse& factor = tables.factors[f];
    for (int l = 0; l < 3; ++l) {
      const LevelResponse& level = factor.levels[l];
      const std::string level_text = Printed(level.level);
      const std::string mean_text = Printed(level.mean);
      const std::string ratio_text = Printed(level.ratio);
      const std::string mean_band_text = Printed(Band(tables, false, f, l));
      const std::string ratio_band_text = Printed(Band(tables, true, f, l));
      TellEffectsRow(factor.name, AsPrinted(level_text), level.mean ? 1 : 0,
                     AsPrinted(mean_text), level.ratio ? 1 : 0, AsPrinted(ratio_text),
                     mean_band_text.empty() ? 0 : 1, AsPrinted(mean_band_text),
                     ratio_band_text.empty() ? 0 : 1, AsPrinted(ratio_band_text),
                     level_text.c_str(), mean_text.c_str(), ratio_text.c_str(),
                     mean_band_text.c_str(), ratio_band_text.c_str());
    }
  }
}

// Tells the page the analysis of variance of tables' means, or (ratio) of
// their S/N: its heading and notes, then its rows.
void TellAnalysisOfVariance(const ResponseTables& tables, bool ratio) {
  const AnovaTable& table = ratio ? tables.ratio_anova : tables.mean_anova;
  const int which = ratio ? 1 : 0;
  TellAnova(which, AnovaHeading(tables, ratio).c_str(), AnovaNotes(tables, ratio).c_str());
  if (!table.done) return;
  for (const AnovaLine& row : AnovaLines(table)) {
    const std::array<std::string, 6> texts = AnovaPageFigures(*row.row);
    TellAnovaRow(which, row.source.c_str(), texts[0].c_str(), texts[1].c_str(),
                 texts[2].c_str(), texts[3].c_str(), texts[4].c_str(), texts[5].c_str());
  }
}

}  // namespace

// Tells the page (onSignalToNoiseKind) each kind of S/N, in the order of
// kSignalToNoiseKinds: a kind's place there is its code for AnalyzeForPage.
extern "C" EMSCRIPTEN_KEEPALIVE void TellSignalToNoiseKindsForPage() {
  for (const SignalToNoiseKind& row : kSignalToNoiseKinds) {
    TellSignalToNoiseKind(row.argument, row.name, row.formula, row.missing, row.label,
                          row.kind == kDefaultSignalToNoise ? 1 : 0);
  }
}

// Forgets every run, for a new session.
extern "C" EMSCRIPTEN_KEEPALIVE void ResetAnalysisForPage() { analysis = Analysis(); }

// Adds a run of experiment at the configuration at position (position.h)
// with performance, the performance as printed: a run of the experiments,
// or (confirmation not 0) a confirmation run, kept out of the tables.
// Returns 1, or 0 when the analysis refuses the run (see
// Analysis::AddRun).
extern "C" EMSCRIPTEN_KEEPALIVE int AddRunForPage(double experiment, int position,
                                                 double performance, int confirmation) {
  std::string refused;
  const auto number = static_cast<std::uint64_t>(experiment);
  const Configuration at = ConfigurationAt(position);
  const bool added = confirmation != 0
                         ? analysis.AddConfirmationRun(number, at, performance, refused)
                         : analysis.AddRun(number, at, performance, refused);
  return added ? 1 : 0;
}

// Tells the page the analysis of the runs so far with S/N of kind (its
// place in kSignalToNoiseKinds; the default kind for any other), for the
// target typed (see TakeTarget; empty for none): the
// twelve rows of the response tables (onEffectsRow), A to D, each factor's
// levels in the order of its table; the analyses of variance of the means
// and of the S/N (onAnova, onAnovaRow); each confirmation (onConfirmation),
// in the order their first runs came; then the whole (onAnalysis), the
// effects as CSV with separator (',', or ';' with decimal commas). Costs
// the same however many runs there are.
extern "C" EMSCRIPTEN_KEEPALIVE void AnalyzeForPage(int kind, int separator,
                                                    const char* target) {
  const bool known = kind >= 0 && static_cast<std::size_t>(kind) < kSignalToNoiseKinds.size();
  ResponseTables tables = analysis.Tables(
      known ? kSignalToNoiseKinds[static_cast<std::size_t>(kind)].kind : kDefaultSignalToNoise);
  const std::string target_problem = TakeTarget(target, tables);
  TellEffects(tables);
  TellAnalysisOfVariance(tables, false);
  TellAnalysisOfVariance(tables, true);
  for (const Experiment& confirmation : analysis.Confirmations()) {
    TellConfirmation(static_cast<double>(confirmation.number),
                     DescribeConfirmation(tables, Confirm(tables, confirmation), false).c_str());
  }
  const Configuration step_one = StepOneLevels(tables);
  const Prediction prediction = Predict(tables, step_one, tables.first);
  const std::string predicted =
      tables.experiments > 0 ? DescribePrediction(tables, prediction, false, false, false) : "";
  ReportAnalysisToPage(DescribeRuns(tables).c_str(),
                       EffectsCsv(tables, separator == ';' ? ';' : ',').c_str(),
                       DescribeReading(tables).c_str(), AnovaGuide().c_str(), predicted.c_str(),
                       PositionOf(step_one),
                       tables.ratios > 0 &&
                               (prediction.mean_half_width || prediction.ratio_low)
                           ? 1
                           : 0,
                       static_cast<double>(std::max(tables.most_runs, kLeastConfirmationRuns)),
                       tables.experiments > 0 && tables.ratios == 0
                           ? "Confirm tries the prediction at the levels of step 1, which "
                             "need an S/N: run each configuration two or more times "
                             "(Replicates 2 or more)."
                           : "",
                       target_problem.c_str());
}
