// answer_key [OUTPUT]: writes the instructor's answer key, a Markdown table
// of what every configuration does over many simulated runs, to OUTPUT or
// to standard output. The figures are the same on every run of the tool.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "cli.h"
#include "factors.h"
#include "run.h"

namespace {

constexpr Tool kTool("answer_key", "usage: answer_key [OUTPUT]\n");

const int kRuns = 200000;
const std::uint32_t kSeed = 20261215;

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

// Writes the response tables of the full factorial and the two-step
// answer they give.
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

  std::string best;
  for (const FactorResponse& factor : tables.factors) {
    if (!best.empty()) best += ", ";
    best += std::string(1, factor.name) + " = " +
            Format("%g", factor.levels[factor.best_level].level);
  }
  std::fprintf(out,
      "\n"
      "## Two-step answer\n"
      "\n"
      "1. Levels of highest S/N: %s.\n",
      best.c_str());
  if (tables.adjustment < 0) {
    std::fprintf(out,
        "2. No adjustment factor: every factor that moves the mean has an "
        "S/N\n   delta above half the largest.\n");
    return;
  }
  const FactorResponse& adjustment = tables.factors[tables.adjustment];
  const FactorResponse& largest = tables.factors[tables.largest_ratio];
  std::fprintf(out,
      "2. Adjustment factor: %c. Of the factors whose S/N delta is at most\n"
      "   half of %c's (%.2f dB), it moves the mean most (delta %.2f): keep\n"
      "   the other factors at the levels of step 1, and set %c to bring the\n"
      "   mean onto its target.\n",
      adjustment.name, largest.name, *largest.ratio_delta,
      *adjustment.mean_delta, adjustment.name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) return kTool.BadUsage("too many arguments");
  std::FILE* out = argc == 2 ? std::fopen(argv[1], "w") : stdout;
  if (out == nullptr) {
    kTool.Say(Where(argv[1], 0) + "cannot open it: " +
              std::strerror(errno));
    return kExitTrouble;
  }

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

  WriteResponseTables(out, analysis.Tables(SignalToNoise::kNominal));

  if (std::fflush(out) != 0 || std::ferror(out) != 0 ||
      (out != stdout && std::fclose(out) != 0)) {
    return kTool.CannotWrite("answer key", errno != 0 ? errno : EIO);
  }
  return kExitSuccess;
}
