// doe-sim-analyze: analyses results files, as doe-sim-batch and the web
// page write them: each experiment's mean, standard deviation and
// signal-to-noise ratio, the response tables of the means and of the S/N
// by factor level, and the two-step reading of robust design.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/anova.h"
#include "analysis/prediction.h"
#include "analysis/reading.h"
#include "analysis/report.h"
#include "analysis/runs.h"
#include "factors.h"
#include "files/design.h"
#include "files/kind.h"
#include "files/results.h"
#include "files/table.h"
#include "format.h"
#include "programs/cli.h"
#include "run.h"

namespace {

const char kUsage[] =
    "usage: doe-sim-analyze [--sn=KIND]\n"
    "                       [--csv=experiments|effects|anova|prediction|reading]\n"
    "                       [--at=LEVELS] [--from=LEVELS] [--design=FILE]\n"
    "                       [--confirm=FILE] [--negligible=DB] [--target=T]\n"
    "                       FILE...\n";
constexpr Tool kTool("doe-sim-analyze", kUsage);

const char kHelpBeforeHeader[] =
    "\n"
    "Analyses each results FILE (";
const char kHelpBeforeSignificance[] =
    ", as\n"
    "doe-sim-batch and the web page write them; separated by commas,\n"
    "semicolons with decimal commas, or tabs), each on its own: for every\n"
    "experiment its runs, mean, standard deviation and signal-to-noise ratio\n"
    "(S/N, in dB), all the runs at one configuration being one experiment;\n"
    "the response tables, the average of the experiments' means and S/N at\n"
    "each level of each factor, with each factor's delta and rank; the\n"
    "analyses of variance of the means and of the S/N, with factors of small\n"
    "effect pooled into the error; the two-step reading, with whether each\n"
    "effect is real (p < ";
const char kHelpBeforeOptions[] =
    "), small (within --negligible's\n"
    "margin) or not shown either way: the levels of highest S/N, and the\n"
    "adjustment factor, real on the mean and small on the S/N, that moves\n"
    "the mean; and the mean and S/N the factors' effects, added, predict at\n"
    "those levels, with 95% intervals.\n"
    "With --design, runs at configurations that are none of the design's\n"
    "rows are confirmation runs: they are left out of the tables, and each\n"
    "such configuration's runs are set beside the interval the prediction\n"
    "gives them there. With --confirm, every run of its file is a\n"
    "confirmation run, even one at a row of the design.\n"
    "A FILE of - is read from standard input.\n"
    "\n"
    "Options:\n";
const char kHelpBeforeExperiments[] =
    "  --csv=experiments\n"
    "               print the experiments as CSV instead:\n"
    "               ";
const char kHelpBeforeEffects[] =
    "  --csv=effects\n"
    "               print the response tables as CSV instead:\n"
    "               ";
const char kHelpBeforeAnova[] =
    "  --csv=anova  print the analyses of variance as CSV instead:\n"
    "               ";
const char kHelpBeforePrediction[] =
    "  --csv=prediction\n"
    "               print the prediction and the confirmations as CSV instead:\n"
    "               ";
const char kHelpBeforeReading[] =
    "  --csv=reading\n"
    "               print each factor's role and level as the reading gives\n"
    "               them, as CSV instead: ";
const char kHelpAfterTables[] =
    "  --at=LEVELS  predict at LEVELS, as A=30,B=0,C=16,D=-3, instead of the\n"
    "               levels of highest S/N\n"
    "  --from=LEVELS\n"
    "               give the predicted S/N gain over LEVELS instead of over\n"
    "               the first experiment's\n"
    "  --design=FILE\n"
    "               the design the results ran (a design file as doe-sim-batch\n"
    "               takes it, of levels or of codes 1, 2, 3): runs at other\n"
    "               configurations are confirmation runs\n"
    "  --confirm=FILE\n"
    "               a results file of confirmation runs (with one results\n"
    "               FILE): each configuration's runs in it are a confirmation,\n"
    "               even at a row of the design, after those --design finds\n"
    "";
const char kHelpAfterNegligible[] =
    "  --help       print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file was analysed\n"
    "  2  a file could not be analysed (not read, not results), a bad\n"
    "     option, or the output could not be written\n";

// The S/N without --sn.
constexpr SignalToNoise kDefaultKind = kDefaultSignalToNoise;

// The widest a line of the help is, and where an option's text starts.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kOptionIndent = 15;

// The option "  --NAME" and its text, the text wrapped at spaces to
// kHelpWidth and indented to kOptionIndent (on a line of its own after an
// option too long for that); each line ending with a line end.
std::string OptionHelp(const std::string& option, const std::string& text) {
  std::string line = "  " + option;
  std::string help;
  // An option too long to leave a space before its text has a line of
  // its own.
  if (line.size() + 1 > kOptionIndent) {
    help = line + "\n";
    line.clear();
  }
  line.resize(kOptionIndent, ' ');
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!first && line.size() + 1 + word.size() > kHelpWidth) {
      help += line + "\n";
      line = std::string(kOptionIndent, ' ');
      first = true;
    }
    line += (first ? "" : " ") + word;
    first = false;
  }
  return help + line + "\n";
}

// The kinds of S/N --sn takes, from the table of kinds, all of them or
// (step_two) those whose reading has a step 2: "nominal, variance, smaller
// or larger", "nominal or variance".
std::string KindArguments(bool step_two = false) {
  std::vector<const char*> names;
  for (const SignalToNoiseKind& row : kSignalToNoiseKinds) {
    if (!step_two || row.step_two) names.push_back(row.argument);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The help after the usage: what the program does, its options (each kind
// of S/N from the table of kinds) and its exit statuses.
std::string Help() {
  std::string kinds = "the S/N: ";
  for (const SignalToNoiseKind& row : kSignalToNoiseKinds) {
    if (row.kind != kSignalToNoiseKinds.front().kind) kinds += "; ";
    kinds += std::string(row.argument) +
             (row.kind == kDefaultKind ? " (the default)" : "") + ", " +
             row.formula;
  }
  // A table's header as the help names it, before " (one FILE)" (on a
  // line of its own after a long header).
  const auto header = [](const std::string& line) {
    const std::string one = " (one FILE)\n";
    const std::string text = line.substr(0, line.size() - 1);
    if (kOptionIndent + text.size() + one.size() - 1 <= kHelpWidth) {
      return text + one;
    }
    return text + "\n" + std::string(kOptionIndent - 1, ' ') + one;
  };
  return kHelpBeforeHeader + std::string(kResultsHeader) +
         kHelpBeforeSignificance + NumberText(kSignificance) +
         kHelpBeforeOptions + OptionHelp("--sn=KIND", kinds) +
         kHelpBeforeExperiments + header(ExperimentsCsvHeader(',')) +
         kHelpBeforeEffects + header(EffectsCsvHeader(',')) +
         kHelpBeforeAnova + header(AnovaCsvHeader(',')) +
         kHelpBeforePrediction + header(PredictionCsvHeader(',')) +
         kHelpBeforeReading + header(ReadingCsvHeader(',')) + kHelpAfterTables +
         OptionHelp("--negligible=DB",
                    "the margin within which the reading calls an effect "
                    "small: DB on the S/N, and on the mean as 20 log10 of "
                    "it, a number above 0 (default " +
                        NumberText(kNegligible) + ")") +
         OptionHelp("--target=T",
                    "the mean the process should have, for a nominal-the-best "
                    "S/N (--sn=" + KindArguments(true) + "): the reading says how far "
                    "each factor's levels move the mean, and which, if any, "
                    "brings it onto T") +
         kHelpAfterNegligible;
}

enum class Csv { kNone, kExperiments, kEffects, kAnova, kPrediction, kReading };

struct Arguments {
  SignalToNoise kind = kDefaultKind;
  Csv csv = Csv::kNone;
  std::optional<Configuration> at;
  std::optional<Configuration> from;
  double negligible = kNegligible;
  std::optional<double> target;
  // The rows of the design given with --design, if one was.
  std::optional<std::vector<Configuration>> design;
  bool design_from_input = false;  // the design was read from standard input
  // The results file of confirmation runs given with --confirm, if one was.
  std::optional<std::string> confirm;
  std::vector<std::string> paths;
};

// Reads levels as --at and --from take them, A=30,B=0,C=16,D=-3 (each
// factor once, in any order), into configuration. Returns what is wrong
// with them, or "".
std::string ParseLevels(const std::string& text, Configuration& configuration) {
  std::array<bool, kFactorCount> given{};
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    int factor = -1;
    for (int f = 0; f < kFactorCount; ++f) {
      if (item.size() > 2 && item[0] == kFactorName[f] && item[1] == '=') factor = f;
    }
    double value = 0;
    if (factor < 0 || given[factor] ||
        !ParseNumber(item.substr(2), ',', value)) {
      return "must give each factor's level once, as A=30,B=0,C=16,D=-3, "
             "not " + QuotedArgument(text);
    }
    if (LevelIndex(value, FactorLevels(factor)) < 0) {
      return NotALevelProblem(item.substr(2), factor);
    }
    given[factor] = true;
    configuration[factor] = value;
  }
  if (std::find(given.begin(), given.end(), false) != given.end()) {
    return "must give each factor's level once, as A=30,B=0,C=16,D=-3, not " +
           QuotedArgument(text);
  }
  return "";
}

// Reads the design file at path (- for standard input) into design.
// Returns kGoOn, or the exit status, having said what is wrong with it.
int ReadDesignFile(const std::string& path, Arguments& arguments) {
  Design design;
  if (!kTool.LoadDesign(path, Coding::kAutomatic, nullptr, design)) {
    return kExitTrouble;
  }
  arguments.design = std::move(design.rows);
  return kGoOn;
}

// Takes the option argv[i] (and its value, moving i past it). Returns
// kGoOn, or the exit status, having printed the help or what is wrong.
// Takes --csv's value into arguments; or says why it is none.
int TakeCsv(const std::string& value, Arguments& arguments) {
  if (value == "experiments") {
    arguments.csv = Csv::kExperiments;
  } else if (value == "effects") {
    arguments.csv = Csv::kEffects;
  } else if (value == "anova") {
    arguments.csv = Csv::kAnova;
  } else if (value == "prediction") {
    arguments.csv = Csv::kPrediction;
  } else if (value == "reading") {
    arguments.csv = Csv::kReading;
  } else {
    return kTool.BadUsage(
        "--csv must be experiments, effects, anova, prediction or reading, not " +
        QuotedArgument(value));
  }
  return kGoOn;
}

// Takes --negligible's margin, a number above 0, into arguments; or says
// why it is none.
int TakeNegligible(const std::string& value, Arguments& arguments) {
  double margin = 0;
  if (!ParseNumber(value, ',', margin) || !(margin > 0) || !std::isfinite(margin)) {
    return kTool.BadUsage("--negligible must be a number above 0, not " +
                          QuotedArgument(value));
  }
  arguments.negligible = margin;
  return kGoOn;
}

// Takes --target's mean, a finite number of at most kMaxPerformance's
// magnitude, into arguments; or says why it is none.
int TakeTarget(const std::string& value, Arguments& arguments) {
  arguments.target = ParseTarget(value, false);
  if (!arguments.target) {
    return kTool.BadUsage("--target must be " + TargetRule() + ", not " + QuotedArgument(value));
  }
  return kGoOn;
}

int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") return kTool.Help(Help());
  std::string value;
  if (TakeValue("sn", argc, argv, i, value)) {
    if (!ParseSignalToNoise(value, arguments.kind)) {
      return kTool.BadUsage("--sn must be " + KindArguments() + ", not " +
                            QuotedArgument(value));
    }
    return kGoOn;
  }
  if (TakeValue("csv", argc, argv, i, value)) return TakeCsv(value, arguments);
  if (TakeValue("negligible", argc, argv, i, value)) {
    return TakeNegligible(value, arguments);
  }
  if (TakeValue("target", argc, argv, i, value)) return TakeTarget(value, arguments);
  if (TakeValue("design", argc, argv, i, value)) {
    if (value.empty()) return kTool.BadUsage("--design must name a design file");
    arguments.design_from_input = value == "-";
    return ReadDesignFile(value, arguments);
  }
  if (TakeValue("confirm", argc, argv, i, value)) {
    if (value.empty()) {
      return kTool.BadUsage("--confirm must name a results file");
    }
    arguments.confirm = value;
    return kGoOn;
  }
  for (const char* name : {"at", "from"}) {
    if (!TakeValue(name, argc, argv, i, value)) continue;
    Configuration configuration{};
    const std::string wrong = ParseLevels(value, configuration);
    if (!wrong.empty()) return kTool.BadUsage("--" + std::string(name) + " " + wrong);
    (name[0] == 'a' ? arguments.at : arguments.from) = configuration;
    return kGoOn;
  }
  return kTool.BadUsage("unknown option " + QuotedArgument(arg));
}

// Reads the file at path (- for standard input) into analysis, every run
// a confirmation run where confirmations. Returns what was wrong, if
// anything.
Problem ReadFile(const std::string& path, bool confirmations,
                 Analysis& analysis, char& separator) {
  Problem problem;
  const std::string error = ReadInput(path, [&](ByteSource& bytes) {
    problem = confirmations ? ReadConfirmations(bytes, analysis, separator)
                            : ReadResults(bytes, analysis, separator);
  });
  if (!error.empty()) problem = {0, error};
  return problem;
}

// Says that the file at path cannot be analysed, for problem, after what
// was written before it.
void SayCannotAnalyse(const std::string& path, const Problem& problem) {
  std::fflush(stdout);
  kTool.Say(Where(FileName(path), problem.line) + "cannot be analysed: " +
            problem.message);
}

// Writes the analysis of the file called name, with the confirmations of
// confirmed (those of --confirm), after the analysis's own.
void WriteAnalysis(const std::string& name, const Analysis& analysis,
                   const Analysis& confirmed, const Arguments& arguments,
                   char separator) {
  // CSV is separated as the results were: semicolons and decimal commas
  // for results with semicolons, commas otherwise.
  const char csv_separator = separator == ';' ? ';' : ',';
  ResponseTables tables = analysis.Tables(arguments.kind);
  tables.negligible = arguments.negligible;
  tables.target = arguments.target;
  const Prediction prediction =
      Predict(tables, arguments.at.value_or(StepOneLevels(tables)),
              arguments.from.value_or(tables.first));
  std::vector<Confirmation> confirmations;
  for (const Analysis* from : {&analysis, &confirmed}) {
    std::transform(from->Confirmations().begin(), from->Confirmations().end(),
                   std::back_inserter(confirmations),
                   [&tables](const Experiment& runs) { return Confirm(tables, runs); });
  }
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
    case Csv::kAnova:
      Write(stdout, AnovaCsv(tables, csv_separator));
      return;
    case Csv::kPrediction:
      // Without an S/N there are no levels of step 1 to predict at.
      Write(stdout, PredictionCsv(arguments.at || tables.ratios > 0
                                      ? std::optional<Prediction>(prediction)
                                      : std::nullopt,
                                  confirmations, csv_separator));
      return;
    case Csv::kReading:
      Write(stdout, ReadingCsv(tables, csv_separator));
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
  Write(stdout, "\n" + DescribePrediction(tables, prediction,
                                          arguments.at.has_value(),
                                          arguments.from.has_value()));
  if (!arguments.at && tables.ratios == 0) {
    Write(stdout,
          "Run each configuration two or more times (doe-sim-batch's\n"
          "REPLICATES), or give --at=LEVELS to predict the mean elsewhere.\n");
  }
  for (const Confirmation& confirmation : confirmations) {
    Write(stdout, "\n" + DescribeConfirmation(tables, confirmation));
  }
}

// Analyses the file at path (- for standard input) and writes its
// analysis, after a blank line unless it is the first written; a file that
// cannot be analysed raises status to kExitTrouble. Returns false, having
// said why, when the analysis could not be written.
bool AnalyseFile(const std::string& path, const Arguments& arguments,
                 const Analysis& confirmed, bool& first, int& status) {
  Analysis analysis;
  if (arguments.design) analysis.KeepToDesign(*arguments.design);
  char separator = '\0';
  const Problem problem = ReadFile(path, false, analysis, separator);
  if (!problem.message.empty()) {
    // What came before it is written first.
    SayCannotAnalyse(path, problem);
    status = kExitTrouble;
    return true;
  }
  if (!first) Write(stdout, "\n");
  first = false;
  WriteAnalysis(FileName(path), analysis, confirmed, arguments, separator);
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
  if (arguments.target && !HasStepTwo(arguments.kind)) {
    return kTool.BadUsage("--target is for a nominal-the-best S/N (--sn=" + KindArguments(true) +
                          "), whose reading has a step 2");
  }
  if (arguments.design_from_input &&
      std::find(paths.begin(), paths.end(), "-") != paths.end()) {
    return kTool.BadUsage("--design=- and a results FILE of - cannot both read standard input");
  }
  if (arguments.csv != Csv::kNone && paths.size() > 1) {
    return kTool.BadUsage("--csv writes one table: give one results file");
  }
  // The confirmation runs of --confirm, read before any results, in an
  // analysis of their own: the experiment numbers of two files are not
  // one sequence.
  Analysis confirmed;
  if (arguments.confirm) {
    const std::string& path = *arguments.confirm;
    if (paths.size() > 1) {
      return kTool.BadUsage(
          "--confirm confirms the prediction of one analysis: give one "
          "results file");
    }
    if (path == "-" && (paths.front() == "-" || arguments.design_from_input)) {
      return kTool.BadUsage(
          std::string("--confirm=- and ") +
          (arguments.design_from_input ? "--design=-" : "a results FILE of -") +
          " cannot both read standard input");
    }
    char separator = '\0';
    const Problem problem = ReadFile(path, true, confirmed, separator);
    if (!problem.message.empty()) {
      SayCannotAnalyse(path, problem);
      return kExitTrouble;
    }
  }

  // Each file in turn, until the output fails.
  int status = kExitSuccess;
  bool first = true;
  const bool written = std::all_of(
      paths.begin(), paths.end(), [&](const std::string& path) {
        return AnalyseFile(path, arguments, confirmed, first, status);
      });
  return written ? status : kExitTrouble;
}
