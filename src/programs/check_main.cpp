// doe-sim-check: checks results files, as doe-sim-batch and the web page
// write them, against the runs doe-sim makes at a clock second, and says
// of each file whether every run is genuine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "files/results.h"
#include "files/seconds.h"
#include "files/table.h"
#include "format.h"
#include "programs/cli.h"

namespace {

const char kUsage[] = "usage: doe-sim-check [--second=N] FILE...\n";
constexpr Tool kTool("doe-sim-check", kUsage);

// Exit statuses; the highest of the files' is the program's.
constexpr int kGenuine = kExitSuccess;
constexpr int kNotGenuine = kExitNegative;
constexpr int kNotChecked = kExitTrouble;

const char kHelpBeforeHeader[] =
    "\n"
    "Checks each results FILE (";
const char kHelpBeforeSecond[] =
    ", as\n"
    "doe-sim-batch and the web page write them; separated by commas,\n"
    "semicolons with decimal commas, or tabs) against the runs doe-sim makes\n"
    "with its noise seeded at a clock second, and prints one line per file:\n"
    "genuine, with how many runs; or the first run that differs, with the\n"
    "file's performance and the simulated one; and the second, and whether\n"
    "it was given or taken from the file's name. A design, a table that\n"
    "doe-sim-analyze wrote, or a transcript of doe-sim is named as such. A\n"
    "FILE of - is read from standard input.\n"
    "\n"
    "The second is N, or else the number after doe-sim- in the file's name\n"
    "(doe-sim-1797327000.csv, ann_doe-sim-1797327000 (1).csv).\n"
    "\n"
    "Options:\n"
    "  --second=N   check against second N, a whole number from 0 to\n"
    "               ";
const char kHelpAfterSecond[] =
    "; of it the low 32 bits seed the noise\n"
    "  --help       print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file is genuine\n"
    "  1  a file is not genuine, and every other one is genuine or not\n"
    "  2  a file could not be checked (not read, no second, not results in\n"
    "     run order, or another kind of file), a bad option, or the output\n"
    "     could not be written\n";

// Checks the file at path (- for standard input), at the second given or
// else at the second its name gives (see SecondToCheckAt). A file without
// a second is looked at only to say what it is, when it is not results.
Verdict CheckPath(const std::string& path, const HeldSeconds& held) {
  std::uint64_t second = 0;
  SecondFrom from = SecondFrom::kUnsaid;
  Verdict none;
  const bool found = SecondToCheckAt(path, held, second, from, none);
  Verdict verdict;
  const std::string error = ReadInput(path, [&](ByteSource& bytes) {
    verdict = found ? CheckFile(bytes, second, from)
                    : CheckWithoutSecond(bytes, none);
  });
  if (!error.empty()) return found ? Unreadable(error) : none;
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
  HeldSeconds held{std::nullopt, std::nullopt,
                   "no second: give --second=N, or keep doe-sim-SECOND in "
                   "its name"};
  std::vector<std::string> paths;
};

// Takes the option argv[i] (and its value, moving i past it). Returns
// kGoOn, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    return kTool.Help(kHelpBeforeHeader + std::string(kResultsHeader) +
                      kHelpBeforeSecond + PowerOfTwoText(kMaxSecondPower) +
                      kHelpAfterSecond);
  }
  std::string value;
  if (!TakeValue("second", argc, argv, i, value)) {
    return kTool.BadUsage("unknown option " + QuotedArgument(arg));
  }
  std::uint64_t second = 0;
  const int status = kTool.ReadSecond(value, second);
  arguments.held.given = second;
  return status;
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

  // Each verdict is written as it is reached.
  int status = kGenuine;
  for (const std::string& path : paths) {
    const Verdict verdict = CheckPath(path, arguments.held);
    Write(stdout, DescribeVerdict(FileName(path), verdict) + "\n");
    if (!kTool.Flush("verdicts")) return kExitTrouble;
    const int file_status = Status(verdict);
    if (file_status > status) status = file_status;
  }
  return status;
}
