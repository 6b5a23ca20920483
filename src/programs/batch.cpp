// doe-sim-batch: runs every row of a designed experiment through the
// simulated process, a number of times each, and writes the results as
// CSV. The noise is seeded once from the clock, as doe-sim seeds it (or
// from a second given), and the runs are made in the order doe-sim would
// make them, so the results are the performances doe-sim prints for the
// same rows in the same second.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "factors.h"
#include "files/design.h"
#include "files/results.h"
#include "files/run_order.h"
#include "files/seconds.h"
#include "format.h"
#include "position.h"
#include "programs/cli.h"
#include "run.h"

namespace {

const char kUsage[] =
    "usage: doe-sim-batch [--coded] [--sep=,|;|tab] [--second=N] "
    "[--random-order]\n"
    "                     DESIGN [REPLICATES]\n";
constexpr Tool kTool("doe-sim-batch", kUsage);
const char kNeedsSeparator[] = "--sep needs a separator: , ';' or tab";

const char kHelpBeforeReplicates[] =
    "\n"
    "Runs each row of the design file DESIGN REPLICATES times (default 1, at\n"
    "most ";
const char kHelpBeforeHeader[] =
    ") through doe-sim's simulated process, seeded once from\n"
    "the clock as doe-sim is, and writes the results as CSV on standard\n"
    "output: ";
const char kHelpBeforeSecond[] =
    ". A DESIGN of - is read\n"
    "from standard input. The clock second it seeds with is written on\n"
    "standard error, for doe-sim-check.\n"
    "\n"
    "The design may be separated by commas, semicolons or tabs, with quoted\n"
    "fields, a byte-order mark and CR LF or CR line ends. A first line that\n"
    "names the columns A, B, C and D (in any order) is a header, and other\n"
    "columns are ignored; without a header every row is A, B, C, D. Rows run\n"
    "in file order, and every row is checked before anything runs.\n"
    "\n"
    "Options:\n"
    "  --coded      levels are given as codes 1, 2, 3 (first, second, third "
    "level)\n"
    "  --sep=SEP    separate the results with SEP: , (decimal point),\n"
    "               ';' (decimal comma) or tab (decimal point); by default "
    "as\n"
    "               the design is separated, commas for a tab-separated one\n"
    "  --second=N   seed with second N (0 to ";
const char kHelpAfterSecond[] =
    "; of it the low 32 bits) instead\n"
    "               of the clock's, to replay or check the results of that "
    "second\n"
    "  --random-order\n"
    "               make the runs (each row REPLICATES times) in a random "
    "order\n"
    "               drawn from the second, each its own experiment, numbered "
    "in\n"
    "               the order made\n"
    "  --help       print this help and exit\n"
    "\n"
    "Levels (codes 1, 2, 3):\n";
const char kExitStatuses[] =
    "\n"
    "Exit status:\n"
    "  0  every run was made and written\n"
    "  2  a bad design, option or argument (nothing was run), or the output\n"
    "     could not be written\n";

// The help after the usage: the options, the levels and the exit statuses.
std::string Help() {
  std::string help = kHelpBeforeReplicates + std::to_string(kMaxReplicates) +
                     kHelpBeforeHeader + kResultsHeader + kHelpBeforeSecond +
                     PowerOfTwoText(kMaxSecondPower, false) + kHelpAfterSecond;
  for (int f = 0; f < kFactorCount; ++f) {
    const double(&level)[3] = FactorLevels(f);
    help += std::string("  ") + kFactorName[f] + "  " + NumberText(level[0]) +
            ", " + NumberText(level[1]) + ", " + NumberText(level[2]) + "\n";
  }
  help += kExitStatuses;
  return help;
}

struct Arguments {
  bool coded = false;
  std::string separator;  // as given; empty for the design's own
  bool seeded = false;    // a second was given
  std::uint64_t second = 0;
  bool random_order = false;
  std::vector<std::string> operands;
};

// Takes the option argv[i] (and its value, moving i past it). Returns
// kGoOn, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") return kTool.Help(Help());
  const int at = i;
  std::string value;
  if (arg == "--coded") {
    arguments.coded = true;
  } else if (arg == "--random-order") {
    arguments.random_order = true;
  } else if (TakeValue("sep", argc, argv, i, arguments.separator)) {
    // "--sep=", and "--sep" last, give no separator.
    if (arguments.separator.empty() && i == at) {
      return kTool.BadUsage(kNeedsSeparator);
    }
  } else if (TakeValue("second", argc, argv, i, value)) {
    arguments.seeded = true;
    return kTool.ReadSecond(value, arguments.second);
  } else {
    return kTool.BadUsage("unknown option " + QuotedArgument(arg));
  }
  return kGoOn;
}

// Reads the command line into arguments, in order: what is wrong first is
// reported. Returns kGoOn, or the exit status, having printed the help or
// what is wrong.
int ReadArguments(int argc, char** argv, Arguments& arguments) {
  const int status = ReadCommandLine(
      argc, argv, NegativeNumbers::kOperands,
      [&arguments](int count, char** values, int& i) {
        return TakeOption(count, values, i, arguments);
      },
      [&arguments](const std::string& operand) {
        if (arguments.operands.size() == 2) {
          return kTool.BadUsage("too many arguments");
        }
        // The design (- for standard input), then REPLICATES.
        arguments.operands.push_back(operand);
        return kGoOn;
      });
  if (status != kGoOn) return status;
  if (arguments.operands.empty()) return kTool.BadUsage("no design file given");
  return kGoOn;
}

// The results' separator for --sep's value; '\0' for a value it does not
// take.
char OutputSeparator(const std::string& given, char design) {
  if (given.empty()) return design == ';' ? ';' : ',';
  if (given == "," || given == ";") return given[0];
  if (given == "tab" || given == "\t") return '\t';
  return '\0';
}

// Standard output, written in large blocks. Once a write has failed,
// nothing more is written.
class Output {
 public:
  Output() : buffer_(kSize) {}

  // Room for at least kLineRoom bytes at Next().
  char* Next() {
    if (kSize - size_ < kLineRoom) Flush();
    return buffer_.data() + size_;
  }
  void Advance(const char* end) {
    size_ = static_cast<std::size_t>(end - buffer_.data());
  }
  // Returns false once a write has failed; errno then tells why.
  bool Flush() {
    if (!failed_ && size_ > 0 &&
        std::fwrite(buffer_.data(), 1, size_, stdout) != size_) {
      error_ = errno;
      failed_ = true;
    }
    size_ = 0;
    return !failed_;
  }
  bool Finish() {
    if (Flush() && std::fflush(stdout) != 0) {
      error_ = errno;
      failed_ = true;
    }
    return !failed_;
  }
  bool Failed() const { return failed_; }
  int Error() const { return error_; }

  static constexpr std::size_t kLineRoom = ResultsWriter::kRowRoom;

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;
  std::vector<char> buffer_;
  std::size_t size_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

char* Put(char* out, const std::string& text) {
  return std::copy(text.begin(), text.end(), out);
}

// Writes the header and every run of design, replicates times a row, with
// the noise seeded at second, in the design's order or shuffled. In the
// design's order each row is an experiment, numbered from 1 in file order,
// and its runs replicates 1, 2, ...; shuffled, each run is an experiment
// of its own, numbered in the order made, replicate 1. Returns false once
// the output has failed.
bool RunDesign(const Design& design, long replicates, char separator,
               std::uint64_t second, bool shuffled, Output& output) {
  const ResultsWriter writer(separator);
  output.Advance(Put(output.Next(), writer.Header()));

  // Each row's configuration's position, for its levels.
  std::vector<int> positions(design.rows.size());
  std::transform(design.rows.begin(), design.rows.end(), positions.begin(),
                 PositionOf);

  SeedNoiseWith(static_cast<std::uint32_t>(second));
  RunOrder order(design.rows.size(), static_cast<std::uint64_t>(replicates),
                 shuffled, second);
  std::uint64_t made = 0;
  std::size_t row = 0;
  while (order.Next(row)) {
    const Configuration& configuration = design.rows[row];
    const std::uint64_t experiment = shuffled ? made + 1 : row + 1;
    const std::uint64_t replicate =
        shuffled ? 1 : made % static_cast<std::uint64_t>(replicates) + 1;
    ++made;
    const double performance = ObserveRun(configuration);
    output.Advance(writer.Row(output.Next(), experiment, replicate,
                              positions[row], performance));
    if (output.Failed()) return false;
  }
  return output.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  // Each block of results goes to the system as it is; Output holds them.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  Arguments arguments;
  const int status = ReadArguments(argc, argv, arguments);
  if (status != kGoOn) return status;

  const char separator = OutputSeparator(arguments.separator, ',');
  if (separator == '\0') {
    return kTool.BadUsage("--sep must be , ';' or tab, not " +
                          QuotedArgument(arguments.separator));
  }
  const std::string& path = arguments.operands[0];
  long replicates = 1;
  if (arguments.operands.size() > 1 &&
      !ParseReplicates(arguments.operands[1], replicates)) {
    kTool.Say(NotReplicates("REPLICATES", arguments.operands[1]));
    return kExitTrouble;
  }

  Design design;
  if (!kTool.LoadDesign(path,
                        arguments.coded ? Coding::kCodes : Coding::kLevels,
                        "--coded", design)) {
    return kExitTrouble;
  }

  std::uint64_t second = arguments.second;
  if (!arguments.seeded) {
    // As doe-sim seeds itself; a clock outside 0 to 2^53 is named by the
    // low 32 bits that seed it.
    const std::time_t now = std::time(nullptr);
    second = now >= 0 && static_cast<std::uint64_t>(now) <= kMaxSecond
                 ? static_cast<std::uint64_t>(now)
                 : static_cast<std::uint32_t>(now);
    const std::string number = std::to_string(second);
    kTool.Say("seeded with clock second " + number +
        "; check the results with doe-sim-check --second=" + number);
  }
  Output output;
  if (!RunDesign(design, replicates,
                 OutputSeparator(arguments.separator, design.separator),
                 second, arguments.random_order, output)) {
    return kTool.CannotWrite("results", output.Error());
  }
  return kExitSuccess;
}
