// The command-line plumbing doe-sim-batch, doe-sim-check, doe-sim-analyze,
// doe-sim-class and the answer key share: one way to say a message, to
// refuse a command line, to write output and find that it failed, to open
// a file and give the reason it cannot be read, and one set of exit
// statuses. Each program keeps its own arguments, help and meanings.

#ifndef DOE_SIM_CLI_H_
#define DOE_SIM_CLI_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "files/design.h"
#include "files/table.h"

// Exit statuses, the same in every program, as grep has them: success
// (and a yes); a negative answer, where a program gives one; trouble: a
// bad option or argument, input that cannot be read or used, or output
// that could not be written.
constexpr int kExitSuccess = 0;
constexpr int kExitNegative = 1;
constexpr int kExitTrouble = 2;

// What a step of reading the command line returns to go on; any other
// value is the exit status, what is wrong having been said.
constexpr int kGoOn = -1;

// Writes text to out as it is. Whether it was written shows at
// Tool::Flush.
void Write(std::FILE* out, const std::string& text);

// The name a file is given in messages: "standard input" for "-", path
// otherwise. It is shown as Where (or DescribeVerdict) shows it.
std::string FileName(const std::string& path);

// Where a message is about: "name, line N: ", or "name: " for line 0 (the
// file as a whole), name shown as ShownText shows it (a path's control
// characters and bytes that are not UTF-8 as \xHH, a backslash as \\).
std::string Where(const std::string& name, long line);

// An argument as a message quotes it: 'text', text shown as ShownText
// shows it.
std::string QuotedArgument(const std::string& text);

// Hands the bytes of the file at path, from the start, to read. Returns ""
// when they were all read as they came, or else why not: "cannot open it:
// No such file or directory", "cannot read it: Is a directory"; what read
// made of them is then worth nothing.
std::string ReadFile(const std::string& path,
                     const std::function<void(ByteSource&)>& read);

// The same for a file named on the command line, where "-" is standard
// input.
std::string ReadInput(const std::string& path,
                      const std::function<void(ByteSource&)>& read);

// Writes text to the file at path whole, or not at all: to a new file in
// path's folder, renamed over path once all of text has been written and
// flushed to the disk; with the permissions of the file it replaces, or
// for a new one those the umask leaves of rw-rw-rw-. Returns "" when it
// has been; or else why not ("cannot write it: No space left on device"),
// the file at path being then as it was and the new file removed.
std::string WriteFile(const std::string& path, const std::string& text);

// Whether standard output is the regular file at path (for "-", the file
// on standard input): the same file, which a program would clobber that
// read path and wrote on standard output. False when either cannot be
// looked at.
bool IsStandardOutput(const std::string& path);

// Takes the option argv[i] and its value: "--NAME=VALUE", or "--NAME" with
// VALUE the next argument (moving i past it). Stores VALUE in value ("" for
// a "--NAME" that is the last argument) and returns true; returns false,
// leaving i and value alone, when argv[i] is not option NAME.
bool TakeValue(const char* name, int argc, char** argv, int& i,
               std::string& value);

// Whether a negative number ("-2") on the command line is an operand or an
// option.
enum class NegativeNumbers { kOperands, kOptions };

// Reads the command line in order, so that the first thing wrong is the
// one reported. Each option (an argument of "-" and more, before an
// argument "--") goes to option, with its index i, which option moves past
// any value it takes (see TakeValue); every other argument goes to operand.
// Returns kGoOn when every argument was taken, or else the first status
// other than kGoOn that option or operand returned.
int ReadCommandLine(
    int argc, char** argv, NegativeNumbers negatives,
    const std::function<int(int argc, char** argv, int& i)>& option,
    const std::function<int(const std::string& operand)>& operand);

// The same for a command line of options and file operands, each a path
// ("-" for standard input): the paths go to paths, in order.
int ReadOptionsAndPaths(
    int argc, char** argv,
    const std::function<int(int argc, char** argv, int& i)>& option,
    std::vector<std::string>& paths);

// The most replicates a program runs or asks for.
constexpr long kMaxReplicates = 2147483647;

// Reads a number of replicates: a whole number from 1 to kMaxReplicates,
// in digits alone. Stores it in replicates and returns true; returns
// false, leaving replicates as it was, for anything else.
bool ParseReplicates(const std::string& text, long& replicates);

// "WHAT must be a whole number from 1 to 2147483647, not 'TEXT'" (see
// QuotedArgument): what is said of a TEXT given as WHAT that
// ParseReplicates refuses.
std::string NotReplicates(const std::string& what, const std::string& text);

// A program, as its messages name it.
class Tool {
 public:
  // name begins every message; usage is the usage, each line ending with a
  // line end. Both must outlive the tool.
  constexpr Tool(const char* name, const char* usage)
      : name_(name), usage_(usage) {}

  // Writes "NAME: message" and a line end on standard error.
  void Say(const std::string& message) const;

  // Says message, then writes the usage on standard error. Returns
  // kExitTrouble.
  int BadUsage(const std::string& message) const;

  // Writes the usage, then help, on standard output. Returns kExitSuccess;
  // or kExitTrouble when it could not be written, having said why (see
  // Flush).
  int Help(const std::string& help) const;

  // Hands all that was written to standard output to the system. Returns
  // true when all of it has been written. Otherwise says why, as
  // CannotWrite does, and returns false, for the caller to end the program
  // with kExitTrouble.
  bool Flush(const char* what) const;

  // Says "cannot write the WHAT: REASON" for the errno error of a failed
  // write, except for a reader that has gone away (EPIPE), which has all it
  // wants: nothing is said of that. Returns kExitTrouble, for the caller to
  // end the program with; it ends nothing itself.
  int CannotWrite(const char* what, int error) const;

  // Reads value, given as --second, into second (see ParseSecond in
  // check.h). Returns kGoOn; or, for a value that is no second,
  // kExitTrouble, having said so with the usage.
  int ReadSecond(const std::string& value, std::uint64_t& second) const;

  // Says each of problems, the first of count that a file called name has,
  // as "NAME, line N: MESSAGE" (see Where), MESSAGE being message(problem),
  // then "NAME: N more problems not shown" for those not kept. A problem
  // has a line, and a message that the form without message says.
  template <typename Problem, typename Message>
  void SayProblems(const std::string& name,
                   const std::vector<Problem>& problems, std::size_t count,
                   Message message) const {
    for (const Problem& problem : problems) {
      Say(Where(name, problem.line) + message(problem));
    }
    SayNotShown(name, problems.size(), count);
  }
  template <typename Problem>
  void SayProblems(const std::string& name,
                   const std::vector<Problem>& problems,
                   std::size_t count) const {
    SayProblems(name, problems, count,
                [](const Problem& problem) { return problem.message; });
  }

  // Says "NAME: N more problems not shown" when count, the problems a file
  // called name has, is more than shown, those said.
  void SayNotShown(const std::string& name, std::size_t shown,
                   std::size_t count) const;

  // Reads the design file at path ("-" for standard input) into design,
  // its levels written as coding has them (see ReadDesign). Returns true
  // when the design can run. Otherwise says why and returns false: why it
  // cannot be read ("NAME: cannot open it: ..."), or its problems as
  // SayProblems says them, NAME being FileName(path). Where a row would
  // read right the other way, and coded_option names the program's option
  // that reads a design as codes, the problem says so: "...; a design of
  // codes 1, 2, 3 runs with --coded" (or "of levels runs without").
  bool LoadDesign(const std::string& path, Coding coding,
                  const char* coded_option, Design& design) const;

 private:
  const char* name_;
  const char* usage_;
};

#endif  // DOE_SIM_CLI_H_
