// doe-sim-check: checks results files, as doe-sim-batch and the web page
// write them, against the runs doe-sim makes at a clock second, and says
// of each file whether every run is genuine.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "table.h"

namespace {

// Handles the command line in one pass, then the files one by one in the order given. TakeOption
// fills Arguments, CheckFile turns a path into a Verdict, and main prints that verdict and folds
// its Status into the exit status. Since no file is opened until the options have been gone
// through, a --second placed after a FILE applies to it too, and a bad option ends the run before
// a verdict is printed.
const char kMe[] = "doe-sim-check";
const char kUsage[] = "usage: doe-sim-check [--second=N] FILE...\n";

// Exit statuses; the highest of the files' is the program's.
constexpr int kGenuine = 0;
constexpr int kNotGenuine = 1;
constexpr int kNotChecked = 2;

const char kHelp[] =
    "\n"
    "Checks each results FILE (experiment,replicate,A,B,C,D,performance, as\n"
    "doe-sim-batch and the web page write them; separated by commas,\n"
    "semicolons with decimal commas, or tabs) against the runs doe-sim makes\n"
    "with its noise seeded at a clock second, and prints one line per file:\n"
    "genuine, with how many runs; or the first run that differs, with the\n"
    "file's performance and the simulated one. A FILE of - is read from\n"
    "standard input.\n"
    "\n"
    "The second is N, or else the number after doe-sim- in the file's name\n"
    "(doe-sim-1797327000.csv, ann_doe-sim-1797327000 (1).csv).\n"
    "\n"
    "Options:\n"
    "  --second=N   check against second N, a whole number from 0 to\n"
    "               9007199254740992 (2^53); of it the low 32 bits seed the "
    "noise\n"
    "  --help       print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file is genuine\n"
    "  1  a file is not genuine, and every other one is genuine or not\n"
    "  2  a file could not be checked (not read, no second, not results in\n"
    "     run order), or a bad option\n";

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// Returns a status that is not negative, so that TakeOption can pass it straight on and main ends
// there.
int BadUsage(const std::string& message) {
  Write(stderr, std::string(kMe) + ": " + message + "\n" + kUsage);
  return kNotChecked;
}

// Checks the file at path (- for standard input).
Verdict CheckFile(const std::string& path, bool given, std::uint64_t second) {
  // A second given overrides the name. Without one, a name that yields none settles the verdict
  // before the file is opened. The parameter second is a copy, so what one name gives does not
  // carry over to the next file.
  if (!given) {
    Verdict none;
    if (!SecondFromName(path, second, none)) return none;
  }
  const bool standard_input = path == "-";
  // Cleared so that the reason reported for a failed open is not one left by an earlier call.
  errno = 0;
  std::FILE* const file =
      standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return Unreadable(std::string("cannot open it: ") + std::strerror(errno));
  }
  FileBytes bytes(file);
  Verdict verdict = CheckResults(bytes, second);
  // A read error replaces the verdict, which rests only on the bytes that came before the error
  // and so cannot speak for the whole file.
  if (bytes.Error() != 0) {
    verdict = Unreadable(std::string("cannot read it: ") +
                         std::strerror(bytes.Error()));
  }
  // Standard input was not opened here, so it is left open.
  if (!standard_input) std::fclose(file);
  return verdict;
}

int Status(const Verdict& verdict) {
  switch (verdict.outcome) {
    case Outcome::kGenuine:
      return kGenuine;
    case Outcome::kDiffers:
      return kNotGenuine;
    case Outcome::kUnreadable:
      break;
  }
  return kNotChecked;
}

struct Arguments {
  bool given = false;  // a second was given
  std::uint64_t second = 0;
  std::vector<std::string> paths;
};

// Takes the option argv[i] (and its value, moving i past it). Returns -1
// to go on, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    Write(stdout, std::string(kUsage) + kHelp);
    return kGenuine;
  }
  // The prefix with its equals sign is 9 characters long, hence the 9s here and below:
  // "--second=12" gives the value "12". The bare form has 8 and takes the next argument instead.
  if (arg.compare(0, 9, "--second=") != 0 && arg != "--second") {
    return BadUsage("unknown option '" + arg + "'");
  }
  std::string value;
  if (arg.size() > 9) {
    value = arg.substr(9);
  } else if (arg == "--second" && i + 1 < argc) {
    // Moves main's own index, as i is a reference; otherwise main would take the value for a path.
    value = argv[++i];
  }
  if (!ParseSecond(value, arguments.second)) {
    return BadUsage(
        "--second must be a whole number from 0 to 9007199254740992 (2^53), "
        "not '" + value + "'");
  }
  arguments.given = true;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first -- is dropped; whatever follows is a path, even "-x.csv". A lone - has size 1
    // and so is a path as well.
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

  // Each verdict is written as it is reached.
  int status = kGenuine;
  for (const std::string& path : paths) {
    const Verdict verdict = CheckFile(path, arguments.given, arguments.second);
    const std::string name = path == "-" ? "standard input" : path;
    Write(stdout, DescribeVerdict(name, verdict) + "\n");
    // Flushed for each file, so that a failed write ends the run with status 2 even when the
    // verdicts so far were genuine.
    if (std::fflush(stdout) != 0) {
      Write(stderr, std::string(kMe) + ": cannot write the verdicts: " +
                        std::strerror(errno) + "\n");
      return kNotChecked;
    }
    const int file_status = Status(verdict);
    // Keeps the highest: files with statuses 0, 2 and 1 give 2.
    if (file_status > status) status = file_status;
  }
  return status;
}
