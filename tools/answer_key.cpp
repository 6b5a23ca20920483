// answer_key [OUTPUT]: writes the instructor's answer key, a Markdown table
// of what every configuration does over many simulated runs, with the
// two-step reading of those runs, and how often the experiments students
// run give each reading over 400 sessions, to OUTPUT or to standard
// output: judged by the truth the simulator knows, how often the interval
// for the mean at step 1's levels covers the true mean there, and how
// often a confirmation there is called outside its interval. The figures
// are the same on every run of the tool.
//
// answer_key --second=SECOND DESIGN REPLICATES: writes the response
// tables, analyses of variance, two-step reading and prediction of one
// session as the key simulates it, as doe-sim-analyze writes them of the
// results of doe-sim-batch --second=SECOND DESIGN REPLICATES, and the
// session's confirmation as doe-sim-analyze --design=DESIGN writes it when
// the confirmation's runs follow: the key's sessions can be checked
// against the programs'.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/anova.h"
#include "analysis/prediction.h"
#include "analysis/reading.h"
#include "analysis/report.h"
#include "analysis/runs.h"
#include "factors.h"
#include "files/design.h"
#include "files/table.h"
#include "format.h"
#include "position.h"
#include "programs/cli.h"
#include "run.h"
#include "truth.h"

namespace {

constexpr Tool kTool("answer_key",
                     "usage: answer_key [OUTPUT]\n"
                     "       answer_key --second=SECOND DESIGN REPLICATES\n");

const int kRuns = 200000;
const std::uint32_t kSeed = 20261215;

// An experiment a student would run: a design of examples/, each row run
// replicates times, as doe-sim-batch runs it.
struct Plan {
  const char* name;  // as the key names it: "L9 x 3"
  const char* file;  // in examples/
  long replicates;
};
constexpr Plan kPlans[] = {{"L9 x 3", "l9.csv", 3},
                           {"L9 x 10", "l9.csv", 10},
                           {"Full factorial x 3", "full-factorial.csv", 3}};
constexpr int kPlanCount = sizeof kPlans / sizeof kPlans[0];

// The sessions each plan is run in: kSessions consecutive clock seconds
// from kFirstSecond.
const std::uint64_t kFirstSecond = 1797100000;
const int kSessions = 400;

// Each session's confirmation is made at its second plus this, as
// doe-sim-batch --second=SECOND+1000000 makes the runs of a design of one
// row: well clear of every session's own second.
const std::uint64_t kConfirmationOffset = 1000000;

// The experiment of unbalanced data: the sessions of the first plan, the
// L9 x 3, with the runs of this row of its design (counted from 1, the
// last) left out, as if they had been lost.
const int kUnbalancedPlan = 0;
const std::size_t kLeftOutRow = 9;

// The runs of an experiment whose expected S/N the key measures: those
// of the plans.
constexpr std::array<long, 2> kRatioRuns = {3, 10};

// Whether every plan's runs per experiment are among kRatioRuns.
constexpr bool EveryPlanMeasured() {
  for (const Plan& plan : kPlans) {
    bool found = false;
    for (const long runs : kRatioRuns) found = found || runs == plan.replicates;
    if (!found) return false;
  }
  return true;
}
static_assert(EveryPlanMeasured(), "a plan's runs per experiment not in kRatioRuns");

struct Row {
  Configuration configuration;
  double noise_free;
  double true_mean;  // over the noise, in closed form (truth.h)
  double mean;
  double sd;
  double signal_to_noise;  // of kDefaultSignalToNoise, in dB
  // The average S/N (of kDefaultSignalToNoise) of an experiment of each of
  // kRatioRuns runs there: of the runs above, taken that many at a time.
  // An S/N of few runs lies high by chance, so each is what the analysis
  // of experiments of that many runs predicts, not signal_to_noise.
  std::array<double, kRatioRuns.size()> expected_ratio;
};

// Simulates configuration as experiment number of analysis, and returns
// its row.
Row Simulate(const Configuration& configuration, std::uint64_t number,
             Analysis& analysis) {
  // Every configuration sees the same noise stream, so differences between
  // rows come from the factors, not from the luck of the draw.
  SeedNoiseWith(kSeed);
  std::string problem;
  std::array<RunStatistics, kRatioRuns.size()> chunks;
  std::array<double, kRatioRuns.size()> sums{};
  std::array<int, kRatioRuns.size()> counts{};
  for (int n = 1; n <= kRuns; ++n) {
    const double y = ObserveRun(configuration);
    analysis.AddRun(number, configuration, y, problem);
    for (std::size_t k = 0; k < kRatioRuns.size(); ++k) {
      chunks[k].Add(y);
      if (chunks[k].Runs() < static_cast<std::uint64_t>(kRatioRuns[k])) continue;
      sums[k] += chunks[k].Ratio(kDefaultSignalToNoise).value_or(0);
      ++counts[k];
      chunks[k] = RunStatistics();
    }
  }
  const RunStatistics& runs = analysis.Experiments().back().runs;
  const double a = configuration[0];
  const double noise_free =
      ((a * a + configuration[1]) + std::sqrt(configuration[2])) + configuration[3];
  Row row{configuration, noise_free, TrueMean(configuration), runs.Mean(),
          runs.StandardDeviation().value_or(0),
          runs.Ratio(kDefaultSignalToNoise).value_or(0), {}};
  for (std::size_t k = 0; k < kRatioRuns.size(); ++k) {
    row.expected_ratio[k] = sums[k] / counts[k];
  }
  return row;
}

// The performance y as a results file holds it: as doe-sim-batch writes
// it (six significant digits) and doe-sim-analyze reads it back.
double Written(double y) {
  char text[kPerformanceSize];
  FormatPerformance(y, text);
  double value = 0;
  ParseNumber(text, ',', value);
  return value;
}

// The runs of the session doe-sim-batch --second=second makes of design
// with replicates runs of each row: the noise seeded once with the
// second's low 32 bits, each row's runs in turn, in the order of the
// design, the row's number the experiment's. The runs of row left_out
// (counted from 1; 0 for none) are made but left out of the analysis, so
// that the other rows' runs are the whole session's.
Analysis SessionRuns(const Design& design, long replicates,
                     std::uint64_t second, std::size_t left_out = 0) {
  SeedNoiseWith(static_cast<std::uint32_t>(second));
  Analysis analysis;
  std::string problem;
  for (std::size_t row = 0; row < design.rows.size(); ++row) {
    const Configuration& configuration = design.rows[row];
    for (long replicate = 1; replicate <= replicates; ++replicate) {
      const double y = Written(ObserveRun(configuration));
      if (row + 1 != left_out) analysis.AddRun(row + 1, configuration, y, problem);
    }
  }
  return analysis;
}

// How often the 95% interval for the mean at step 1's levels, which
// doe-sim-analyze's prediction gives, covers the true mean there.
struct Coverage {
  int covered = 0;
  // The sessions whose interval lies wholly below the true mean, and
  // wholly above it.
  int low = 0;
  int high = 0;
  // The sessions without an interval.
  int none = 0;
  // The sum of the intervals' half-widths, for their average.
  double half_widths = 0;
};

// Adds to coverage how an interval, from low to high, fares against
// truth; none without an interval.
void Cover(const std::optional<double>& low, const std::optional<double>& high,
           double truth, Coverage& coverage) {
  if (!low || !high) {
    ++coverage.none;
    return;
  }
  coverage.half_widths += (*high - *low) / 2;
  if (*high < truth) {
    ++coverage.low;
  } else if (*low > truth) {
    ++coverage.high;
  } else {
    ++coverage.covered;
  }
}

// The coverage of the intervals of the mean, and of the S/N, at step 1's
// levels.
struct Coverages {
  Coverage mean;
  Coverage ratio;
};

// Adds to coverages what the prediction of tables at step 1's levels says
// of the true mean there, and of the average S/N there of an experiment
// of runs runs, the truth of rows (by position).
void Cover(const ResponseTables& tables, long runs, const std::vector<Row>& rows,
           Coverages& coverages) {
  const Configuration at = StepOneLevels(tables);
  const Prediction prediction = Predict(tables, at, tables.first);
  std::optional<double> low;
  std::optional<double> high;
  if (prediction.mean && prediction.mean_half_width) {
    low = *prediction.mean - *prediction.mean_half_width;
    high = *prediction.mean + *prediction.mean_half_width;
  }
  Cover(low, high, TrueMean(at), coverages.mean);
  const std::size_t k = static_cast<std::size_t>(
      std::find(kRatioRuns.begin(), kRatioRuns.end(), runs) - kRatioRuns.begin());
  Cover(prediction.ratio_low, prediction.ratio_high,
        rows[static_cast<std::size_t>(PositionOf(at))].expected_ratio[k], coverages.ratio);
}

// The unbalanced experiment: the levels of the row left out, and how its
// sessions' intervals fare.
struct Unbalanced {
  Configuration lost{};
  Coverages coverage;
};

// The verdicts of the sessions' confirmations.
struct Verdicts {
  int within = 0;
  int outside = 0;
  // Of those outside, the sessions whose confirmation's mean, and whose
  // S/N, is outside its interval (a confirmation may be outside on both).
  int mean_outside = 0;
  int ratio_outside = 0;
  // The sessions whose confirmation can be compared with nothing.
  int none = 0;
};

// How often the sessions of a plan give each reading.
struct Tally {
  // By factor: the sessions whose step 1 picks each level, in the order
  // of the factor table; whose analysis of variance of the S/N calls the
  // factor's effect real, or pools it; and of the means, calls its effect
  // real.
  std::array<std::array<int, 3>, 4> step_one{};
  std::array<int, 4> ratio_real{};
  std::array<int, 4> ratio_pooled{};
  std::array<int, 4> mean_real{};
  // The sessions that name each factor the adjustment factor, and
  // (last) none; and that give each factor each role, in Role's order.
  std::array<int, 5> adjustment{};
  std::array<std::array<int, 4>, 4> roles{};
  // The sessions without an S/N, which give no two-step reading.
  int no_reading = 0;
  // Judged by the truth: the intervals for the mean and the S/N at step
  // 1's levels, and a confirmation there.
  Coverages coverage;
  Verdicts verdicts;
};

// The confirmation of the session at second whose tables are tables: at
// step 1's levels, as many runs as each experiment has (replicates), the
// noise seeded with the low 32 bits of second + kConfirmationOffset, as
// doe-sim-batch makes the runs of a design of that one row, added to
// analysis as confirmation runs of experiment number. None, having said
// why, when the analysis refuses a run.
std::optional<Confirmation> ConfirmStepOne(const ResponseTables& tables,
                                           long replicates, std::uint64_t second,
                                           std::uint64_t number,
                                           Analysis& analysis) {
  const Configuration at = StepOneLevels(tables);
  SeedNoiseWith(static_cast<std::uint32_t>(second + kConfirmationOffset));
  std::string problem;
  for (long replicate = 1; replicate <= replicates; ++replicate) {
    if (!analysis.AddConfirmationRun(number, at, Written(ObserveRun(at)), problem)) {
      kTool.Say(problem);
      return std::nullopt;
    }
  }
  return Confirm(tables, analysis.Confirmations().front());
}

// Adds confirmation's verdict to verdicts. Any figure outside its
// interval makes the verdict "outside", as doe-sim-analyze gives one
// verdict.
void Judge(const Confirmation& confirmation, Verdicts& verdicts) {
  const std::optional<bool> within = confirmation.Within();
  if (!within) {
    ++verdicts.none;
  } else if (*within) {
    ++verdicts.within;
  } else {
    ++verdicts.outside;
    if (confirmation.mean_within == false) ++verdicts.mean_outside;
    if (confirmation.ratio_within == false) ++verdicts.ratio_outside;
  }
}

// Adds to tally what tables read.
void Add(const ResponseTables& tables, Tally& tally) {
  for (int f = 0; f < kFactorCount; ++f) {
    if (tables.mean_anova.Significant(f)) ++tally.mean_real[f];
  }
  // Without an S/N, doe-sim-analyze gives no two-step reading.
  if (tables.ratios == 0) {
    ++tally.no_reading;
    return;
  }
  const Configuration levels = StepOneLevels(tables);
  for (int f = 0; f < kFactorCount; ++f) {
    for (int l = 0; l < 3; ++l) {
      if (FactorLevels(f)[l] == levels[f]) ++tally.step_one[f][l];
    }
    if (tables.ratio_anova.Significant(f)) ++tally.ratio_real[f];
    if (tables.ratio_anova.pooled[f] != Pooled::kNo) ++tally.ratio_pooled[f];
  }
  const Reading reading = ReadFactors(tables);
  ++tally.adjustment[reading.adjustment < 0 ? kFactorCount : reading.adjustment];
  for (int f = 0; f < kFactorCount; ++f) {
    ++tally.roles[f][static_cast<int>(reading.factors[f].role)];
  }
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Levels(const Configuration& c) {
  return "A = " + Format("%g", c[0]) + ", B = " + Format("%g", c[1]) +
         ", C = " + Format("%g", c[2]) + ", D = " + Format("%g", c[3]);
}

// Writes a section listing the configurations that share the best figure,
// the largest of sign * score(row), as format prints score(row): sign -1
// for a score to be minimised.
template <typename Score>
void WriteBest(std::FILE* out, const std::vector<Row>& rows, const char* title,
               const char* format, double sign, Score score) {
  double best = score(rows[0]);
  for (const Row& row : rows) {
    if (sign * score(row) > sign * best) best = score(row);
  }
  const std::string shown = Format(format, best);
  std::fprintf(out, "\n%s: %s\n\n", title, shown.c_str());
  for (const Row& row : rows) {
    if (Format(format, score(row)) == shown) {
      std::fprintf(out, "- %s\n", Levels(row.configuration).c_str());
    }
  }
}

// n with its thousands separated by commas: "16,200,000".
std::string Thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "x", "x and y", "x, y and z".
std::string List(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// Writes how the true means are known.
void WriteTruth(std::FILE* out) {
  const double a = SettingNoise(0);
  const double c = SettingNoise(2);
  std::fprintf(out,
      "\n"
      "The true mean is known in closed form from the process's model\n"
      "(`src/run.cpp`; `tools/truth.cpp` computes it). In each run each\n"
      "factor's setting is its level plus normal noise of standard deviation\n"
      "%g for A, %g for B, %g for C and %g for D, and the performance is\n"
      "a'² + b' + √c' + d' at the settings (a setting of C below 0 counting\n"
      "as 0). So the mean is A² + %g² + B + E[√c'] + D: a normal setting's\n"
      "square is on average its level's square plus its variance, and B and\n"
      "D are on average their levels. E[√c'], over c' normal around C with\n"
      "standard deviation %g, has no elementary form: it is computed by\n"
      "Simpson's rule over C ± 10 standard deviations (in √c', where the\n"
      "integrand is smooth), to far better than the three decimals shown.\n"
      "It falls short of √C by about %g² / (8 C^1.5), %.3f at C = 16.\n"
      "The simulated means above agree with it to within their noise (their\n"
      "standard error is the SD over √%d, under 0.12), which\n"
      "`tests/truth_test.cpp` checks at a table of configurations.\n",
      a, SettingNoise(1), c, SettingNoise(3), a, c, c,
      std::sqrt(16.0) - ExpectedRoot(16, c), kRuns);
}

// Writes the response tables of the full factorial and the two-step
// reading their analyses of variance give.
void WriteResponseTables(std::FILE* out, const ResponseTables& tables) {
  std::fprintf(out,
      "\n"
      "## Response tables\n"
      "\n"
      "The full factorial above, each configuration one experiment: at each\n"
      "level of each factor, the average of the means and of the S/N of the\n"
      "27 configurations at that level, as `doe-sim-analyze` computes them.\n"
      "*Delta* is a factor's largest level average minus its smallest;\n"
      "*rank* 1 is the largest delta.\n"
      "\n"
      "| Factor | Level | Mean | S/N (dB) |\n"
      "|:--|--:|--:|--:|\n");
  for (const FactorResponse& factor : tables.factors) {
    for (const LevelResponse& level : factor.levels) {
      std::fprintf(out, "| %c | %g | %.2f | %.2f |\n", factor.name,
                   level.level, level.mean.value_or(0),
                   level.ratio.value_or(0));
    }
  }
  std::fprintf(out,
      "\n"
      "| Factor | Mean delta | Rank | S/N delta (dB) | Rank |\n"
      "|:--|--:|--:|--:|--:|\n");
  for (const FactorResponse& factor : tables.factors) {
    std::fprintf(out, "| %c | %.2f | %d | %.2f | %d |\n", factor.name,
                 factor.mean_delta.value_or(0), factor.mean_rank,
                 factor.ratio_delta.value_or(0), factor.ratio_rank);
  }

  std::fprintf(out,
      "\n"
      "## Two-step answer\n"
      "\n"
      "The two-step reading `doe-sim-analyze` gives, from the analyses of\n"
      "variance of these tables (an effect is real where p < %g, not\n"
      "pooled):\n"
      "\n",
      kSignificance);
  std::fprintf(out, "1. Levels of highest S/N: %s.\n   Each factor's S/N effect:\n",
               Levels(StepOneLevels(tables)).c_str());
  const Reading reading = ReadFactors(tables);
  int smallest = -1;  // the factor of smallest real S/N effect
  for (int f = 0; f < kFactorCount; ++f) {
    const FactorResponse& factor = tables.factors[f];
    const FactorReading& read = reading.factors[f];
    const bool real = read.ratio_real;
    std::fprintf(out, "   - %c (delta %.2f dB): %s\n", factor.name,
                 factor.ratio_delta.value_or(0),
                 read.ratio_small ? (real ? "real but small" : "small")
                                  : (real ? "real" : "not shown either way"));
    if (real && (smallest < 0 || factor.ratio_delta.value_or(0) <
                                     tables.factors[smallest].ratio_delta.value_or(0))) {
      smallest = f;
    }
  }
  if (reading.adjustment >= 0) {
    const FactorResponse& factor = tables.factors[reading.adjustment];
    std::fprintf(out,
        "2. Adjustment factor: %c, whose effect on the mean (delta %.2f) is\n"
        "   real while its effect on the S/N is small (at most %.2f dB).\n",
        factor.name, factor.mean_delta.value_or(0),
        reading.factors[reading.adjustment].ratio_bound.value_or(0));
    return;
  }
  std::vector<std::string> moving;
  for (int f = 0; f < kFactorCount; ++f) {
    if (tables.mean_anova.Significant(f)) moving.emplace_back(1, kFactorName[f]);
  }
  if (moving.empty()) {
    std::fprintf(out,
        "2. No adjustment factor: no factor moves the mean beyond the noise.\n");
    return;
  }
  std::fprintf(out,
      "2. No adjustment factor: the factors that move the mean beyond the\n"
      "   noise (%s) move the S/N beyond it too.\n",
      List(moving).c_str());
  if (smallest >= 0) {
    std::fprintf(out,
        "\n"
        "Over %s runs even %c's S/N effect, %.2f dB, stands out of the\n"
        "noise. A student's session is far smaller: what it can tell is below.\n",
        Thousands(tables.runs).c_str(), kFactorName[smallest],
        tables.factors[smallest].ratio_delta.value_or(0));
  }
}

// A reading a student can count on is one the sessions of a plan give in
// at least this many of kSessions: 95% of them.
const int kTrusted = kSessions - kSessions / 20;

// text wrapped at 72 columns, a line end after each line, the lines
// after the first indented by indent spaces.
std::string Wrapped(const std::string& text, std::size_t indent) {
  std::string wrapped;
  std::size_t line = 0;  // the length of the line so far
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (line > 0 && line + 1 + word.size() > 72) {
      wrapped += "\n" + std::string(indent, ' ');
      line = indent;
    } else if (line > 0) {
      wrapped += ' ';
      ++line;
    }
    wrapped += word;
    line += word.size();
    at = end + 1;
  }
  return wrapped + "\n";
}

// A kind of reading, and the readings of that kind a student can and
// cannot claim, each with the sessions that give it.
struct Readings {
  std::string kind;  // "step 1's levels"
  std::vector<std::string> can;
  std::vector<std::string> cannot;

  void Add(const std::string& reading, int sessions) {
    (sessions >= kTrusted ? can : cannot)
        .push_back(reading + " (" + std::to_string(sessions) + ")");
  }
};

// "step 1's levels: A = 40 (195); ...": the readings of each kind that
// are in the list chosen, or "nothing".
std::string ListOf(const std::vector<Readings>& kinds,
                   std::vector<std::string> Readings::*chosen) {
  std::string text;
  for (const Readings& readings : kinds) {
    const std::vector<std::string>& items = readings.*chosen;
    if (items.empty()) continue;
    if (!text.empty()) text += "; ";
    text += readings.kind + ": " + List(items);
  }
  return text.empty() ? "nothing" : text;
}

// Writes what the sessions of plan, counted in tally, let a student claim,
// beside tables, the long-run reading.
void WriteClaims(std::FILE* out, const Plan& plan, const Tally& tally,
                 const ResponseTables& tables) {
  std::fprintf(out, "\n*%s.*\n\n", plan.name);
  if (tally.no_reading > 0) {
    std::string text =
        Thousands(static_cast<std::uint64_t>(tally.no_reading)) +
        " sessions have no S/N, and so no two-step reading.";
    if (tally.no_reading == kSessions) {
      text = std::string("No session has an S/N: ") +
             (plan.replicates == 1 ? "one run at a configuration shows"
                                   : "runs at a configuration show") +
             " no spread, so there is no two-step "
             "reading, and a student can tell nothing of robustness.";
    }
    std::fprintf(out, "%s\n", Wrapped(text, 0).c_str());
  }
  std::vector<Readings> kinds;
  if (tally.no_reading < kSessions) {
    Readings levels{"step 1's levels", {}, {}};
    Readings ratios{"S/N effects real", {}, {}};
    for (int f = 0; f < kFactorCount; ++f) {
      const std::array<int, 3>& picks = tally.step_one[f];
      const int l = static_cast<int>(
          std::max_element(picks.begin(), picks.end()) - picks.begin());
      levels.Add(std::string(1, kFactorName[f]) + " = " +
                     Format("%g", FactorLevels(f)[l]),
                 picks[l]);
      ratios.Add(std::string(1, kFactorName[f]), tally.ratio_real[f]);
    }
    const std::array<int, 5>& named = tally.adjustment;
    const int a = static_cast<int>(
        std::max_element(named.begin(), named.end()) - named.begin());
    Readings adjustment{"step 2", {}, {}};
    adjustment.Add(a < kFactorCount
                       ? std::string(1, kFactorName[a]) + " the adjustment factor"
                       : std::string("no adjustment factor"),
                   named[a]);
    kinds = {levels, ratios, adjustment};
  }
  Readings means{"effects on the mean real", {}, {}};
  for (int f = 0; f < kFactorCount; ++f) {
    means.Add(std::string(1, kFactorName[f]), tally.mean_real[f]);
  }
  kinds.push_back(means);
  std::fprintf(out, "- %s",
               Wrapped("Can claim: " + ListOf(kinds, &Readings::can) + ".", 2).c_str());
  std::fprintf(out, "- %s",
               Wrapped("Cannot claim: " + ListOf(kinds, &Readings::cannot) + ".", 2).c_str());
  // The factor that sets the spread, named to adjust the mean.
  for (int f = 0; f < kFactorCount; ++f) {
    if (tables.factors[f].ratio_rank != 1 || tally.adjustment[f] == 0) continue;
    const std::string name(1, kFactorName[f]);
    std::fprintf(out, "\n%s",
        Wrapped(name + ", whose S/N effect is the largest in the long run (" +
                    Format("%.2f dB", tables.factors[f].ratio_delta.value_or(0)) +
                    "), is named the adjustment factor in " +
                    std::to_string(tally.adjustment[f]) + " of " +
                    std::to_string(kSessions) +
                    " sessions: those whose S/N effect is within the margin "
                    "of the noise of its few runs.",
                0).c_str());
  }
}

// "342 of 400 (85.5%)": count of kSessions, and its share.
std::string Share(int count) {
  return std::to_string(count) + " of " + std::to_string(kSessions) + " (" +
         Format("%.1f%%", 100.0 * count / kSessions) + ")";
}

// Writes the rows of the table of how the intervals of coverages fared,
// a column each.
void WriteCoverage(std::FILE* out, const std::vector<Coverage>& coverages,
                   const std::string& truth) {
  const std::string covers = "covers the " + truth;
  const struct {
    const char* what;
    int Coverage::*count;
  } rows[] = {{covers.c_str(), &Coverage::covered},
              {"lies below it", &Coverage::low},
              {"lies above it", &Coverage::high},
              {"no interval", &Coverage::none}};
  for (const auto& row : rows) {
    std::fprintf(out, "| %s |", row.what);
    for (const Coverage& coverage : coverages) {
      std::fprintf(out, " %s |", Share(coverage.*row.count).c_str());
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "| average half-width |");
  for (const Coverage& coverage : coverages) {
    const int intervals = kSessions - coverage.none;
    std::fprintf(out, " %s |",
                 intervals > 0 ? Format("%.2f", coverage.half_widths / intervals).c_str()
                               : "-");
  }
  std::fprintf(out, "\n");
}

// Writes the table of how the intervals for the mean of each plan's
// sessions, and of unbalanced's, fare, beside the columns of header, as
// rule rules them.
void WriteIntervals(std::FILE* out, const std::array<Tally, kPlanCount>& tallies,
                    const Unbalanced& unbalanced, const std::string& header,
                    const std::string& rule) {
  const Plan& plan = kPlans[kUnbalancedPlan];
  const std::string left_out = std::string(plan.name) + ", row " +
                               std::to_string(kLeftOutRow) + " left out";
  std::fprintf(out,
      "\n"
      "### The interval for the mean at step 1's levels\n"
      "\n"
      "Judged by the truth the simulator knows. Each session's prediction at\n"
      "its step 1's levels, as `doe-sim-analyze` gives it, comes with a 95%%\n"
      "interval for the mean there; these are the sessions whose interval\n"
      "covers the process's true mean at those levels, the *true mean* of\n"
      "the first table, and those whose interval lies wholly below or above\n"
      "it. A 95%% interval should cover it in about 95%% of sessions. The true\n"
      "mean is a sum of a term for each factor, so the additive model of the\n"
      "prediction holds for it exactly: an interval that misses it more often\n"
      "than that is too narrow for the noise, or centred off the truth. The\n"
      "process's spread grows with A (the SD of the first table), and the\n"
      "interval measures each configuration's, as doe-sim-analyze(1) says.\n"
      "\n"
      "%s\n"
      "| Interval %s %s |\n|:--%s--:|\n",
      Wrapped("The last column is the unbalanced data of *" + left_out +
                  "*: the sessions of the " + plan.name + " with the " +
                  std::to_string(plan.replicates) + " runs of row " +
                  std::to_string(kLeftOutRow) + " of `examples/" + plan.file +
                  "` left out, as if lost, the other rows' runs those of the "
                  "whole session, measured the same way. Row " +
                  std::to_string(kLeftOutRow) + " is " + Levels(unbalanced.lost) +
                  ".",
              0).c_str(),
      header.c_str(), left_out.c_str(), rule.c_str());
  std::vector<Coverage> coverages(tallies.size());
  std::transform(tallies.begin(), tallies.end(), coverages.begin(),
                 [](const Tally& tally) { return tally.coverage.mean; });
  coverages.push_back(unbalanced.coverage.mean);
  WriteCoverage(out, coverages, "true mean");

  std::fprintf(out,
      "\n"
      "### The interval for the S/N at step 1's levels\n"
      "\n"
      "The same sessions' 95%% interval for the S/N at their step 1's\n"
      "levels, judged by the average S/N there of an experiment of as many\n"
      "runs as each of the session's has (an S/N of few runs lies high by\n"
      "chance, so that is what the prediction is of): the average, over the\n"
      "first table's runs taken 3 or 10 at a time, of their S/N. Step 1 picks\n"
      "each factor's level of highest S/N from the same noisy averages the\n"
      "prediction adds, so the prediction there lies high by chance; the\n"
      "interval reaches down as far as chance may have lifted it\n"
      "(doe-sim-analyze(1)), and a 95%% interval should cover the truth in at\n"
      "least 95%% of sessions.\n"
      "\n"
      "| Interval %s %s |\n|:--%s--:|\n",
      header.c_str(), left_out.c_str(), rule.c_str());
  std::transform(tallies.begin(), tallies.end(), coverages.begin(),
                 [](const Tally& tally) { return tally.coverage.ratio; });
  coverages.back() = unbalanced.coverage.ratio;
  WriteCoverage(out, coverages, "average S/N");
}

// Writes the table of the verdicts of each plan's confirmations, beside
// the columns of header, as rule rules them.
void WriteConfirmations(std::FILE* out, const std::array<Tally, kPlanCount>& tallies,
                        const std::string& header, const std::string& rule) {
  std::fprintf(out,
      "\n"
      "### Confirmations at step 1's levels\n"
      "\n"
      "Each session's confirmation, made at its step 1's levels: as many\n"
      "runs as each of its experiments has, those `doe-sim-batch` makes of\n"
      "a design of that one row at the session's second plus %s\n"
      "(`--second=S+%s`), taken as confirmation runs and judged as\n"
      "`doe-sim-analyze` judges a confirmation: its mean, and its S/N, each\n"
      "against the prediction's 97.5%% interval for a confirmation of as many\n"
      "runs, so that the one verdict on both is a test at 5%%: at most 5%% of\n"
      "genuine confirmations should be called outside. Its runs come from\n"
      "the process the session's came from, whose\n"
      "true mean is additive, so the confirmation is genuine and an outside\n"
      "verdict a false alarm. One verdict is given, *outside* where any\n"
      "figure is outside its interval (\"look for interactions or more noise\n"
      "than measured\"), and a session whose confirmation can be compared\n"
      "with nothing has no verdict. (`doe-sim-analyze --design` takes runs\n"
      "as a confirmation only at levels that are none of the design's rows;\n"
      "the key, as `doe-sim-analyze --confirm` and the web page's Confirm\n"
      "do, takes them as one at any levels.)\n"
      "\n"
      "| Verdict %s\n|:--%s\n",
      Thousands(kConfirmationOffset).c_str(),
      std::to_string(kConfirmationOffset).c_str(), header.c_str(), rule.c_str());
  const struct {
    const char* what;
    int Verdicts::*count;
  } verdicts[] = {{"within", &Verdicts::within},
                  {"outside", &Verdicts::outside},
                  {"outside: the mean", &Verdicts::mean_outside},
                  {"outside: the S/N", &Verdicts::ratio_outside},
                  {"no verdict", &Verdicts::none}};
  for (const auto& verdict : verdicts) {
    std::fprintf(out, "| %s |", verdict.what);
    for (const Tally& tally : tallies) {
      std::fprintf(out, " %s |", Share(tally.verdicts.*verdict.count).c_str());
    }
    std::fprintf(out, "\n");
  }
}

// Writes the table of the sessions that give each factor each role,
// with its header's columns and rule for the plans.
void WriteRoles(std::FILE* out, const std::array<Tally, kPlanCount>& tallies,
                const std::string& header, const std::string& rule) {
  std::fprintf(out,
      "\n"
      "### Each factor's role\n"
      "\n"
      "The sessions that give each factor each role: robustness (its effect\n"
      "on the S/N real, not small), adjustment (small on the S/N, real on the\n"
      "mean), negligible (small on both) or undecided (not shown either\n"
      "way), small meaning a 95%% bound within %g dB.\n"
      "\n"
      "| Factor, role %s\n|:--%s\n",
      kNegligible, header.c_str(), rule.c_str());
  for (int f = 0; f < kFactorCount; ++f) {
    for (int role = 0; role < 4; ++role) {
      std::fprintf(out, "| %c, %s |", kFactorName[f], RoleName(static_cast<Role>(role)));
      for (const Tally& tally : tallies) {
        std::fprintf(out, " %s |", Share(tally.roles[f][role]).c_str());
      }
      std::fprintf(out, "\n");
    }
  }
}

// Writes what the sessions of each plan read, beside tables, the
// long-run reading, and how their intervals (and unbalanced's) and
// confirmations fare.
void WriteRobustness(std::FILE* out, const std::array<Tally, kPlanCount>& tallies,
                     const Unbalanced& unbalanced, const ResponseTables& tables) {
  std::fprintf(out,
      "\n"
      "## What a student's session can tell\n"
      "\n"
      "%s\n",
      Wrapped("The readings of " + std::to_string(kSessions) +
                  " sessions of each experiment below, at the clock seconds " +
                  std::to_string(kFirstSecond) + " to " +
                  std::to_string(kFirstSecond + kSessions - 1) +
                  ": each session's runs are those `doe-sim-batch --second=S DESIGN "
                  "REPLICATES` makes at second S, read as `doe-sim-analyze` reads "
                  "them, with the S/N it analyses unless told otherwise, " +
                  SignalToNoiseName(kDefaultSignalToNoise) +
                  ". One session's tables, as the key reads them, are printed by "
                  "`answer_key --second=S DESIGN REPLICATES`. Each figure is a count "
                  "of the " + std::to_string(kSessions) + " sessions, with its share.",
              0).c_str());
  for (const Plan& plan : kPlans) {
    std::fprintf(out, "- *%s*: `examples/%s`, %s of each row\n", plan.name,
                 plan.file,
                 Counted(static_cast<std::uint64_t>(plan.replicates), "run",
                         "runs").c_str());
  }

  std::string header = "|";
  std::string rule = "|";
  for (const Plan& plan : kPlans) {
    header += std::string(" ") + plan.name + " |";
    rule += "--:|";
  }

  std::fprintf(out,
      "\n"
      "### Step 1: the level of highest S/N\n"
      "\n"
      "The sessions whose step 1 picks each level of each factor (a session\n"
      "without an S/N gives no two-step reading).\n"
      "\n"
      "| Factor | Level %s\n|:--|--:%s\n",
      header.c_str(), rule.c_str());
  for (int f = 0; f < kFactorCount; ++f) {
    for (int l = 0; l < 3; ++l) {
      std::fprintf(out, "| %c | %g |", kFactorName[f], FactorLevels(f)[l]);
      for (const Tally& tally : tallies) {
        std::fprintf(out, " %s |", Share(tally.step_one[f][l]).c_str());
      }
      std::fprintf(out, "\n");
    }
  }
  std::fprintf(out, "| no S/N | |");
  for (const Tally& tally : tallies) std::fprintf(out, " %s |", Share(tally.no_reading).c_str());
  std::fprintf(out, "\n");

  std::string pairs = "|";
  std::string pair_rule = "|";
  for (const Plan& plan : kPlans) {
    pairs += std::string(" ") + plan.name + ": real | pooled |";
    pair_rule += "--:|--:|";
  }
  std::fprintf(out,
      "\n"
      "### Which S/N effects are real\n"
      "\n"
      "The sessions whose analysis of variance of the S/N calls each\n"
      "factor's effect real (p < %g), and those that pool it into the\n"
      "error (its effect then within the noise).\n"
      "\n"
      "| Factor %s\n|:--%s\n",
      kSignificance, pairs.c_str(), pair_rule.c_str());
  for (int f = 0; f < kFactorCount; ++f) {
    std::fprintf(out, "| %c |", kFactorName[f]);
    for (const Tally& tally : tallies) {
      std::fprintf(out, " %s | %s |", Share(tally.ratio_real[f]).c_str(),
                   Share(tally.ratio_pooled[f]).c_str());
    }
    std::fprintf(out, "\n");
  }

  std::fprintf(out,
      "\n"
      "### Step 2: the adjustment factor\n"
      "\n"
      "The sessions that name each factor the adjustment factor: its effect\n"
      "on the mean real, its effect on the S/N shown small, its 95%% bound\n"
      "within %g dB (the one of smallest p on the mean); and those that\n"
      "name none.\n"
      "\n"
      "| Adjustment factor %s\n|:--%s\n",
      kNegligible, header.c_str(), rule.c_str());
  for (int f = 0; f <= kFactorCount; ++f) {
    std::fprintf(out, "| %s |", f < kFactorCount ? std::string(1, kFactorName[f]).c_str() : "none");
    for (const Tally& tally : tallies) std::fprintf(out, " %s |", Share(tally.adjustment[f]).c_str());
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "| no S/N |");
  for (const Tally& tally : tallies) std::fprintf(out, " %s |", Share(tally.no_reading).c_str());
  std::fprintf(out, "\n");


  std::fprintf(out,
      "\n"
      "### Which effects on the mean are real\n"
      "\n"
      "The sessions whose analysis of variance of the means calls each\n"
      "factor's effect real.\n"
      "\n"
      "| Factor %s\n|:--%s\n",
      header.c_str(), rule.c_str());
  for (int f = 0; f < kFactorCount; ++f) {
    std::fprintf(out, "| %c |", kFactorName[f]);
    for (const Tally& tally : tallies) std::fprintf(out, " %s |", Share(tally.mean_real[f]).c_str());
    std::fprintf(out, "\n");
  }

  WriteIntervals(out, tallies, unbalanced, header, rule);
  WriteConfirmations(out, tallies, header, rule);
  WriteRoles(out, tallies, header, rule);

  std::fprintf(out,
      "\n"
      "### What a student can claim\n"
      "\n"
      "A reading a student can claim from one session is one given in at\n"
      "least %d of the %d sessions; any other may be the luck of the draw.\n",
      kTrusted, kSessions);
  for (int p = 0; p < kPlanCount; ++p) {
    WriteClaims(out, kPlans[p], tallies[p], tables);
  }
}

// Writes, on standard output, the tables, the prediction and the
// confirmation of the session at second of the design at path with
// replicates runs a row.
int WriteSession(std::uint64_t second, const std::vector<std::string>& operands) {
  if (operands.size() != 2) {
    return kTool.BadUsage(operands.size() < 2 ? "give a design and replicates"
                                              : "too many arguments");
  }
  long replicates = 1;
  if (!ParseReplicates(operands[1], replicates)) {
    kTool.Say(NotReplicates("REPLICATES", operands[1]));
    return kExitTrouble;
  }
  Design design;
  if (!kTool.LoadDesign(operands[0], Coding::kLevels, nullptr, design)) {
    return kExitTrouble;
  }
  Analysis analysis = SessionRuns(design, replicates, second);
  const ResponseTables tables = analysis.Tables(kDefaultSignalToNoise);
  Write(stdout, DescribeTables(tables));
  Write(stdout, "\n" + DescribePrediction(
                           tables, Predict(tables, StepOneLevels(tables), tables.first),
                           false, false));
  const std::optional<Confirmation> confirmation =
      ConfirmStepOne(tables, replicates, second, design.rows.size() + 1, analysis);
  if (!confirmation) return kExitTrouble;
  Write(stdout, "\n" + DescribeConfirmation(tables, *confirmation));
  return kTool.Flush("tables") ? kExitSuccess : kExitTrouble;
}

// Counts in tallies what each plan's sessions read and how their
// intervals and confirmations fare, and in unbalanced how the intervals
// of the unbalanced experiment fare. Returns false, having said why, when
// a plan's design cannot be read or a run is refused.
bool RunPlans(const std::vector<Row>& rows, std::array<Tally, kPlanCount>& tallies,
              Unbalanced& unbalanced) {
  for (int p = 0; p < kPlanCount; ++p) {
    const Plan& plan = kPlans[p];
    Design design;
    if (!kTool.LoadDesign(std::string(DOE_SIM_EXAMPLES) + "/" + plan.file,
                          Coding::kLevels, nullptr, design)) {
      return false;
    }
    if (p == kUnbalancedPlan) {
      if (design.rows.size() < kLeftOutRow) {
        kTool.Say(std::string(plan.file) + " has no row " + std::to_string(kLeftOutRow));
        return false;
      }
      unbalanced.lost = design.rows[kLeftOutRow - 1];
    }
    for (int s = 0; s < kSessions; ++s) {
      const std::uint64_t second = kFirstSecond + static_cast<std::uint64_t>(s);
      Analysis analysis = SessionRuns(design, plan.replicates, second);
      const ResponseTables tables = analysis.Tables(kDefaultSignalToNoise);
      Add(tables, tallies[p]);
      Cover(tables, plan.replicates, rows, tallies[p].coverage);
      const std::optional<Confirmation> confirmation = ConfirmStepOne(
          tables, plan.replicates, second, design.rows.size() + 1, analysis);
      if (!confirmation) return false;
      Judge(*confirmation, tallies[p].verdicts);
      if (p == kUnbalancedPlan) {
        Cover(SessionRuns(design, plan.replicates, second, kLeftOutRow)
                  .Tables(kDefaultSignalToNoise),
              plan.replicates, rows, unbalanced.coverage);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool seeded = false;
  std::uint64_t second = 0;
  std::vector<std::string> operands;
  const int status = ReadCommandLine(
      argc, argv, NegativeNumbers::kOperands,
      [&seeded, &second](int count, char** values, int& i) {
        std::string value;
        if (!TakeValue("second", count, values, i, value)) {
          return kTool.BadUsage("unknown option " + QuotedArgument(values[i]));
        }
        seeded = true;
        return kTool.ReadSecond(value, second);
      },
      [&operands](const std::string& operand) {
        operands.push_back(operand);
        return kGoOn;
      });
  if (status != kGoOn) return status;
  if (seeded) return WriteSession(second, operands);
  if (operands.size() > 1) return kTool.BadUsage("too many arguments");
  std::FILE* out = operands.empty() ? stdout : std::fopen(operands[0].c_str(), "w");
  if (out == nullptr) {
    kTool.Say(Where(operands[0], 0) + "cannot open it: " +
              std::strerror(errno));
    return kExitTrouble;
  }
  // The full factorial: each configuration an experiment of kRuns runs,
  // in the order of the key, which is that of their positions.
  Analysis analysis;
  std::vector<Row> rows;
  for (const double a : A) {
    for (const double b : B) {
      for (const double c : C) {
        for (const double d : D) {
          // cppcheck-suppress useStlAlgorithm
          rows.push_back(Simulate({a, b, c, d}, rows.size() + 1, analysis));
        }
      }
    }
  }
  std::array<Tally, kPlanCount> tallies;
  Unbalanced unbalanced;
  if (!RunPlans(rows, tallies, unbalanced)) return kExitTrouble;

  std::fprintf(out,
      "# Answer key\n"
      "\n"
      "What each of the 81 configurations does, from %d simulated runs of\n"
      "each (seed %u; every configuration sees the same noise). Generated by\n"
      "`tools/answer_key.cpp`; regenerate with\n"
      "`cmake --build --preset default --target answer-key`.\n"
      "\n"
      "- *Noise-free*: the response with every factor exactly at its level,\n"
      "  A² + B + √C + D.\n"
      "- *True mean*: the process's mean over the noise, known from its model\n"
      "  rather than measured (below).\n"
      "- *Mean* and *SD*: mean and standard deviation of the observed\n"
      "  performance.\n"
      "- *S/N*: the signal-to-noise ratio `doe-sim-analyze` analyses unless\n"
      "  told otherwise, of the variance only, -10·log10(variance), in dB.\n"
      "\n"
      "| A | B | C | D | Noise-free | True mean | Mean | SD | S/N (dB) |\n"
      "|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n",
      kRuns, kSeed);
  for (const Row& row : rows) {
    const Configuration& c = row.configuration;
    std::fprintf(out, "| %g | %g | %g | %g | %.3f | %.3f | %.2f | %.2f | %.2f |\n",
                 c[0], c[1], c[2], c[3], row.noise_free, row.true_mean, row.mean,
                 row.sd, row.signal_to_noise);
  }
  WriteTruth(out);
  std::fprintf(out,
      "\n"
      "## Best configurations\n"
      "\n"
      "Every configuration whose figure, as printed above, equals the best.\n");
  WriteBest(out, rows, "Largest mean", "%.2f", 1, [](const Row& r) { return r.mean; });
  WriteBest(out, rows, "Smallest standard deviation", "%.2f", -1,
            [](const Row& r) { return r.sd; });
  WriteBest(out, rows, "Largest signal-to-noise ratio", "%.2f dB", 1,
            [](const Row& r) { return r.signal_to_noise; });

  const ResponseTables tables = analysis.Tables(kDefaultSignalToNoise);
  WriteResponseTables(out, tables);
  WriteRobustness(out, tallies, unbalanced, tables);

  if (std::fflush(out) != 0 || std::ferror(out) != 0 ||
      (out != stdout && std::fclose(out) != 0)) {
    return kTool.CannotWrite("answer key", errno != 0 ? errno : EIO);
  }
  return kExitSuccess;
}
