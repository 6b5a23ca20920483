/*
 * Turns figures that are already worked out (response tables, analyses of variance, a prediction,
 * confirmations) into aligned text to read and into CSV rows. It holds constants but no changing
 * state, and takes its inputs by const reference, so the functions can be called in whatever order
 * suits. Tables are built a row at a time by Cell; prose is built as long lines and then passed
 * through Wrapped, which must not be applied to a table, since it would break the columns. The
 * analyses of variance go through AnovaLines for both text and CSV, so the two list the same rows
 * in the same order.
 */
#include "analysis/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/anova.h"
#include "analysis/prediction.h"
#include "analysis/reading.h"
#include "analysis/runs.h"
#include "analysis/shown.h"
#include "factors.h"
#include "files/kind.h"
#include "files/results.h"
#include "format.h"

namespace {

// text right-aligned in width, after at least one space unless first.
void Cell(std::string& line, const std::string& text, std::size_t width,
          bool first = false) {
  // Text wider than the column is never cut: the line grows and what follows shifts right. In a
  // width of 11, "12.34" gets 6 spaces before it; a text of 12 characters gets no padding here,
  // and the next line gives it one space so that it does not run into its neighbour.
  std::size_t pad = text.size() < width ? width - text.size() : 0;
  if (!first && pad == 0) pad = 1;
  line.append(pad, ' ');
  line += text;
}

// The response table of one figure: a row per level, delta and rank.
template <typename Get>
std::string ResponseTable(const ResponseTables& tables, const char* title,
                          Get get, std::optional<double> FactorResponse::*delta,
                          int FactorResponse::*rank) {
  // The width of the row labels: "level", "delta" and "rank " are five characters each, the last
  // by its trailing space. The last two are assigned without padding, so a new label or another
  // width must keep them equal or the columns go out of line.
  constexpr std::size_t kFirst = 5;
  constexpr std::size_t kWidth = 11;
  std::string text = std::string(title) + "\n";
  std::string line;
  Cell(line, "level", kFirst, true);
  for (const FactorResponse& factor : tables.factors) {
    Cell(line, std::string(1, factor.name), kWidth);
  }
  text += line + "\n";
  // Rows are levels and columns are factors, while the data are held by factor, so each row goes
  // over the factors again and picks level l of each. get chooses the mean or the S/N, which lets
  // one template print both tables; a level without a figure shows "-".
  for (int l = 0; l < 3; ++l) {
    line = std::to_string(l + 1);
    line.resize(kFirst, ' ');
    for (const FactorResponse& factor : tables.factors) {
      Cell(line, Shown(get(factor.levels[l]), "-"), kWidth);
    }
    text += line + "\n";
  }
  line = "delta";
  for (const FactorResponse& factor : tables.factors) {
    Cell(line, Shown(factor.*delta, "-"), kWidth);
  }
  text += line + "\n";
  line = "rank ";
  for (const FactorResponse& factor : tables.factors) {
    // A rank counts from 1; 0 or less stands for no rank and prints "-".
    Cell(line, factor.*rank > 0 ? std::to_string(factor.*rank) : "-", kWidth);
  }
  return text + line + "\n";
}

// The widest a line of notes is wrapped to.
constexpr std::size_t kLineWidth = 78;

// text, lines that end with line ends, each wrapped at spaces to
// kLineWidth; the lines a line is wrapped into are indented to its text
// after a leading "- " or "2. ".
std::string Wrapped(const std::string& text) {
  // The text must end with a line end or be empty. Without a final one, find returns npos, end + 1
  // wraps round to 0 and the loop starts over from the beginning; this is why callers append "\n"
  // to text that has none.
  std::string wrapped;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    std::size_t indent = 0;
    if (line.compare(0, 2, "- ") == 0) indent = 2;
    // One digit is recognised before the ". ", so steps numbered 10 or more would have their
    // further lines start at the margin.
    if (line.size() > 2 && line[0] >= '0' && line[0] <= '9' &&
        line.compare(1, 2, ". ") == 0) {
      indent = 3;
    }
    while (line.size() > kLineWidth) {
      // The search starts at index kLineWidth itself: a space there is dropped at the break, which
      // leaves a piece of exactly 78 characters, the longest allowed.
      const std::size_t space = line.rfind(' ', kLineWidth);
      // A space at or before the indent belongs to the list mark or to the indentation; breaking
      // there would put the same text back on the next line and never end. Past the indent, each
      // turn makes the line shorter. When a word is too long for a line, the rest of the line is
      // left as it is, over the width.
      if (space == std::string::npos || space <= indent) break;
      wrapped += line.substr(0, space) + "\n";
      line = std::string(indent, ' ') + line.substr(space + 1);
    }
    wrapped += line + "\n";
  }
  return wrapped;
}

}  // namespace

// Gives for example "12 runs in 4 experiments, 2 to 5 runs each". The part on runs for each
// experiment is left out for a single experiment, where it would say the total again, and the
// range shrinks to one number when the fewest and the most are equal.
std::string DescribeRuns(const ResponseTables& tables) {
  std::string text = Counted(tables.runs, "run", "runs") + " in " +
                     Counted(tables.experiments, "experiment", "experiments");
  if (tables.experiments > 1) {
    text += ", " + std::to_string(tables.fewest_runs);
    if (tables.most_runs != tables.fewest_runs) {
      text += " to " + std::to_string(tables.most_runs);
    }
    // The noun follows the larger number, the one printed just before it: 1 and 1 give "1 run
    // each", 1 and 2 give "1 to 2 runs each".
    text += std::string(" ") + ForCount(tables.most_runs, "run", "runs") + " each";
  }
  return text + "\nS/N: " + SignalToNoiseName(tables.kind) + ", " +
         SignalToNoiseFormula(tables.kind) + ", in dB\n";
}

namespace {

// Shared by ExperimentsHeading and ExperimentLine, so that a width changed here moves the heading
// and the figures together.
constexpr std::size_t kExperimentWidth = 10;
constexpr std::size_t kLevelWidth = 5;
constexpr std::size_t kRunsWidth = 6;
constexpr std::size_t kNumberWidth = 11;

}  // namespace

// The cells must come in the same order and with the same widths as in ExperimentLine, which
// prints the rows below this heading; a column added to one needs adding to the other.
std::string ExperimentsHeading() {
  std::string line;
  Cell(line, "experiment", kExperimentWidth, true);
  for (const char name : kFactorName) Cell(line, std::string(1, name), kLevelWidth);
  Cell(line, "runs", kRunsWidth);
  Cell(line, "mean", kNumberWidth);
  Cell(line, "sd", kNumberWidth);
  Cell(line, "S/N", kNumberWidth);
  return line + "\n";
}

// The standard deviation and the S/N may be missing, and then show "-" so that the columns to
// their right keep their place. kind must be the one the tables were made with, or the S/N printed
// here would not be the one they average.
std::string ExperimentLine(const Experiment& experiment, SignalToNoise kind) {
  std::string line;
  Cell(line, std::to_string(experiment.number), kExperimentWidth, true);
  for (const double level : LevelsOf(experiment)) {
    Cell(line, Shown(level), kLevelWidth);
  }
  const RunStatistics& runs = experiment.runs;
  Cell(line, std::to_string(runs.Runs()), kRunsWidth);
  Cell(line, Shown(runs.Mean()), kNumberWidth);
  Cell(line, Shown(runs.StandardDeviation(), "-"), kNumberWidth);
  Cell(line, Shown(runs.Ratio(kind), "-"), kNumberWidth);
  return line + "\n";
}

// Puts the sections in reading order: the two response tables, the levels behind the numbers 1 to
// 3, what the tables leave out or mix, the analyses of variance, and last the two-step reading,
// which draws on them. Sections are parted by a blank line.
std::string DescribeTables(const ResponseTables& tables) {
  std::string text = ResponseTable(
      tables, "Response table of the means",
      [](const LevelResponse& l) { return l.mean; },
      &FactorResponse::mean_delta, &FactorResponse::mean_rank);
  text += "\n";
  text += ResponseTable(
      tables, "Response table of the S/N (dB)",
      [](const LevelResponse& l) { return l.ratio; },
      &FactorResponse::ratio_delta, &FactorResponse::ratio_rank);
  text += "\nLevels 1, 2, 3:";
  for (int f = 0; f < 4; ++f) {
    text += std::string(f == 0 ? " " : "; ") + kFactorName[f] + ' ' +
            LevelList(f);
  }
  text += "\n";
  // Wrapped gives an empty text for an empty one, so the test after it still tells whether there
  // is anything to say; the blank line before the notes is added only with them. The two-step
  // reading below is treated the same way.
  const std::string notes = Wrapped(ReadingNotes(tables));
  if (!notes.empty()) text += "\n" + notes;
  text += "\n" + DescribeAnova(tables);
  const std::string steps = Wrapped(TwoStepReading(tables));
  if (!steps.empty()) text += "\n" + steps;
  return text;
}

namespace {

constexpr std::size_t kSourceWidth = 10;
constexpr std::size_t kDfWidth = 6;
constexpr std::size_t kAnovaWidth = 12;

// A row of an analysis of variance, as DescribeAnova prints it.
std::string AnovaRowText(const AnovaLine& row) {
  std::string line = row.source;
  // resize would also cut a longer text, so the width is never taken below the length of the
  // source. "A (pooled)" is 10 characters and just fills kSourceWidth.
  line.resize(std::max(line.size(), kSourceWidth), ' ');
  const std::array<std::string, 6> figures = AnovaFigures(*row.row);
  Cell(line, figures[0], kDfWidth);
  // The df is always a number and has its own narrower column; the other five figures may be
  // empty, which reads as "-" here while other users of AnovaFigures can show a blank.
  for (std::size_t i = 1; i < figures.size(); ++i) {
    Cell(line, figures[i].empty() ? "-" : figures[i], kAnovaWidth);
  }
  return line + "\n";
}

// The heading of an analysis of variance titled title, with data as what
// it counts, or why there is none.
std::string Heading(const AnovaTable& table, const std::string& title,
                    const char* one, const char* many) {
  // many is the plural noun for the data, as in "too few runs (2 or more are needed)"; one is
  // needed for the count when the analysis was done. No line end is added, so the heading can also
  // be used as a title.
  if (!table.done) return title + ": too few " + many + " (2 or more are needed)";
  return title + " (" + Counted(table.data, one, many) + ")";
}

// The factors pooled into the error of table for why, each with its df,
// as "C (2 df) and D (2 df)".
std::string PooledList(const AnovaTable& table, Pooled why) {
  // Empty when no factor was pooled for this reason, which ErrorParts relies on to leave the part
  // out.
  return FactorList([&table, why](int f) { return table.pooled[f] == why; },
                    [&table](int f) {
                      return std::string(1, kFactorName[f]) + " (" +
                             std::to_string(table.factors[f].df) + " df)";
                    });
}

// The parts of the error of table (of many data), each with its df: its
// pure error, its lack of fit, and the factors pooled into it.
std::vector<std::string> ErrorParts(const AnovaTable& table, const char* many) {
  // The parts are listed in the order they enter the error: what it held before pooling, then the
  // factors pooled to give it enough df, then those pooled for a small MS. A part with no df is
  // not listed, so the list can be empty.
  std::vector<std::string> parts;
  const auto df = [](std::uint64_t n) { return " (" + std::to_string(n) + " df), "; };
  if (table.pure_df > 0) {
    parts.push_back("pure error" + df(table.pure_df) +
                    "the spread of the runs at each configuration");
  }
  if (table.lack_of_fit_df > 0) {
    parts.push_back("lack of fit" + df(table.lack_of_fit_df) +
                    "what the factors' effects, added, leave unexplained of the " + many);
  }
  const std::string few = PooledList(table, Pooled::kFewErrorDf);
  const std::string below = PooledList(table, Pooled::kBelowError);
  if (!few.empty()) {
    // Counted only to choose between "factor" and "factors": the names are already joined into one
    // text in few.
    const auto smallest = static_cast<std::uint64_t>(
        std::count(table.pooled.begin(), table.pooled.end(), Pooled::kFewErrorDf));
    parts.push_back(few + ", pooled into it as the " +
                    ForCount(smallest, "factor", "factors") +
                    " of smallest SS, to give the error at least half of the " +
                    std::to_string(table.total.df) + " df");
  }
  if (!below.empty()) {
    // "pooled then" makes sense only after an earlier pooling; when nothing was pooled for want of
    // df, the sentence has to say what the factors were pooled into.
    parts.push_back(below + (few.empty() ? ", pooled into it" : ", pooled then") +
                    " for an MS below the error's");
  }
  return parts;
}

// What the error of table (of many data) holds, its df as its row gives
// them: one part alone, or each part with its df, which add up to the
// error's.
std::string ErrorText(const AnovaTable& table, const char* many) {
  // Must come first: the single-part sentences below assume there is some df to explain.
  if (table.error.df == 0) return "The error has no df.";
  const std::string error = "The error (" + std::to_string(table.error.df) + " df)";
  const std::vector<std::string> parts = ErrorParts(table, many);
  const bool pooled = std::any_of(table.pooled.begin(), table.pooled.end(),
                                  [](Pooled why) { return why != Pooled::kNo; });
  // With nothing pooled and no lack of fit, pure error is all that is left to make up the df. The
  // next test is its mirror image, for runs that give no pure error. Both avoid a list of one part
  // that would repeat the df already given.
  if (!pooled && table.lack_of_fit_df == 0) {
    return error + " is pure error: the spread of the runs at each configuration.";
  }
  if (!pooled && table.pure_df == 0) {
    return error + " is lack of fit: what the factors' effects, added, leave "
                   "unexplained of the " + many + ".";
  }
  std::string text = error + " holds ";
  // Joins with semicolons because the parts hold commas themselves: two parts read "a; and b",
  // three read "a; b; and c".
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? "; and " : "; ";
    text += parts[i];
  }
  text += ".";
  // Here the error has df, yet none from pure error or lack of fit, so the whole of it came from
  // pooled factors. The reader is told, since the noise is then measured by the factors' own
  // effects.
  if (table.pure_df == 0 && table.lack_of_fit_df == 0) text += " Before pooling, it had no df.";
  return text;
}

// What the error of table (of many data) holds, as its row shows it, and
// which factors have no df; not wrapped.
std::string Notes(const AnovaTable& table, const char* many) {
  // The result has no line end: AnovaText adds one before wrapping, and AnovaNotes hands it on as
  // it is.
  std::string notes = ErrorText(table, many);
  const auto no_df = [&table](int f) { return table.factors[f].df == 0; };
  const std::string none = FactorList(no_df);
  if (!none.empty()) {
    int factors = 0;
    // Counted for the verb alone: one factor "has" no df, two or more "have" none.
    for (int f = 0; f < 4; ++f) factors += no_df(f) ? 1 : 0;
    notes += " " + none + " " + ForCount(static_cast<std::uint64_t>(factors), "has", "have") +
             " no df: run at one level, or always with the same levels of "
             "another factor.";
  }
  // F is a factor's MS over the error's, so without an error MS there is nothing to divide by and
  // the columns for F and p stay empty.
  if (!table.error.ms) notes += " With no error df, there is no F or p.";
  return notes;
}

// The titles of the analyses of variance, with what their data are.
struct AnovaKind {
  // The nouns are put into sentences by Heading, ErrorParts and ErrorText, so they must read well
  // after a number, after "too few" and after "of the".
  const char* title;
  const char* one;
  const char* many;
};
constexpr AnovaKind kMeanAnova = {"Analysis of variance of the means", "run", "runs"};
constexpr AnovaKind kRatioAnova = {"Analysis of variance of the S/N (dB)",
                                   "experiment with an S/N", "experiments with an S/N"};

// An analysis of variance of kind, with what its error holds and what was
// pooled into it.
std::string AnovaText(const AnovaTable& table, const AnovaKind& kind) {
  const std::string heading = Heading(table, kind.title, kind.one, kind.many);
  // Without an analysis there is just the heading, which gives the reason; the rows and notes
  // would describe figures that were not worked out.
  if (!table.done) return heading + "\n";
  std::string text = heading + "\n";
  std::string line = "source";
  line.resize(kSourceWidth, ' ');
  Cell(line, "df", kDfWidth);
  for (const char* name : {"SS", "MS", "F", "p", "percent"}) {
    Cell(line, name, kAnovaWidth);
  }
  text += line + "\n";
  for (const AnovaLine& row : AnovaLines(table)) text += AnovaRowText(row);
  // The rows above are kept out of Wrapped: it breaks at spaces, which would tear the columns
  // apart in a line over its width.
  return text + Wrapped(Notes(table, kind.many) + "\n");
}

}  // namespace

// The pooling order told here is also worded in AnovaGuide and in ErrorParts; a change to how
// factors are pooled has to reach all three. The text has no line end, so DescribeAnova adds one
// before wrapping it.
std::string AnovaRule() {
  return "Analyses of variance: a factor's SS is the rise in the error's "
         "SS when it is dropped from the model of the four factors' "
         "effects, added; percent is a source's SS over the total's; p "
         "is the chance of an F as large from noise alone. Pooling: while "
         "the error has fewer than half the total df, the factor of "
         "smallest SS is pooled into it; then any factor whose MS is "
         "below the error's.";
}

// The limit for a small p is taken from kSignificance, so the guide follows when the constant
// changes.
std::string AnovaGuide() {
  return "How to read the tables: SS is how much of the spread a source accounts for, "
         "and MS is its SS per degree of freedom (df). F compares a factor's MS with "
         "the error's, which is the noise; p is the chance that noise alone gives an F "
         "as large, so a small p (below " + Shown(kSignificance) + ") says the factor's "
         "effect stands out of the noise. Contribution % is a source's share of the "
         "total SS. A factor marked (pooled) is counted as noise: while the error has "
         "fewer than half the total df, the factor with the smallest SS joins it, then "
         "any factor whose MS is below the error's.";
}

std::string AnovaHeading(const ResponseTables& tables, bool ratio) {
  const AnovaKind& kind = ratio ? kRatioAnova : kMeanAnova;
  return Heading(ratio ? tables.ratio_anova : tables.mean_anova, kind.title, kind.one,
                 kind.many);
}

// The lines point into table and do not copy its rows, so table must outlive them: do not pass a
// temporary and keep the result. The order is fixed: the factors at 0 to 3, the error at 4, the
// total at 5.
std::array<AnovaLine, 6> AnovaLines(const AnovaTable& table) {
  std::array<AnovaLine, 6> lines;
  for (int f = 0; f < 4; ++f) {
    lines[f] = {std::string(1, kFactorName[f]) +
                    (table.pooled[f] != Pooled::kNo ? " (pooled)" : ""),
                &table.factors[f]};
  }
  lines[4] = {"error", &table.error};
  lines[5] = {"total", &table.total};
  return lines;
}

namespace {

// The smallest p given as a figure: below it, a p is shown as
// "< 1e-300", and written as 1e-300 in a CSV table, which wants a number.
// An F large enough gives a p below the smallest double, which is 0.
constexpr double kSmallestP = 1e-300;

}  // namespace

// The six figures are df, SS, MS, F, p and percent, the order of the heading in AnovaText.
std::array<std::string, 6> AnovaFigures(const AnovaRow& row) {
  // A row with neither df nor SS has nothing to account for, so its SS and percent are left blank
  // instead of showing 0, which would look like a measured figure. Its df is still given, as 0.
  const bool empty = row.df == 0 && row.ss == 0;
  // A p of 0, from an F so large that the chance falls below the smallest double, becomes "<
  // 1e-300"; a p that is missing stays empty, so the two cannot be confused.
  const std::string p = row.p && *row.p < kSmallestP ? "< 1e-300" : Shown(row.p, "");
  return {std::to_string(row.df), empty ? "" : Shown(row.ss), Shown(row.ms, ""),
          Shown(row.f, ""), p, empty ? "" : Shown(row.contribution, "")};
}

// Keeps the order and the blanks of AnovaFigures but formats the numbers through Plain and ShownP.
// A column added or moved in one must be changed in the other.
std::array<std::string, 6> AnovaPageFigures(const AnovaRow& row) {
  const bool empty = row.df == 0 && row.ss == 0;
  const auto plain = [](const std::optional<double>& value) {
    return value ? Plain(*value) : std::string();
  };
  return {std::to_string(row.df), empty ? "" : Plain(row.ss), plain(row.ms), plain(row.f),
          row.p ? ShownP(*row.p) : "", empty ? "" : plain(row.contribution)};
}

// Empty when the analysis was not done; AnovaHeading then gives the reason. The text is not
// wrapped, so the caller decides on the width.
std::string AnovaNotes(const ResponseTables& tables, bool ratio) {
  const AnovaTable& table = ratio ? tables.ratio_anova : tables.mean_anova;
  if (!table.done) return "";
  return Notes(table, (ratio ? kRatioAnova : kMeanAnova).many);
}

std::string DescribeAnova(const ResponseTables& tables) {
  return Wrapped(AnovaRule() + "\n") + "\n" + AnovaText(tables.mean_anova, kMeanAnova) +
         "\n" + AnovaText(tables.ratio_anova, kRatioAnova);
}

namespace {

std::string LevelsText(const Configuration& configuration) {
  std::string text;
  for (int f = 0; f < 4; ++f) {
    text += std::string(f == 0 ? "" : ", ") + kFactorName[f] + " = " +
            Shown(configuration[f]);
  }
  return text;
}

// The runs of the experiments with an S/N, as "3 runs" or "2 to 5 runs".
std::string RatioRuns(const ResponseTables& tables) {
  // 0 marks that no experiment has been counted yet, so the first one with an S/N sets fewest;
  // starting std::min from 0 would keep it at 0. Experiments of 2, 3 and 5 runs give "2 to 5
  // runs". Those without an S/N are skipped, as they add nothing to its noise.
  std::uint64_t fewest = 0;
  std::uint64_t most = 0;
  for (const Experiment& experiment : tables.experiment_runs) {
    if (!experiment.runs.Ratio(tables.kind)) continue;
    const std::uint64_t runs = experiment.runs.Runs();
    fewest = fewest == 0 ? runs : std::min(fewest, runs);
    most = std::max(most, runs);
  }
  if (fewest == most) return Counted(most, "run", "runs");
  return std::to_string(fewest) + " to " + std::to_string(most) + " runs";
}

// What a fit left out, where the data cannot tell every factor apart.
std::string LeftOut(const std::array<bool, 4>& kept) {
  // Starts with "; " because it is put after the words on the noise, inside their brackets; empty
  // when the fit kept all four factors.
  const std::string left_out = FactorList([&kept](int f) { return !kept[f]; });
  if (left_out.empty()) return "";
  return "; without " + left_out +
         ", since the data cannot tell every factor's effect apart there";
}

// The predicted S/N with its interval and how it measures the noise, or
// why there is none.
std::string PredictedRatio(const ResponseTables& tables, const Prediction& prediction) {
  // The reasons are tested from the widest to the narrowest: no analysis at all, no prediction at
  // this configuration, then a prediction without an interval. Each later step reads figures that
  // the earlier ones have shown to be there.
  if (!tables.ratio_anova.done) return "none (too few data)";
  if (!prediction.ratio) {
    return "none (a level of it was not run, or the factors' levels cannot "
           "be told apart)";
  }
  std::string text = Shown(*prediction.ratio) + " dB";
  std::string how;
  if (!prediction.ratio_low || !prediction.ratio_high) {
    how = "no error df to give it an interval";
  } else {
    text += ", from " + Shown(*prediction.ratio_low) + " to " +
            Shown(*prediction.ratio_high) + " dB";
    how = prediction.ratio_by_noise
              ? "from the known noise of an S/N of " + RatioRuns(tables)
              : "from the error of its analysis of variance, " +
                    Shown(prediction.ratio_df.value_or(0)) + " df";
    // The warning stands inside the branch that has an interval because it explains why the lower
    // end reaches further down.
    if (prediction.ratio_selected) {
      how +=
          "; these levels were picked as those of highest S/N in these same "
          "data, which lifts the prediction by chance, and the interval "
          "reaches down as far as chance may have lifted it";
    }
  }
  return text + " (" + how + LeftOut(prediction.ratio_factors) + ")";
}

// The predicted mean with its interval and how it measures the noise, or
// why there is none.
std::string PredictedMean(const ResponseTables& tables,
                          const Prediction& prediction) {
  if (!tables.mean_anova.done) return "none (too few data)";
  if (!prediction.mean) {
    return "none (a level of it was not run, or the factors' levels cannot "
           "be told apart)";
  }
  std::string text = Shown(*prediction.mean);
  std::string how;
  if (!prediction.mean_half_width) {
    how = "no error df to give it an interval";
  } else {
    text += " +/- " + Shown(*prediction.mean_half_width);
    // A half-width without a df is its own case: the runs show no spread, so there is no t
    // distribution to name. This has to be tested before mean_df is read below.
    if (!prediction.mean_df) {
      how = "the runs it draws on do not spread";
    } else if (!prediction.mean_by_configuration) {
      how = "from the error of the fit, " + Shown(*prediction.mean_df) + " df";
    } else {
      // The df here need not be whole, so it is shown to one decimal: 7.2857 times 10 rounds to
      // 73, which gives 7.3.
      how = "from the spread of the runs at each configuration, t with " +
            Shown(std::round(*prediction.mean_df * 10) / 10) + " df";
    }
  }
  return text + " (" + how + LeftOut(prediction.mean_factors) + ")";
}

}  // namespace

std::string DescribePrediction(const ResponseTables& tables,
                               const Prediction& prediction, bool chosen_at,
                               bool chosen_from, bool wrapped) {
  // The levels of step 1 are those of highest S/N, so without any S/N there are none to predict
  // at, and prediction.at must not be presented as such. Levels the caller chose do not depend on
  // the S/N and go on to a prediction, whose mean may still be given.
  if (!chosen_at && tables.ratios == 0) {
    const std::string none =
        "No levels of step 1, and so no prediction there: no experiment has "
        "an S/N, and an S/N needs two or more runs at a configuration.\n";
    return wrapped ? Wrapped(none) : none;
  }
  // chosen_at and chosen_from change only the words in brackets, which tell the reader where
  // levels nobody chose came from; the figures come from prediction either way.
  std::string text =
      "Prediction at " + LevelsText(prediction.at) +
      (chosen_at ? "" : " (the levels of step 1)") +
      ", with 95% intervals, every factor's effect added:\n" +
      "- mean: " + PredictedMean(tables, prediction) +
      "\n- S/N: " + PredictedRatio(tables, prediction) +
      "\n- S/N gain over " + LevelsText(prediction.from) +
      (chosen_from ? "" : " (the first experiment)") + ": " +
      (prediction.gain ? Shown(*prediction.gain) + " dB" : std::string("none")) + "\n";
  return wrapped ? Wrapped(text) : text;
}

namespace {

// The ends of value +/- half_width; none without both.
std::array<std::optional<double>, 2> Ends(const std::optional<double>& value,
                                          const std::optional<double>& half_width) {
  // Empty braces give two empty optionals, so callers can index the result without a test. A value
  // of 10 with a half-width of 1.5 gives 8.5 and 11.5.
  if (!value || !half_width) return {};
  return {*value - *half_width, *value + *half_width};
}

// An observed figure of a confirmation beside its predicted interval,
// from low to high (written +/- where symmetric), and whether it is
// within.
std::string Beside(const std::optional<double>& observed, const char* no_observed,
                   const std::optional<double>& predicted, const std::string& predicted_for,
                   const std::optional<double>& low, const std::optional<double>& high,
                   const std::optional<double>& half_width,
                   const std::optional<bool>& within, const char* unit) {
  // Says as much as the data allow and stops at the first thing missing: the observed figure, the
  // prediction, its interval, and last the verdict. A missing observation does not hide the
  // prediction, but there is then nothing to set beside the interval, so it is not printed.
  std::string text = observed ? Shown(*observed) + unit
                              : std::string("none (") + no_observed + ")";
  if (!predicted) return text + "; no prediction here";
  text += "; predicted " + Shown(*predicted) + unit + predicted_for;
  if (!observed) return text;
  if (!low || !high) return text + ", with no error df to give it an interval";
  // half_width chooses the wording alone; low and high must be given in both cases, since the test
  // above asks for them.
  text += half_width ? " +/- " + Shown(*half_width) + unit
                     : ", from " + Shown(*low) + " to " + Shown(*high) + unit;
  if (within) text += *within ? ": within" : ": outside";
  return text;
}

}  // namespace

std::string DescribeConfirmation(const ResponseTables& tables,
                                 const Confirmation& confirmation,
                                 bool wrapped) {
  // The text knows two levels, 95% and 97.5%; a limit between them tells them apart without
  // comparing doubles for equality. When both figures are judged, each interval misses by chance
  // 2.5% of the time, so the chance that at least one does is at most 2 x 2.5% = 5%.
  const bool both = confirmation.level > 0.96;
  std::string ratio_for;
  // RatioBias is asked, at 3 runs, only whether this kind of S/N has a bias at all. The remark is
  // needed when the runs differ: with experiments of 3 runs each and a confirmation of 3 it is
  // left out, while experiments of 2 to 5 runs bring it in, as no single number matches both ends.
  if (confirmation.ratio && RatioBias(tables.kind, 3) != 0 && tables.experiments > 0 &&
      (confirmation.runs != tables.fewest_runs || confirmation.runs != tables.most_runs)) {
    ratio_for = " (that of an S/N of " + Counted(confirmation.runs, "run", "runs") +
                ", the experiments' being of " + RatioRuns(tables) +
                ": the fewer the runs, the higher an S/N lies by chance)";
  }
  // The mean's interval is held as a half-width and the S/N's as two ends, so the mean's ends are
  // worked out here. Passing no half-width for the S/N below makes Beside write "from ... to ...".
  const std::array<std::optional<double>, 2> mean =
      Ends(confirmation.predicted_mean, confirmation.mean_half_width);
  std::string text =
      "Confirmation at " + LevelsText(confirmation.at) + " (experiment " +
      std::to_string(confirmation.number) + ", " +
      Counted(confirmation.runs, "run", "runs") + "), beside the " +
      (both ? "97.5% intervals" : "95% interval") +
      " the prediction gives a confirmation of as many runs (wider than the "
      "prediction's own, for the confirmation's noise" +
      (both ? "; 97.5% each, so that the one verdict on both is a test at 5%" : "") +
      "):\n" + "- mean: " +
      Beside(confirmation.mean, "", confirmation.predicted_mean, "", mean[0], mean[1],
             confirmation.mean_half_width, confirmation.mean_within, "") +
      "\n- S/N: " +
      Beside(confirmation.ratio, MissingRatioReason(tables.kind),
             confirmation.predicted_ratio, ratio_for, confirmation.ratio_low,
             confirmation.ratio_high, std::nullopt, confirmation.ratio_within, " dB") +
      "\n";
  // Three answers, not two: an empty verdict means there was nothing to compare with and must not
  // be read as outside. It is tested first because *within needs a value.
  const std::optional<bool> within = confirmation.Within();
  if (!within) {
    text += "cannot be compared: the prediction has no interval here\n";
  } else if (*within) {
    text += "within: no evidence against the additive model\n";
  } else {
    text += "outside: look for interactions or more noise than measured\n";
  }
  return wrapped ? Wrapped(text) : text;
}

// The columns must match the order in which AnovaCsv writes its fields. Every comma is replaced,
// so a column name cannot hold one.
std::string AnovaCsvHeader(char separator) {
  std::string text = "response,source,df,ss,ms,f,p,contribution\n";
  std::replace(text.begin(), text.end(), ',', separator);
  return text;
}

// An analysis that was not done adds no rows, so the result can be the header alone. Unlike
// AnovaFigures, a row with no df keeps its SS as a number here.
std::string AnovaCsv(const ResponseTables& tables, char separator) {
  std::string text = AnovaCsvHeader(separator);
  const auto row = [&text, separator](const char* response,
                                      const AnovaLine& line) {
    const AnovaRow& r = *line.row;
    std::optional<double> p = r.p;
    // Raised to the smallest p given as a figure, because the "< 1e-300" of the printed table
    // would not read as a number. A missing p stays an empty field.
    if (p && *p < kSmallestP) p = kSmallestP;
    text += std::string(response) + separator + line.source + separator +
            std::to_string(r.df) + separator + Shown(r.ss, separator) +
            separator + Shown(r.ms, "", separator) + separator +
            Shown(r.f, "", separator) + separator + Shown(p, "", separator) +
            separator + Shown(r.contribution, "", separator) + "\n";
  };
  const std::pair<const char*, const AnovaTable*> tables_of[] = {
      {"mean", &tables.mean_anova}, {"sn", &tables.ratio_anova}};
  for (const auto& [response, table] : tables_of) {
    if (!table->done) continue;
    for (const AnovaLine& line : AnovaLines(*table)) row(response, line);
  }
  return text;
}

// The fields are the number, the levels, the runs, the mean, the standard deviation and the S/N. A
// missing standard deviation or S/N leaves its field empty but keeps its separator, so the later
// columns do not move.
std::string ExperimentCsvRow(const Experiment& experiment, SignalToNoise kind,
                             char separator) {
  std::string row = std::to_string(experiment.number);
  for (const double level : LevelsOf(experiment)) {
    row += separator;
    row += Shown(level, separator);
  }
  const RunStatistics& runs = experiment.runs;
  row += separator;
  row += std::to_string(runs.Runs());
  row += separator;
  row += Shown(runs.Mean(), separator);
  row += separator;
  row += Shown(runs.StandardDeviation(), "", separator);
  row += separator;
  row += Shown(runs.Ratio(kind), "", separator);
  return row + "\n";
}

// Writes one row for each level of each factor, with the mean and the S/N side by side, instead of
// the grid of ResponseTable. The order of the fields has to follow EffectsCsvHeader.
std::string EffectsCsv(const ResponseTables& tables, char separator) {
  std::string text = EffectsCsvHeader(separator);
  for (const FactorResponse& factor : tables.factors) {
    for (const LevelResponse& level : factor.levels) {
      text += factor.name;
      text += separator;
      text += Shown(level.level, separator);
      text += separator;
      text += Shown(level.mean, "", separator);
      text += separator;
      text += Shown(level.ratio, "", separator);
      text += "\n";
    }
  }
  return text;
}

namespace {

// A row of the table of predictions: its kind and response, the
// configuration and runs (empty for none), the predicted value with its
// interval, the observed figure and whether it is within.
std::string PredictionRow(const char* kind, const char* response,
                          const Configuration& at, const std::string& runs,
                          const std::optional<double>& value,
                          const std::optional<double>& low,
                          const std::optional<double>& high,
                          const std::optional<double>& observed,
                          const std::optional<bool>& within, char separator) {
  std::string row = std::string(kind) + separator + response;
  for (const double level : at) row += separator + Shown(level, separator);
  row += separator + runs + separator + Shown(value, "", separator);
  // The ends are written only beside a value, since an interval around nothing has no meaning; the
  // separators are written regardless, which keeps the number of fields the same in every row.
  for (const std::optional<double>& end : {low, high}) {
    row += separator;
    if (value && end) row += Shown(*end, separator);
  }
  row += separator + Shown(observed, "", separator) + separator;
  if (within) row += *within ? "within" : "outside";
  return row + "\n";
}

}  // namespace

std::string PredictionCsv(const std::optional<Prediction>& prediction,
                          const std::vector<Confirmation>& confirmations,
                          char separator) {
  // The prediction and each confirmation take two rows, the mean and then the S/N: a prediction
  // with two confirmations gives 2 + 2 x 2 = 6 rows under the header. A prediction has no runs,
  // observed figure or verdict, so those fields are empty.
  std::string text = PredictionCsvHeader(separator);
  if (prediction) {
    const auto mean = Ends(prediction->mean, prediction->mean_half_width);
    text += PredictionRow("prediction", "mean", prediction->at, "", prediction->mean,
                          mean[0], mean[1], std::nullopt, std::nullopt, separator);
    text += PredictionRow("prediction", "sn", prediction->at, "", prediction->ratio,
                          prediction->ratio_low, prediction->ratio_high, std::nullopt,
                          std::nullopt, separator);
  }
  for (const Confirmation& confirmation : confirmations) {
    const std::string runs = std::to_string(confirmation.runs);
    const auto mean = Ends(confirmation.predicted_mean, confirmation.mean_half_width);
    text += PredictionRow("confirmation", "mean", confirmation.at, runs,
                          confirmation.predicted_mean, mean[0], mean[1],
                          confirmation.mean, confirmation.mean_within, separator);
    text += PredictionRow("confirmation", "sn", confirmation.at, runs,
                          confirmation.predicted_ratio, confirmation.ratio_low,
                          confirmation.ratio_high, confirmation.ratio,
                          confirmation.ratio_within, separator);
  }
  return text;
}

std::string ReadingCsv(const ResponseTables& tables, char separator) {
  std::string text = ReadingCsvHeader(separator);
  // Returns before StepOneLevels is asked for the levels of highest S/N, which do not exist
  // without an S/N; the table is then its header alone.
  if (tables.ratios == 0) return text;
  const Reading reading = ReadFactors(tables);
  const Configuration best = StepOneLevels(tables);
  for (int f = 0; f < 4; ++f) {
    const Role role = reading.factors[f].role;
    std::string level;
    // The level says what to set the factor to. An undecided factor also gets its level of step 1,
    // as its effect on the S/N has not been shown to be small. The chosen adjustment factor gets
    // the level that brings the mean nearest the target. For the others the field stays empty: the
    // reading gives no reason to prefer a level.
    if (role == Role::kRobustness || role == Role::kUndecided) {
      level = Shown(best[f], separator);
    } else if (f == reading.adjustment && reading.adjustment_level >= 0) {
      // adjustment_level is an index into the factor's levels, not a setting, and is -1 without a
      // target or an adjustment factor, so it has to be tested before it is used to look up the
      // level.
      level = Shown(FactorLevels(f)[reading.adjustment_level], separator);
    }
    text += std::string(1, kFactorName[f]) + separator + RoleName(role) + separator +
            level + "\n";
  }
  return text;
}
