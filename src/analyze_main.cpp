// doe-sim-analyze: analyses results files, as doe-sim-batch and the web
// page write them: each experiment's mean, standard deviation and
// signal-to-noise ratio, the response tables of the means and of the S/N
// by factor level, and the two-step reading of robust design.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.h"
#include "cli.h"
#include "table.h"

namespace {

const char kUsage[] =
    "usage: doe-sim-analyze [--sn=KIND] [--csv=experiments|effects] FILE...\n";
constexpr Tool kTool("doe-sim-analyze", kUsage);

const char kHelp[] =
    "\n"
    "Analyses each results FILE (experiment,replicate,A,B,C,D,performance, as\n"
    "doe-sim-batch and the web page write them; separated by commas,\n"
    "semicolons with decimal commas, or tabs), each on its own: for every\n"
    "experiment its runs, mean, standard deviation and signal-to-noise ratio\n"
    "(S/N, in dB); the response tables, the average of the experiments'\n"
    "means and S/N at each level of each factor, with each factor's delta\n"
    "and rank; and the two-step reading: the levels of highest S/N, and the\n"
    "adjustment factor that moves the mean. A FILE of - is read from\n"
    "standard input.\n"
    "\n"
    "Options:\n"
    "  --sn=KIND    the S/N: nominal (the default), 10 log10(mean^2 / s^2);\n"
    "               variance, -10 log10(s^2); smaller, -10 log10(sum of y^2 "
    "/ n);\n"
    "               larger, -10 log10(sum of 1/y^2 / n)\n"
    "  --csv=experiments\n"
    "               print the experiments as CSV instead:\n"
    "               experiment,A,B,C,D,runs,mean,sd,sn (one FILE)\n"
    "  --csv=effects\n"
    "               print the response tables as CSV instead:\n"
    "               factor,level,mean,sn (one FILE)\n"
    "  --help       print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file was analysed\n"
    "  2  a file could not be analysed (not read, not results), a bad\n"
    "     option, or the output could not be written\n";

enum class Csv { kNone, kExperiments, kEffects };

struct Arguments {
  SignalToNoise kind = SignalToNoise::kNominal;
  Csv csv = Csv::kNone;
  std::vector<std::string> paths;
};

// Takes the option argv[i] (and its value, moving i past it). Returns
// kGoOn, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") return kTool.Help(kHelp);
  std::string value;
  if (TakeValue("sn", argc, argv, i, value)) {
    if (!ParseSignalToNoise(value, arguments.kind)) {
      return kTool.BadUsage(
          "--sn must be nominal, variance, smaller or larger, not " +
          QuotedArgument(value));
    }
    return kGoOn;
  }
  if (TakeValue("csv", argc, argv, i, value)) {
    if (value == "experiments") {
      arguments.csv = Csv::kExperiments;
    } else if (value == "effects") {
      arguments.csv = Csv::kEffects;
    } else {
      return kTool.BadUsage("--csv must be experiments or effects, not " +
                            QuotedArgument(value));
    }
    return kGoOn;
  }
  return kTool.BadUsage("unknown option " + QuotedArgument(arg));
}

// Reads the file at path (- for standard input) into analysis. Returns
// what was wrong, if anything.
Problem ReadFile(const std::string& path, Analysis& analysis,
                        char& separator) {
  Problem problem;
  const std::string error = ReadInput(path, [&](ByteSource& bytes) {
    problem = ReadResults(bytes, analysis, separator);
  });
  if (!error.empty()) problem = {0, error};
  return problem;
}

// Writes the analysis of the file called name.
void WriteAnalysis(const std::string& name, const Analysis& analysis,
                   const Arguments& arguments, char separator) {
  // CSV is separated as the results were: semicolons and decimal commas
  // for results with semicolons, commas otherwise.
  const char csv_separator = separator == ';' ? ';' : ',';
  const ResponseTables tables = analysis.Tables(arguments.kind);
  switch (arguments.csv) {
    case Csv::kExperiments:
      Write(stdout, ExperimentsCsvHeader(csv_separator));
      for (const Experiment& experiment : analysis.Experiments()) {
        Write(stdout,
              ExperimentCsvRow(experiment, arguments.kind, csv_separator));
      }
      return;
    case Csv::kEffects:
      Write(stdout, EffectsCsv(tables, csv_separator));
      return;
    case Csv::kNone:
      break;
  }
  Write(stdout, Where(name, 0) + DescribeRuns(tables) + "\n");
  Write(stdout, ExperimentsHeading());
  for (const Experiment& experiment : analysis.Experiments()) {
    Write(stdout, ExperimentLine(experiment, arguments.kind));
  }
  Write(stdout, "\n" + DescribeTables(tables));
}

// Analyses the file at path (- for standard input) and writes its
// analysis, after a blank line unless it is the first written; a file that
// cannot be analysed raises status to kExitTrouble. Returns false, having
// said why, when the analysis could not be written.
bool AnalyseFile(const std::string& path, const Arguments& arguments,
                 bool& first, int& status) {
  const std::string name = FileName(path);
  Analysis analysis;
  char separator = '\0';
  const Problem problem = ReadFile(path, analysis, separator);
  if (!problem.message.empty()) {
    // What came before it is written first.
    std::fflush(stdout);
    kTool.Say(Where(name, problem.line) + "cannot be analysed: " +
              problem.message);
    status = kExitTrouble;
    return true;
  }
  if (!first) Write(stdout, "\n");
  first = false;
  WriteAnalysis(name, analysis, arguments, separator);
  return kTool.Flush("analysis");
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  const int read = ReadOptionsAndPaths(
      argc, argv,
      [&arguments](int count, char** values, int& i) {
        return TakeOption(count, values, i, arguments);
      },
      arguments.paths);
  if (read != kGoOn) return read;
  const std::vector<std::string>& paths = arguments.paths;
  if (paths.empty()) return kTool.BadUsage("no results file given");
  if (arguments.csv != Csv::kNone && paths.size() > 1) {
    return kTool.BadUsage("--csv writes one table: give one results file");
  }

  // Each file in turn, until the output fails.
  int status = kExitSuccess;
  bool first = true;
  const bool written = std::all_of(
      paths.begin(), paths.end(), [&](const std::string& path) {
        return AnalyseFile(path, arguments, first, status);
      });
  return written ? status : kExitTrouble;
}
