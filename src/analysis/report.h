// The analysis as text for people and as CSV for spreadsheets: the
// experiments, the response tables, the analyses of variance, the reading,
// the prediction and the confirmations.

#ifndef DOE_SIM_ANALYSIS_REPORT_H_
#define DOE_SIM_ANALYSIS_REPORT_H_

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/anova.h"
#include "analysis/prediction.h"
#include "analysis/runs.h"

// Text for people, each line ending with a line end; numbers as doe-sim
// prints performances (six significant digits), a missing one as "-".

// "27 runs in 9 experiments, 3 runs each\nS/N: nominal-the-best, ...\n"
std::string DescribeRuns(const ResponseTables& tables);
// The analyses of variance of the means and of the S/N, with the rule
// of pooling.
std::string DescribeAnova(const ResponseTables& tables);
// A row of an analysis of variance as its tables list it: its source,
// "A" or "B (pooled)" for a factor, "error" or "total", and its figures,
// which are in the table the row was taken from.
struct AnovaLine {
  std::string source;
  const AnovaRow* row;
};
// The rows of table in the order every listing of it has them: A to D,
// the error, the total.
std::array<AnovaLine, 6> AnovaLines(const AnovaTable& table);
// The parts of DescribeAnova, for a host that lays them out itself: the
// rule of the analyses and of pooling (one paragraph, not wrapped);
// an analysis's heading, as "Analysis of variance of the means (27
// runs)", or why there is none; a row's figures as DescribeAnova prints
// them (df, SS, MS, F, p, percent), "" for a missing one and "< 1e-300"
// for a p below 1e-300; and what the error holds and what was pooled into
// it (one paragraph, not wrapped).
std::string AnovaRule();
// The same rule for someone new to analyses of variance, with what the
// columns mean (one paragraph, not wrapped), for the web page.
std::string AnovaGuide();
std::string AnovaHeading(const ResponseTables& tables, bool ratio);
std::array<std::string, 6> AnovaFigures(const AnovaRow& row);
// A row's figures as the web page's tables show them, for people to read:
// as AnovaFigures, but SS, MS, F and the percent as Plain writes them and
// p as ShownP does ("0.0064", "< 0.0001"), "" for a missing one.
std::array<std::string, 6> AnovaPageFigures(const AnovaRow& row);
std::string AnovaNotes(const ResponseTables& tables, bool ratio);
// The prediction, saying of its configurations whether they are the
// levels of step 1 and the first experiment (chosen_at, chosen_from
// false) or were chosen.
// Where no experiment has an S/N and at is not chosen, there are no
// levels of step 1: it says so, and that an S/N needs two or more runs at
// a configuration, instead.
// Lines are wrapped as the other text for people is, unless wrapped is
// false (for a host that wraps them itself, as the web page does).
std::string DescribePrediction(const ResponseTables& tables,
                               const Prediction& prediction, bool chosen_at,
                               bool chosen_from, bool wrapped = true);
// The confirmation beside its intervals, and the verdict: "within: no
// evidence against the additive model", or "outside: look for
// interactions or more noise than measured".
// Wrapped as DescribePrediction is.
std::string DescribeConfirmation(const ResponseTables& tables,
                                 const Confirmation& confirmation,
                                 bool wrapped = true);
// The header of the experiments table, and its row for experiment.
std::string ExperimentsHeading();
std::string ExperimentLine(const Experiment& experiment, SignalToNoise kind);
// The response tables of the means and of the S/N, what they leave out
// or mix, the analyses of variance and the two-step reading.
std::string DescribeTables(const ResponseTables& tables);

// CSV with separator ',' (numbers with a decimal point), ';' (decimal
// commas) or '\t', each row ending with a line end; a missing number is
// an empty field.

// An experiment's row, below ExperimentsCsvHeader (files/kind.h).
std::string ExperimentCsvRow(const Experiment& experiment, SignalToNoise kind,
                             char separator);
// EffectsCsvHeader (files/kind.h) and the twelve rows of the response tables, A to
// D, each factor's levels in the order of the factor table.
std::string EffectsCsv(const ResponseTables& tables, char separator);
// AnovaCsvHeader, response,source,df,ss,ms,f,p,contribution with a line
// end, and the rows of both analyses of variance: response "mean" or
// "sn"; source A to D (with " (pooled)" for a pooled factor), error,
// total; a p below 1e-300 is written 1e-300.
std::string AnovaCsvHeader(char separator);
std::string AnovaCsv(const ResponseTables& tables, char separator);
// PredictionCsvHeader (files/kind.h), then a row per response, mean then
// sn: kind "prediction", of prediction at its configuration, with runs
// empty, value the predicted figure, low and high its 95% interval's
// ends, observed and verdict empty; then, for each of confirmations in
// turn, kind "confirmation", with its runs, value the predicted figure,
// low and high the interval it is judged by, observed its mean or S/N,
// and verdict "within" or "outside", empty where it cannot be compared.
// Without a prediction (no levels of step 1: see DescribePrediction), no
// prediction rows.
std::string PredictionCsv(const std::optional<Prediction>& prediction,
                          const std::vector<Confirmation>& confirmations,
                          char separator);

// ReadingCsvHeader (files/kind.h), then a row per factor, A to D: its
// role (RoleName: robustness, adjustment, negligible, undecided) and the
// level the reading recommends: for robustness and undecided the level of
// highest S/N; none for an adjustment factor, set to bring the mean onto
// its target, nor for a negligible one, any level of which will do. No
// rows without an S/N.
std::string ReadingCsv(const ResponseTables& tables, char separator);

#endif  // DOE_SIM_ANALYSIS_REPORT_H_
