// doe-sim-batch: runs every row of a designed experiment through the
// simulated process, a number of times each, and writes the results as
// CSV. The noise is seeded once from the clock, as doe-sim seeds it (or
// from a second given), and the runs are made in the order doe-sim would
// make them, so the results are the performances doe-sim prints for the
// same rows in the same second.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#if __has_include(<filesystem>)
#include <filesystem>
#endif

#include "check.h"
#include "design.h"
#include "factors.h"
#include "format.h"
#include "run.h"

namespace {

const char kMe[] = "doe-sim-batch";
const char kUsage[] =
    "usage: doe-sim-batch [--coded] [--sep=,|;|tab] [--second=N] DESIGN "
    "[REPLICATES]\n";
const char kNeedsSeparator[] = "--sep needs a separator: , ';' or tab";
const char kNeedsSecond[] =
    "--second must be a whole number from 0 to 9007199254740992 (2^53)";
constexpr long kMaxReplicates = 2147483647;

// Exit statuses.
constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kBadInput = 2;

const char kHelp[] =
    "\n"
    "Runs each row of the design file DESIGN REPLICATES times (default 1, at\n"
    "most 2147483647) through doe-sim's simulated process, seeded once from\n"
    "the clock as doe-sim is, and writes the results as CSV on standard\n"
    "output: experiment,replicate,A,B,C,D,performance. A DESIGN of - is read\n"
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
    "  --second=N   seed with second N (0 to 2^53; of it the low 32 bits) "
    "instead\n"
    "               of the clock's, to replay or check the results of that "
    "second\n"
    "  --help       print this help and exit\n"
    "\n"
    "Levels (codes 1, 2, 3):\n";
const char kExitStatuses[] =
    "\n"
    "Exit status:\n"
    "  0  every run was made and written\n"
    "  1  the results could not be written\n"
    "  2  a bad design, option or argument; nothing was run\n";

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// A message on standard error.
void Say(const std::string& message) {
  Write(stderr, std::string(kMe) + ": " + message + "\n");
}

// A message about the command line, with the usage; returns the status.
int BadUsage(const std::string& message) {
  Say(message);
  Write(stderr, kUsage);
  return kBadInput;
}

std::string Number(double value) {
  char text[kPerformanceSize];
  return std::string(text, FormatPerformance(value, text));
}

void PrintHelp() {
  std::string help = std::string(kUsage) + kHelp;
  const char names[] = "ABCD";
  const double (*const levels[4])[3] = {&A, &B, &C, &D};
  for (int f = 0; f < 4; ++f) {
    const double(&level)[3] = *levels[f];
    help += std::string("  ") + names[f] + "  " + Number(level[0]) + ", " +
            Number(level[1]) + ", " + Number(level[2]) + "\n";
  }
  help += kExitStatuses;
  Write(stdout, help);
}

struct Arguments {
  bool coded = false;
  std::string separator;  // as given; empty for the design's own
  bool seeded = false;    // a second was given
  std::uint64_t second = 0;
  std::vector<std::string> operands;
};

// Whether arg is an option: a - and more, but not a negative number.
bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

// Takes the option argv[i] (and its value, moving i past it). Returns -1
// to go on, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    PrintHelp();
    return kWritten;
  }
  if (arg == "--coded") {
    arguments.coded = true;
  } else if (arg.compare(0, 6, "--sep=") == 0) {
    arguments.separator = arg.substr(6);
    if (arguments.separator.empty()) return BadUsage(kNeedsSeparator);
  } else if (arg == "--sep") {
    if (++i == argc) return BadUsage(kNeedsSeparator);
    arguments.separator = argv[i];
  } else if (arg.compare(0, 9, "--second=") == 0 || arg == "--second") {
    std::string value;
    if (arg.size() > 9) {
      value = arg.substr(9);
    } else if (arg == "--second" && i + 1 < argc) {
      value = argv[++i];
    }
    if (!ParseSecond(value, arguments.second)) {
      return BadUsage(std::string(kNeedsSecond) + ", not '" + value + "'");
    }
    arguments.seeded = true;
  } else {
    return BadUsage("unknown option '" + arg + "'");
  }
  return -1;
}

// Reads the command line into arguments, in order: what is wrong first is
// reported. Returns -1 to go on, or the exit status, having printed the
// help or what is wrong.
int ReadArguments(int argc, char** argv, Arguments& arguments) {
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int status = -1;
    if (options && arg == "--") {
      options = false;
    } else if (options && IsOption(arg)) {
      status = TakeOption(argc, argv, i, arguments);
    } else if (arguments.operands.size() == 2) {
      status = BadUsage("too many arguments");
    } else {
      // The design (- for standard input), then REPLICATES.
      arguments.operands.push_back(arg);
    }
    if (status >= 0) return status;
  }
  if (arguments.operands.empty()) return BadUsage("no design file given");
  return -1;
}

// The results' separator for --sep's value; '\0' for a value it does not
// take.
char OutputSeparator(const std::string& given, char design) {
  if (given.empty()) return design == ';' ? ';' : ',';
  if (given == "," || given == ";") return given[0];
  if (given == "tab" || given == "\t") return '\t';
  return '\0';
}

// Reads REPLICATES: a whole number from 1 to kMaxReplicates, in digits
// alone. Returns false for anything else.
bool ReadReplicates(const std::string& text, long& replicates) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const char* const end = text.data() + text.size();
  long value = 0;
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  if (read.ec != std::errc() || read.ptr != end || value < 1 ||
      value > kMaxReplicates) {
    return false;
  }
  replicates = value;
  return true;
}

// Whether path names a directory, which opens but cannot be read.
bool IsDirectory(const std::string& path) {
#if __has_include(<filesystem>)
  std::error_code error;
  return std::filesystem::is_directory(path, error);
#else
  return false;
#endif
}

// Reports design's problems on standard error.
void Report(const Design& design, const std::string& name) {
  for (const DesignProblem& problem : design.problems) {
    std::string message = problem.message;
    if (problem.other_coding_fits) {
      message += design.coded ? "; a design of levels runs without --coded"
                              : "; a design of codes 1, 2, 3 runs with --coded";
    }
    std::string where = name;
    if (problem.line > 0) where += ", line " + std::to_string(problem.line);
    where += ": ";
    where += message;
    Say(where);
  }
  if (design.problem_count > design.problems.size()) {
    Say(name + ": " +
        std::to_string(design.problem_count - design.problems.size()) +
        " more problems not shown");
  }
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

  static constexpr std::size_t kLineRoom = 256;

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
// the noise seeded at second. Returns false once the output has failed.
bool RunDesign(const Design& design, long replicates, char separator,
               std::uint64_t second, Output& output) {
  const char* const columns[] = {"experiment", "replicate", "A",          "B",
                                 "C",          "D",         "performance"};
  char* out = output.Next();
  for (const char* column : columns) {
    if (column != columns[0]) *out++ = separator;
    out = Put(out, column);
  }
  *out++ = '\n';
  output.Advance(out);

  SeedNoiseWith(static_cast<std::uint32_t>(second));
  long experiment = 0;
  for (const Configuration& configuration : design.rows) {
    ++experiment;
    // The row's levels, with a separator before and after.
    std::string levels(1, separator);
    for (const double level : configuration) {
      levels += Number(level);
      levels += separator;
    }
    if (separator == ';') std::replace(levels.begin(), levels.end(), '.', ',');
    for (long replicate = 1; replicate <= replicates; ++replicate) {
      const double performance = ObserveRun(configuration);
      out = output.Next();
      out = std::to_chars(out, out + 20, experiment).ptr;
      *out++ = separator;
      out = std::to_chars(out, out + 20, replicate).ptr;
      out = Put(out, levels);
      char number[kPerformanceSize];
      const std::size_t size = FormatPerformance(performance, number);
      if (separator == ';') std::replace(number, number + size, '.', ',');
      out = std::copy(number, number + size, out);
      *out++ = '\n';
      output.Advance(out);
      if (output.Failed()) return false;
    }
  }
  return output.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Each block of results goes to the system as it is; Output holds them.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  Arguments arguments;
  const int status = ReadArguments(argc, argv, arguments);
  if (status >= 0) return status;

  const char separator = OutputSeparator(arguments.separator, ',');
  if (separator == '\0') {
    return BadUsage("--sep must be , ';' or tab, not '" +
                    arguments.separator + "'");
  }
  const std::string& path = arguments.operands[0];
  long replicates = 1;
  if (arguments.operands.size() > 1 &&
      !ReadReplicates(arguments.operands[1], replicates)) {
    Say("REPLICATES must be a whole number from 1 to 2147483647, not '" +
        arguments.operands[1] + "'");
    return kBadInput;
  }

  const bool standard_input = path == "-";
  std::ifstream file;
  if (!standard_input) {
    if (!IsDirectory(path)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
      Say("cannot read design file '" + path + "'");
      return kBadInput;
    }
  }
  const std::string name = standard_input ? "standard input" : path;
  const Design design =
      ReadDesign(standard_input ? std::cin : file,
                 arguments.coded ? Coding::kCodes : Coding::kLevels);
  if (design.problem_count > 0) {
    Report(design, name);
    return kBadInput;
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
    Say("seeded with clock second " + number +
        "; check the results with doe-sim-check --second=" + number);
  }
  Output output;
  if (!RunDesign(design, replicates,
                 OutputSeparator(arguments.separator, design.separator),
                 second, output)) {
    // A reader that stopped reading has all it wants; anything else is
    // worth a word.
    if (output.Error() != EPIPE) {
      Say(std::string("cannot write the results: ") +
          std::strerror(output.Error()));
    }
    return kNotWritten;
  }
  return kWritten;
}
