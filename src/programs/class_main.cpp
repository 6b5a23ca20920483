// doe-sim-class: a class from roster to grades. assign gives each student
// of a roster a clock second of their own and a link to the web page
// pinned to it; grade finds, for each student, the results file they
// handed in and whether its runs are their own, genuine and complete.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "class/grading.h"
#include "class/handins.h"
#include "class/roster.h"
#include "files/design.h"
#include "files/table.h"
#include "programs/cli.h"

namespace {

const char kUsage[] =
    "usage: doe-sim-class assign [--page=URL] [-o FILE] ROSTER\n"
    "       doe-sim-class grade [--design=FILE [--replicates=N]] ROSTER "
    "FILE...\n";
constexpr Tool kTool("doe-sim-class", kUsage);

// Exit statuses.
constexpr int kDone = kExitSuccess;        // written; every student passes
constexpr int kNotPassed = kExitNegative;  // grade: a student has no genuine
                                           // file
constexpr int kBadInput = kExitTrouble;    // a bad roster, design or option;
                                           // hand-ins that cannot be used;
                                           // or the output not written

// The help, up to the grades' columns (GradeColumns), and after them.
const char kHelpBeforeColumns[] =
    "\n"
    "assign reads a roster (CSV or tab-separated, a header with a column\n"
    "name; other columns are kept) and writes it on standard output with a\n"
    "column second, a clock second of each student's own (one they already\n"
    "have is kept), and a column link, the web page pinned to that second:\n"
    "URL#second=N&name=NAME. A ROSTER of - is read from standard input.\n"
    "With -o FILE it writes the roster to FILE instead, whole or not at all:\n"
    "-o class.csv class.csv updates the roster class.csv in place.\n"
    "\n"
    "grade checks each results FILE handed in, as doe-sim-check does, against\n"
    "the roster that assign wrote: a file is the student's its path names\n"
    "beyond doubt (by their whole name, or by an id where a course site's\n"
    "layout puts one; a number alone is no evidence), or else the student's\n"
    "at whose second its runs are genuine. A file that is nobody's for\n"
    "certain lowers nobody's grade: it gets a row of its own, with what its\n"
    "runs show. It writes a row per student, in the roster's order, then\n"
    "one per file not in them (a student's other files, files that are\n"
    "no student's): ";

const char kHelpAfterColumns[] =
    ". The\n"
    "verdict is genuine, not genuine (with the first run that differs),\n"
    "another student's data (with whose), no file, or cannot be checked\n"
    "(with why). A FILE that is a folder stands for the files named .csv,\n"
    ".tsv or .txt in it and in its folders; a FILE named .zip (a course\n"
    "site's download) for the entries so named in it, read in place, as\n"
    "ZIP/ENTRY. An entry whose path would leave the zip, or whose name is\n"
    "not UTF-8 text or holds control characters, is refused and not "
    "graded.\n"
    "\n"
    "Options:\n"
    "  --page=URL        assign: the web page's address (default: the page\n"
    "                    each student's link opens, or doe-sim.html)\n"
    "  -o FILE, --output=FILE\n"
    "                    assign: write the roster to FILE, not standard "
    "output\n"
    "  --design=FILE     grade: say whether each file holds every row of the\n"
    "                    design FILE, in any order (complete: yes, or what "
    "is short)\n"
    "  --replicates=N    grade: ... each row N times at least (default 1)\n"
    "  --help            print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  assign: the roster was written; grade: every student has a\n"
    "     genuine file of their own, complete with --design\n"
    "  1  grade: a student has not\n"
    "  2  a bad roster, design, option or argument, or the output could not\n"
    "     be written; grade: also a zip that could not be read, or an entry\n"
    "     refused (the grades of the rest are written)\n";

// Files read from disk.
class DiskFiles : public FileReader {
 public:
  std::string Read(const std::string& path,
                   const std::function<void(ByteSource&)>& read) override {
    return ReadFile(path, read);
  }
};

struct Arguments {
  std::string command;
  bool page_given = false;
  std::string page = "doe-sim.html";
  bool output_given = false;
  std::string output;
  bool design_given = false;
  std::string design;
  bool replicates_given = false;
  std::string replicates;
  std::vector<std::string> operands;
};

// Takes the option argv[i] (and its value, moving i past it). Returns
// kGoOn, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    std::string help = kHelpBeforeColumns;
    const char* comma = "";
    for (const GradeColumn& column : GradeColumns()) {
      help += comma;
      help += column.name;
      comma = ",";
    }
    return kTool.Help(help + kHelpAfterColumns);
  }
  if (TakeValue("page", argc, argv, i, arguments.page)) {
    arguments.page_given = true;
  } else if (TakeValue("output", argc, argv, i, arguments.output)) {
    arguments.output_given = true;
  } else if (arg == "-o") {
    arguments.output = i + 1 < argc ? argv[++i] : "";
    arguments.output_given = true;
  } else if (TakeValue("design", argc, argv, i, arguments.design)) {
    arguments.design_given = true;
  } else if (TakeValue("replicates", argc, argv, i, arguments.replicates)) {
    arguments.replicates_given = true;
  } else {
    return kTool.BadUsage("unknown option " + QuotedArgument(arg));
  }
  return kGoOn;
}

// Whether the command and its operands and options go together. Returns
// kGoOn when they do, or the exit status, having said what is wrong.
int CheckCommand(const Arguments& arguments) {
  const std::string& command = arguments.command;
  const bool assign = command == "assign";
  if (command.empty()) {
    return kTool.BadUsage("no command given: assign or grade");
  }
  if (!assign && command != "grade") {
    return kTool.BadUsage("unknown command " + QuotedArgument(command) +
                          ": assign or grade");
  }
  if (assign && arguments.design_given) {
    return kTool.BadUsage("--design is an option of grade, not assign");
  }
  if (assign && arguments.replicates_given) {
    return kTool.BadUsage("--replicates is an option of grade, not assign");
  }
  if (!assign && arguments.page_given) {
    return kTool.BadUsage("--page is an option of assign, not grade");
  }
  if (!assign && arguments.output_given) {
    return kTool.BadUsage("-o is an option of assign, not grade");
  }
  if (arguments.operands.empty()) return kTool.BadUsage("no roster given");
  if (assign && arguments.operands.size() > 1) {
    return kTool.BadUsage("too many arguments: assign takes one roster");
  }
  if (!assign && arguments.operands.size() == 1) {
    return kTool.BadUsage("no results file given");
  }
  return kGoOn;
}

// Reads the command line into arguments, in order: what is wrong first is
// reported. Returns kGoOn, or the exit status, having printed the help or
// what is wrong.
int ReadArguments(int argc, char** argv, Arguments& arguments) {
  const int status = ReadCommandLine(
      argc, argv, NegativeNumbers::kOptions,
      [&arguments](int count, char** values, int& i) {
        return TakeOption(count, values, i, arguments);
      },
      [&arguments](const std::string& operand) {
        if (arguments.command.empty()) {
          arguments.command = operand;
        } else {
          arguments.operands.push_back(operand);
        }
        return kGoOn;
      });
  return status != kGoOn ? status : CheckCommand(arguments);
}

// Reads the roster at path (- for standard input) into roster; returns
// false, having said why, when it cannot be used.
bool LoadRoster(const std::string& path, RosterUse use, Roster& roster) {
  const std::string name = FileName(path);
  const std::string error = ReadInput(
      path, [&](ByteSource& bytes) { roster = ReadRoster(bytes, use); });
  if (!error.empty()) {
    kTool.Say(Where(name, 0) + error);
    return false;
  }
  kTool.SayProblems(name, roster.problems, roster.problem_count);
  for (const Problem& note : roster.notes) {
    kTool.Say(Where(name, note.line) + note.message);
  }
  return roster.problem_count == 0;
}

// Writes text on standard output; returns false, having said why, when it
// cannot.
bool Publish(const std::string& text, const char* what) {
  Write(stdout, text);
  return kTool.Flush(what);
}

int Assign(const Arguments& arguments) {
  const std::string& page = arguments.page;
  if (page.empty() || page.find('#') != std::string::npos) {
    return kTool.BadUsage(
        "--page must be the page's address, without a #, not " +
        QuotedArgument(page));
  }
  if (arguments.output_given && arguments.output.empty()) {
    return kTool.BadUsage("-o needs the file to write the roster to");
  }
  // Written on standard output, the roster would be lost: the shell has
  // emptied it already for "> ROSTER", and would have it twice for ">>".
  const std::string& path = arguments.operands[0];
  if (!arguments.output_given && IsStandardOutput(path)) {
    kTool.Say(path == "-" ? "standard output is the roster on standard "
                            "input: write it with -o FILE"
                          : "standard output is the roster " + path +
                                ": write it with -o " + path);
    return kBadInput;
  }
  Roster roster;
  if (!LoadRoster(path, RosterUse::kAssign, roster)) return kBadInput;
  std::random_device device;
  const std::time_t now = std::time(nullptr);
  AssignSeconds(roster, now > 0 ? static_cast<std::uint64_t>(now) : 0,
                [&device](std::uint64_t first, std::uint64_t last) {
                  return std::uniform_int_distribution<std::uint64_t>(
                      first, last)(device);
                });
  const LinkPages pages =
      arguments.page_given ? LinkPages::kReplace : LinkPages::kKeep;
  const std::string relative = RelativeLinks(roster, page, pages);
  if (!relative.empty()) kTool.Say(relative);
  const std::string text = AssignedRoster(roster, page, pages);
  if (!arguments.output_given) {
    return Publish(text, "roster") ? kDone : kBadInput;
  }
  const std::string error = WriteFile(arguments.output, text);
  if (!error.empty()) {
    kTool.Say(arguments.output + ": " + error);
    return kBadInput;
  }
  return kDone;
}

int Grade(const Arguments& arguments) {
  long replicates = 1;
  if (arguments.replicates_given) {
    if (!arguments.design_given) {
      return kTool.BadUsage("--replicates needs --design");
    }
    if (!ParseReplicates(arguments.replicates, replicates)) {
      return kTool.BadUsage(
          NotReplicates("--replicates", arguments.replicates));
    }
  }
  if (arguments.design_given && arguments.design.empty()) {
    return kTool.BadUsage("--design needs a design file");
  }
  Roster roster;
  if (!LoadRoster(arguments.operands[0], RosterUse::kGrade, roster)) {
    return kBadInput;
  }
  Design design;
  if (arguments.design_given &&
      !kTool.LoadDesign(arguments.design, Coding::kAutomatic, nullptr,
                        design)) {
    return kBadInput;
  }
  const HandIns hand_ins = FindHandIns(std::vector<std::string>(
      arguments.operands.begin() + 1, arguments.operands.end()));
  bool trouble = false;
  for (const HandInNote& note : hand_ins.notes) {
    kTool.Say(Where(FileName(note.path), 0) + note.message);
    trouble = trouble || note.trouble;
  }
  DiskFiles disk;
  HandInFiles files(hand_ins, disk);
  ClassGrading grading(roster, arguments.design_given ? &design.rows : nullptr,
                       replicates, files);
  for (std::size_t i = 0; i < hand_ins.paths.size(); ++i) {
    grading.Grade(hand_ins.paths[i], hand_ins.named_from[i]);
  }
  const Grades grades = grading.Result();
  for (const std::string& warning : grades.warnings) kTool.Say(warning);
  if (!Publish(GradesTable(grades, roster.separator, roster.byte_order_mark),
               "grades")) {
    return kBadInput;
  }
  if (trouble) return kBadInput;
  return grades.passed ? kDone : kNotPassed;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  const int status = ReadArguments(argc, argv, arguments);
  if (status != kGoOn) return status;
  return arguments.command == "assign" ? Assign(arguments) : Grade(arguments);
}
