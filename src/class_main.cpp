// doe-sim-class: a class from roster to grades. assign gives each student
// of a roster a clock second of their own and a link to the web page
// pinned to it; grade finds, for each student, the results file they
// handed in and whether its runs are their own, genuine and complete.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "check.h"
#include "design.h"
#include "grading.h"
#include "roster.h"
#include "table.h"

namespace {

const char kMe[] = "doe-sim-class";
const char kUsage[] =
    "usage: doe-sim-class assign [--page=URL] ROSTER\n"
    "       doe-sim-class grade [--design=FILE [--replicates=N]] ROSTER "
    "FILE...\n";
constexpr long kMaxReplicates = 2147483647;

// Exit statuses.
constexpr int kDone = 0;       // written; every student passes
constexpr int kNotPassed = 1;  // grade: a student has no genuine file
constexpr int kBadInput = 2;   // a bad roster, design or option; not written

const char kHelp[] =
    "\n"
    "assign reads a roster (CSV or tab-separated, a header with a column\n"
    "name; other columns are kept) and writes it on standard output with a\n"
    "column second, a clock second of each student's own (one they already\n"
    "have is kept), and a column link, the web page pinned to that second:\n"
    "URL#second=N&name=NAME. A ROSTER of - is read from standard input.\n"
    "\n"
    "grade checks each results FILE handed in, as doe-sim-check does, against\n"
    "the roster that assign wrote: a file is the student's whose name (or id,\n"
    "in a column id) is in its path, or else the student's at whose second\n"
    "its runs are genuine. It writes a row per student, in the roster's\n"
    "order, then one per file not in them (a student's other files, files\n"
    "that are no student's): name,second,file,verdict,runs,complete. The\n"
    "verdict is genuine, not genuine (with the first run that differs),\n"
    "another student's data (with whose), no file, or cannot be checked\n"
    "(with why).\n"
    "\n"
    "Options:\n"
    "  --page=URL        assign: the web page's address (default "
    "doe-sim.html)\n"
    "  --design=FILE     grade: say whether each file holds every row of the\n"
    "                    design FILE, in order (complete: yes, or what is "
    "missing)\n"
    "  --replicates=N    grade: ... each row N times at least (default 1)\n"
    "  --help            print this help and exit\n"
    "\n"
    "Exit status:\n"
    "  0  assign: the roster was written; grade: every student has a\n"
    "     genuine file of their own, complete with --design\n"
    "  1  grade: a student has not\n"
    "  2  a bad roster, design, option or argument, or the output could not\n"
    "     be written\n";

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void Say(const std::string& message) {
  Write(stderr, std::string(kMe) + ": " + message + "\n");
}

int BadUsage(const std::string& message) {
  Say(message);
  Write(stderr, kUsage);
  return kBadInput;
}

// Files read from disk (- for standard input when standard_input is set).
class DiskFiles : public FileReader {
 public:
  explicit DiskFiles(bool standard_input = false)
      : standard_input_(standard_input) {}

  std::string Read(const std::string& path,
                   const std::function<void(ByteSource&)>& read) override {
    const bool from_input = standard_input_ && path == "-";
    errno = 0;
    std::FILE* const file = from_input ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      return std::string("cannot open it: ") + std::strerror(errno);
    }
    FileBytes bytes(file);
    read(bytes);
    if (!from_input) std::fclose(file);
    if (bytes.Error() != 0) {
      return std::string("cannot read it: ") + std::strerror(bytes.Error());
    }
    return "";
  }

 private:
  bool standard_input_;
};

struct Arguments {
  std::string command;
  bool page_given = false;
  std::string page = "doe-sim.html";
  bool design_given = false;
  std::string design;
  bool replicates_given = false;
  std::string replicates;
  std::vector<std::string> operands;
};

// Takes the value of option name at argv[i] ("--name=VALUE", or "--name"
// and VALUE next, moving i past it) into value; returns false when arg is
// not that option.
bool TakeValue(const char* name, int argc, char** argv, int& i,
               std::string& value, bool& given) {
  const std::string arg = argv[i];
  const std::string option = std::string("--") + name;
  if (arg.compare(0, option.size() + 1, option + "=") == 0) {
    value = arg.substr(option.size() + 1);
  } else if (arg == option) {
    value = i + 1 < argc ? argv[++i] : "";
  } else {
    return false;
  }
  given = true;
  return true;
}

// Takes the option argv[i] (and its value, moving i past it). Returns -1
// to go on, or the exit status, having printed the help or what is wrong.
int TakeOption(int argc, char** argv, int& i, Arguments& arguments) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") {
    Write(stdout, std::string(kUsage) + kHelp);
    return kDone;
  }
  if (TakeValue("page", argc, argv, i, arguments.page, arguments.page_given) ||
      TakeValue("design", argc, argv, i, arguments.design,
                arguments.design_given) ||
      TakeValue("replicates", argc, argv, i, arguments.replicates,
                arguments.replicates_given)) {
    return -1;
  }
  return BadUsage("unknown option '" + arg + "'");
}

// Whether the command and its operands and options go together. Returns
// -1 when they do, or the exit status, having said what is wrong.
int CheckCommand(const Arguments& arguments) {
  const std::string& command = arguments.command;
  const bool assign = command == "assign";
  if (command.empty()) return BadUsage("no command given: assign or grade");
  if (!assign && command != "grade") {
    return BadUsage("unknown command '" + command + "': assign or grade");
  }
  if (assign && arguments.design_given) {
    return BadUsage("--design is an option of grade, not assign");
  }
  if (assign && arguments.replicates_given) {
    return BadUsage("--replicates is an option of grade, not assign");
  }
  if (!assign && arguments.page_given) {
    return BadUsage("--page is an option of assign, not grade");
  }
  if (arguments.operands.empty()) return BadUsage("no roster given");
  if (assign && arguments.operands.size() > 1) {
    return BadUsage("too many arguments: assign takes one roster");
  }
  if (!assign && arguments.operands.size() == 1) {
    return BadUsage("no results file given");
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
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      const int status = TakeOption(argc, argv, i, arguments);
      if (status >= 0) return status;
    } else if (arguments.command.empty()) {
      arguments.command = arg;
    } else {
      arguments.operands.push_back(arg);
    }
  }
  return CheckCommand(arguments);
}

// Reads REPLICATES: a whole number from 1 to kMaxReplicates, in digits
// alone. Returns false for anything else.
bool ReadReplicates(const std::string& text, long& replicates) {
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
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

// "name, line N: " or "name: ".
std::string Where(const std::string& name, long line) {
  return line > 0 ? name + ", line " + std::to_string(line) + ": " : name + ": ";
}

// Reads the roster at path into roster; returns false, having said why,
// when it cannot be used.
bool LoadRoster(const std::string& path, RosterUse use, Roster& roster) {
  const std::string name = path == "-" ? "standard input" : path;
  DiskFiles files(true);
  const std::string error = files.Read(
      path, [&](ByteSource& bytes) { roster = ReadRoster(bytes, use); });
  if (!error.empty()) {
    Say(name + ": " + error);
    return false;
  }
  for (const Problem& problem : roster.problems) {
    Say(Where(name, problem.line) + problem.message);
  }
  if (roster.problem_count > roster.problems.size()) {
    Say(name + ": " +
        std::to_string(roster.problem_count - roster.problems.size()) +
        " more problems not shown");
  }
  return roster.problem_count == 0;
}

// Reads the design at path into design; returns false, having said why,
// when it cannot run.
bool LoadDesign(const std::string& path, Design& design) {
  DiskFiles files;
  const std::string error = files.Read(path, [&](ByteSource& bytes) {
    design = ReadDesign(bytes, Coding::kAutomatic);
  });
  if (!error.empty()) {
    Say(path + ": " + error);
    return false;
  }
  for (const DesignProblem& problem : design.problems) {
    Say(Where(path, problem.line) + problem.message);
  }
  if (design.problem_count > design.problems.size()) {
    Say(path + ": " +
        std::to_string(design.problem_count - design.problems.size()) +
        " more problems not shown");
  }
  return design.problem_count == 0;
}

// Writes text on standard output; returns false, having said why, when it
// cannot.
bool Publish(const std::string& text, const char* what) {
  Write(stdout, text);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  if (errno != EPIPE) {
    Say(std::string("cannot write the ") + what + ": " + std::strerror(errno));
  }
  return false;
}

int Assign(const Arguments& arguments) {
  const std::string& page = arguments.page;
  if (page.empty() || page.find('#') != std::string::npos) {
    return BadUsage("--page must be the page's address, without a #, not '" +
                    page + "'");
  }
  Roster roster;
  if (!LoadRoster(arguments.operands[0], RosterUse::kAssign, roster)) {
    return kBadInput;
  }
  std::random_device device;
  const std::time_t now = std::time(nullptr);
  AssignSeconds(roster, now > 0 ? static_cast<std::uint64_t>(now) : 0,
                [&device](std::uint64_t first, std::uint64_t last) {
                  return std::uniform_int_distribution<std::uint64_t>(
                      first, last)(device);
                });
  return Publish(AssignedRoster(roster, page), "roster") ? kDone : kBadInput;
}

int Grade(const Arguments& arguments) {
  long replicates = 1;
  if (arguments.replicates_given) {
    if (!arguments.design_given) {
      return BadUsage("--replicates needs --design");
    }
    if (!ReadReplicates(arguments.replicates, replicates)) {
      return BadUsage(
          "--replicates must be a whole number from 1 to 2147483647, not '" +
          arguments.replicates + "'");
    }
  }
  if (arguments.design_given && arguments.design.empty()) {
    return BadUsage("--design needs a design file");
  }
  Roster roster;
  if (!LoadRoster(arguments.operands[0], RosterUse::kGrade, roster)) {
    return kBadInput;
  }
  Design design;
  if (arguments.design_given && !LoadDesign(arguments.design, design)) {
    return kBadInput;
  }
  const std::vector<std::string> paths(arguments.operands.begin() + 1,
                                       arguments.operands.end());
  DiskFiles files;
  const Grades grades =
      GradeClass(roster, paths, arguments.design_given ? &design.rows : nullptr,
                 replicates, files);
  if (!Publish(GradesTable(grades, roster.separator, roster.byte_order_mark),
               "grades")) {
    return kBadInput;
  }
  return grades.passed ? kDone : kNotPassed;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  const int status = ReadArguments(argc, argv, arguments);
  if (status >= 0) return status;
  return arguments.command == "assign" ? Assign(arguments) : Grade(arguments);
}
