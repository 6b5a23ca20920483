// doe-sim-analyze: analyses results files, as doe-sim-batch and the web
// page write them: each experiment's mean, standard deviation and
// signal-to-noise ratio, the response tables of the means and of the S/N
// by factor level, and the two-step reading of robust design.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "table.h"

namespace {

const char kMe[] = "doe-sim-analyze";
const char kUsage[] =
    "usage: doe-sim-analyze [--sn=KIND] [--csv=experiments|effects] FILE...\n";

// Exit statuses.
constexpr int kAnalysed = 0;
constexpr int kNotWritten = 1;
constexpr int kNotAnalysed = 2;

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
    "  1  the analysis could not be written\n"
    "  2  a file could not be analysed (not read, not results), or a bad\n"
    "     option\n";

enum class Csv { kNone, kExperiments, kEffects };

struct Arguments {
  SignalToNoise kind = SignalToNoise::kNominal;
  Csv csv = Csv::kNone;
  std::vector<std::string> paths;
};

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void Say(const std::string& message) {
  Write(stderr, std::string(kMe) + ": " + message + "\n");
}

int BadUsage(const std::string& message) {
  Say(message);
  Write(stderr, kUsage);
  return kNotAnalysed;
}

// An option's value: after = in argv[i], or the next argument (moving i
// past it). Returns false when there is none.
bool OptionValue(int argc, char** argv, int& i, const std::string& name,
                 std::string& value) {
  const std::string arg = argv[i];
  if (arg.size() > name.size()) {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (i + 1 == argc) return false;
  value = argv[++i];
  return true;
}

// Takes the option argv[i] (and its value, moving i past it). Returns -1
// to go on, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    Write(stdout, std::string(kUsage) + kHelp);
    return kAnalysed;
  }
  std::string value;
  if (arg == "--sn" || arg.compare(0, 5, "--sn=") == 0) {
    if (!OptionValue(argc, argv, i, "--sn", value) ||
        !ParseSignalToNoise(value, arguments.kind)) {
      return BadUsage(
          "--sn must be nominal, variance, smaller or larger, not '" + value +
          "'");
    }
    return -1;
  }
  if (arg == "--csv" || arg.compare(0, 6, "--csv=") == 0) {
    OptionValue(argc, argv, i, "--csv", value);
    if (value == "experiments") {
      arguments.csv = Csv::kExperiments;
    } else if (value == "effects") {
      arguments.csv = Csv::kEffects;
    } else {
      return BadUsage("--csv must be experiments or effects, not '" + value +
                      "'");
    }
    return -1;
  }
  return BadUsage("unknown option '" + arg + "'");
}

// Reads the file at path (- for standard input) into analysis. Returns
// what was wrong, if anything.
Problem ReadFile(const std::string& path, Analysis& analysis,
                 char& separator) {
  const bool standard_input = path == "-";
  errno = 0;
  std::FILE* const file =
      standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {0, std::string("cannot open it: ") + std::strerror(errno)};
  }
  FileBytes bytes(file);
  Problem problem = ReadResults(bytes, analysis, separator);
  if (bytes.Error() != 0) {
    problem = {0, std::string("cannot read it: ") +
                      std::strerror(bytes.Error())};
  }
  if (!standard_input) std::fclose(file);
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
  Write(stdout, name + ": " + DescribeRuns(tables) + "\n");
  Write(stdout, ExperimentsHeading());
  for (const Experiment& experiment : analysis.Experiments()) {
    Write(stdout, ExperimentLine(experiment, arguments.kind));
  }
  Write(stdout, "\n" + DescribeTables(tables));
}

// Analyses the file at path (- for standard input) and writes its
// analysis, after a blank line unless it is the first written. Returns
// the file's exit status.
int AnalyseFile(const std::string& path, const Arguments& arguments,
                bool& first) {
  const std::string name = path == "-" ? "standard input" : path;
  Analysis analysis;
  char separator = '\0';
  const Problem problem = ReadFile(path, analysis, separator);
  if (!problem.message.empty()) {
    std::string where = name;
    if (problem.line > 0) where += ", line " + std::to_string(problem.line);
    // What came before it is written first.
    std::fflush(stdout);
    Say(where + ": cannot be analysed: " + problem.message);
    return kNotAnalysed;
  }
  if (!first) Write(stdout, "\n");
  first = false;
  errno = 0;
  WriteAnalysis(name, analysis, arguments, separator);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    // A reader that stopped reading has all it wants.
    if (errno != EPIPE) {
      Say(std::string("cannot write the analysis: ") + std::strerror(errno));
    }
    return kNotWritten;
  }
  return kAnalysed;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      const int status = TakeOption(argc, argv, i, arguments);
      if (status >= 0) return status;
    } else {
      arguments.paths.push_back(arg);
    }
  }
  const std::vector<std::string>& paths = arguments.paths;
  if (paths.empty()) return BadUsage("no results file given");
  if (arguments.csv != Csv::kNone && paths.size() > 1) {
    return BadUsage("--csv writes one table: give one results file");
  }

  int status = kAnalysed;
  bool first = true;
  for (const std::string& path : paths) {
    const int file_status = AnalyseFile(path, arguments, first);
    if (file_status == kNotWritten) return file_status;
    if (file_status > status) status = file_status;
  }
  return status;
}
