// answer_key [OUTPUT]: writes the instructor's answer key, a Markdown table
// of what every configuration does over many simulated runs, with the
// two-step reading of those runs, and how often the experiments students
// run give each reading over 200 sessions, to OUTPUT or to standard
// output. The figures are the same on every run of the tool.
//
// answer_key --second=SECOND DESIGN REPLICATES: writes the response
// tables, analyses of variance and two-step reading of one session as the
// key simulates it, as doe-sim-analyze writes them of the results of
// doe-sim-batch --second=SECOND DESIGN REPLICATES: the key's sessions can
// be checked against the programs'.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "programs/cli.h"
#include "run.h"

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
const Plan kPlans[] = {{"L9 x 3", "l9.csv", 3},
                       {"L9 x 10", "l9.csv", 10},
                       {"Full factorial x 3", "full-factorial.csv", 3}};
constexpr int kPlanCount = sizeof kPlans / sizeof kPlans[0];

// The sessions each plan is run in: kSessions consecutive clock seconds
// from kFirstSecond.
const std::uint64_t kFirstSecond = 1797100000;
const int kSessions = 200;

struct Row {
  Configuration configuration;
  double noise_free;
  double mean;
  double sd;
  double signal_to_noise;  // nominal-the-best, in dB
};

// Simulates configuration as experiment number of analysis, and returns
// its row.
Row Simulate(const Configuration& configuration, std::uint64_t number,
             Analysis& analysis) {
  // Every configuration sees the same noise stream, so differences between
  // rows come from the factors, not from the luck of the draw.
  SeedNoiseWith(kSeed);
  std::string problem;
  for (int n = 1; n <= kRuns; ++n) {
    analysis.AddRun(number, configuration, ObserveRun(configuration), problem);
  }
  const RunStatistics& runs = analysis.Experiments().back().runs;
  const double a = configuration[0];
  const double noise_free =
      ((a * a + configuration[1]) + std::sqrt(configuration[2])) + configuration[3];
  return {configuration, noise_free, runs.Mean(),
          runs.StandardDeviation().value_or(0),
          runs.Ratio(SignalToNoise::kNominal).value_or(0)};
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

// The response tables, for the nominal-the-best S/N, of the session
// doe-sim-batch --second=second makes of design with replicates runs of
// each row: the noise seeded once with the second's low 32 bits, each
// row's runs in turn, in the order of the design, the row's number the
// experiment's.
ResponseTables Session(const Design& design, long replicates,
                       std::uint64_t second) {
  SeedNoiseWith(static_cast<std::uint32_t>(second));
  Analysis analysis;
  std::string problem;
  for (std::size_t row = 0; row < design.rows.size(); ++row) {
    const Configuration& configuration = design.rows[row];
    for (long replicate = 1; replicate <= replicates; ++replicate) {
      analysis.AddRun(row + 1, configuration,
                      Written(ObserveRun(configuration)), problem);
    }
  }
  return analysis.Tables(SignalToNoise::kNominal);
}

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
  // (last) none.
  std::array<int, 5> adjustment{};
  // The sessions without an S/N, which give no two-step reading.
  int no_reading = 0;
};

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
  const int adjustment = tables.significant_adjustment;
  ++tally.adjustment[adjustment < 0 ? kFactorCount : adjustment];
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
// the largest of score(row), as format prints it. Scores to be minimised
// come negated; they are printed as their magnitude.
template <typename Score>
void WriteBest(std::FILE* out, const std::vector<Row>& rows, const char* title,
               const char* format, Score score) {
  double best = score(rows[0]);
  for (const Row& row : rows) best = std::fmax(best, score(row));
  const std::string shown = Format(format, std::fabs(best));
  std::fprintf(out, "\n%s: %s\n\n", title, shown.c_str());
  for (const Row& row : rows) {
    if (Format(format, std::fabs(score(row))) == shown) {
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
  int smallest = -1;  // the factor of smallest real S/N effect
  for (int f = 0; f < kFactorCount; ++f) {
    const FactorResponse& factor = tables.factors[f];
    const bool real = tables.ratio_anova.Significant(f);
    std::fprintf(out, "   - %c (delta %.2f dB): %s\n", factor.name,
                 factor.ratio_delta.value_or(0),
                 real ? "real" : "within the noise");
    if (real && (smallest < 0 || factor.ratio_delta.value_or(0) <
                                     tables.factors[smallest].ratio_delta.value_or(0))) {
      smallest = f;
    }
  }
  if (tables.significant_adjustment >= 0) {
    const FactorResponse& factor = tables.factors[tables.significant_adjustment];
    std::fprintf(out,
        "2. Adjustment factor: %c, whose effect on the mean (delta %.2f) is\n"
        "   real while its effect on the S/N is within the noise.\n",
        factor.name, factor.mean_delta.value_or(0));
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
// at least this many of kSessions.
const int kTrusted = 190;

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
                    " sessions: those whose analysis of variance cannot tell its "
                    "S/N effect from the noise.",
                0).c_str());
  }
}

// Writes what the sessions of each plan read, beside tables, the
// long-run reading.
void WriteRobustness(std::FILE* out, const std::array<Tally, kPlanCount>& tallies,
                     const ResponseTables& tables) {
  std::fprintf(out,
      "\n"
      "## What a student's session can tell\n"
      "\n"
      "The readings of %d sessions of each experiment below, at the clock\n"
      "seconds %s to %s: each session's runs are those\n"
      "`doe-sim-batch --second=S DESIGN REPLICATES` makes at second S, read\n"
      "as `doe-sim-analyze` reads them (nominal-the-best S/N). One session's\n"
      "tables, as the key reads them, are printed by\n"
      "`answer_key --second=S DESIGN REPLICATES`.\n"
      "\n",
      kSessions, std::to_string(kFirstSecond).c_str(),
      std::to_string(kFirstSecond + kSessions - 1).c_str());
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
      "The sessions whose step 1 picks each level of each factor (of %d;\n"
      "a session without an S/N gives no two-step reading).\n"
      "\n"
      "| Factor | Level %s\n|:--|--:%s\n",
      kSessions, header.c_str(), rule.c_str());
  for (int f = 0; f < kFactorCount; ++f) {
    for (int l = 0; l < 3; ++l) {
      std::fprintf(out, "| %c | %g |", kFactorName[f], FactorLevels(f)[l]);
      for (const Tally& tally : tallies) std::fprintf(out, " %d |", tally.step_one[f][l]);
      std::fprintf(out, "\n");
    }
  }
  std::fprintf(out, "| no S/N | |");
  for (const Tally& tally : tallies) std::fprintf(out, " %d |", tally.no_reading);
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
      std::fprintf(out, " %d | %d |", tally.ratio_real[f], tally.ratio_pooled[f]);
    }
    std::fprintf(out, "\n");
  }

  std::fprintf(out,
      "\n"
      "### Step 2: the adjustment factor\n"
      "\n"
      "The sessions that name each factor the adjustment factor: its effect\n"
      "on the mean real, its effect on the S/N not (the one of smallest p\n"
      "on the mean).\n"
      "\n"
      "| Adjustment factor %s\n|:--%s\n",
      header.c_str(), rule.c_str());
  for (int f = 0; f <= kFactorCount; ++f) {
    std::fprintf(out, "| %s |", f < kFactorCount ? std::string(1, kFactorName[f]).c_str() : "none");
    for (const Tally& tally : tallies) std::fprintf(out, " %d |", tally.adjustment[f]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "| no S/N |");
  for (const Tally& tally : tallies) std::fprintf(out, " %d |", tally.no_reading);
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
    for (const Tally& tally : tallies) std::fprintf(out, " %d |", tally.mean_real[f]);
    std::fprintf(out, "\n");
  }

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

// Writes, on standard output, the tables of the session at second of the
// design at path with replicates runs a row.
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
  Write(stdout, DescribeTables(Session(design, replicates, second)));
  return kTool.Flush("tables") ? kExitSuccess : kExitTrouble;
}

// Counts in tallies what each plan's sessions read. Returns false, having
// said why, when a plan's design cannot be read.
bool RunPlans(std::array<Tally, kPlanCount>& tallies) {
  for (int p = 0; p < kPlanCount; ++p) {
    Design design;
    if (!kTool.LoadDesign(std::string(DOE_SIM_EXAMPLES) + "/" + kPlans[p].file,
                          Coding::kLevels, nullptr, design)) {
      return false;
    }
    for (int s = 0; s < kSessions; ++s) {
      Add(Session(design, kPlans[p].replicates, kFirstSecond + s), tallies[p]);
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
  std::array<Tally, kPlanCount> tallies;
  if (!RunPlans(tallies)) return kExitTrouble;

  // The full factorial: each configuration an experiment of kRuns runs.
  Analysis analysis;
  std::vector<Row> rows;
  for (const double a : A) {
    for (const double b : B) {
      for (const double c : C) {
        for (const double d : D) {
          // Each row simulated in turn, in the order of the key.
          // cppcheck-suppress useStlAlgorithm
          rows.push_back(Simulate({a, b, c, d}, rows.size() + 1, analysis));
        }
      }
    }
  }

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
      "- *Mean* and *SD*: mean and standard deviation of the observed\n"
      "  performance.\n"
      "- *S/N*: nominal-the-best signal-to-noise ratio,\n"
      "  10·log10(mean² / variance), in dB.\n"
      "\n"
      "| A | B | C | D | Noise-free | Mean | SD | S/N (dB) |\n"
      "|--:|--:|--:|--:|--:|--:|--:|--:|\n",
      kRuns, kSeed);
  for (const Row& row : rows) {
    const Configuration& c = row.configuration;
    std::fprintf(out, "| %g | %g | %g | %g | %.3f | %.2f | %.2f | %.2f |\n",
                 c[0], c[1], c[2], c[3], row.noise_free, row.mean, row.sd,
                 row.signal_to_noise);
  }
  std::fprintf(out,
      "\n"
      "## Best configurations\n"
      "\n"
      "Every configuration whose figure, as printed above, equals the best.\n");
  WriteBest(out, rows, "Largest mean", "%.2f", [](const Row& r) { return r.mean; });
  WriteBest(out, rows, "Smallest standard deviation", "%.2f",
            [](const Row& r) { return -r.sd; });
  WriteBest(out, rows, "Largest signal-to-noise ratio", "%.2f dB",
            [](const Row& r) { return r.signal_to_noise; });

  const ResponseTables tables = analysis.Tables(SignalToNoise::kNominal);
  WriteResponseTables(out, tables);
  WriteRobustness(out, tallies, tables);

  if (std::fflush(out) != 0 || std::ferror(out) != 0 ||
      (out != stdout && std::fclose(out) != 0)) {
    return kTool.CannotWrite("answer key", errno != 0 ? errno : EIO);
  }
  return kExitSuccess;
}
