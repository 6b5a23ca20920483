/*
 * Carries out the steps that the programs' command lines, input, output and messages go through.
 * ReadCommandLine walks the arguments and hands each to a callback, which can use TakeValue for an
 * option's value; any status but kGoOn travels straight back to the caller. Input reaches a
 * callback as a ByteSource, and a failure comes back as text, empty for success. Standard output
 * is checked late: Write ignores failures, so Tool::Flush has to be called before a program
 * reports success.
 */
#include "programs/cli.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "escape.h"
#include "files/seconds.h"
#include "format.h"

namespace {

// Hands the bytes of file to read; returns "" or why they could not all
// be read.
std::string ReadAll(std::FILE* file,
                    const std::function<void(ByteSource&)>& read) {
  // The error is asked for only once read has returned, because the bytes are fetched while read
  // consumes them.
  FileBytes bytes(file);
  read(bytes);
  if (bytes.Error() != 0) {
    return std::string("cannot read it: ") + std::strerror(bytes.Error());
  }
  return "";
}

// The permissions a file written over the file at path is given: those of
// the file there, or those the umask leaves of rw-rw-rw- for a new one.
mode_t ModeFor(const std::string& path) {
  struct stat old {};
  // The mask keeps the nine permission bits and drops the file type and the set-user-ID,
  // set-group-ID and sticky bits.
  if (stat(path.c_str(), &old) == 0) return old.st_mode & 0777;
  // The umask can be read only by setting it, so the second call puts the old one back. A umask of
  // 022 gives 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes all of text to the file open as descriptor; returns 0, or the
// errno error of the write that failed.
int WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than it is offered, so each turn goes on from done. A call
    // interrupted by a signal before it wrote anything is simply repeated.
    const ssize_t wrote =
        write(descriptor, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno and would loop for ever, so it counts as EIO.
    if (wrote <= 0) return wrote < 0 ? errno : EIO;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

}  // namespace

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

std::string FileName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::string Where(const std::string& name, long line) {
  const std::string shown = ShownText(name);
  return line > 0 ? shown + ", line " + std::to_string(line) + ": "
                  : shown + ": ";
}

std::string QuotedArgument(const std::string& text) {
  return '\'' + ShownText(text) + '\'';
}

std::string ReadFile(const std::string& path,
                     const std::function<void(ByteSource&)>& read) {
  // Cleared so that an old error is not given as the reason if fopen fails without setting errno.
  errno = 0;
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::string("cannot open it: ") + std::strerror(errno);
  }
  std::string error = ReadAll(file, read);
  std::fclose(file);
  return error;
}

std::string ReadInput(const std::string& path,
                      const std::function<void(ByteSource&)>& read) {
  return path == "-" ? ReadAll(stdin, read) : ReadFile(path, read);
}

std::string WriteFile(const std::string& path, const std::string& text) {
  // A hidden file beside path, named after it: on the same file system, so
  // that the rename replaces path at once.
  const std::size_t slash = path.rfind('/');
  // For "out/class.csv" base is 4 and the pattern "out/.class.csv.XXXXXX"; without a slash base is
  // 0 and the file goes in the current folder.
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string pattern =
      path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
  // mkstemp writes the name it chose over the X's, so it needs a writable buffer ending in a null;
  // the rename and unlink below use that name.
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    return std::string("cannot write it: ") + std::strerror(errno);
  }
  int error = WriteAll(descriptor, text);
  // mkstemp opens the file for its owner alone. The mode is set before the rename, so path never
  // shows the new text with the wrong permissions.
  if (error == 0 && fchmod(descriptor, ModeFor(path)) != 0) error = errno;
  if (error == 0 && fsync(descriptor) != 0) error = errno;
  // The descriptor is closed whatever happened before, but an earlier error is kept as the one to
  // report.
  if (close(descriptor) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.data(), path.c_str()) != 0) {
    error = errno;
  }
  if (error == 0) return "";
  unlink(temporary.data());
  return std::string("cannot write it: ") + std::strerror(error);
}

bool IsStandardOutput(const std::string& path) {
  struct stat out {};
  struct stat file {};
  // A terminal, pipe or device is no file that output could overwrite, so the answer is false.
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  const int looked = path == "-" ? fstat(STDIN_FILENO, &file)
                                 : stat(path.c_str(), &file);
  // Device and inode together identify a file, so another spelling of the path, a symbolic link or
  // a hard link is recognised too.
  return looked == 0 && file.st_dev == out.st_dev &&
         file.st_ino == out.st_ino;
}

bool TakeValue(const char* name, int argc, char** argv, int& i,
               std::string& value) {
  const std::string arg = argv[i];
  const std::string option = std::string("--") + name;
  // The "=" is part of the comparison, so "--pages=x" is not taken for "--page". Only the first
  // "=" splits: "--page=a?b=c" gives "a?b=c".
  if (arg.compare(0, option.size() + 1, option + "=") == 0) {
    value = arg.substr(option.size() + 1);
  } else if (arg == option) {
    value = i + 1 < argc ? argv[++i] : "";
  } else {
    return false;
  }
  return true;
}

int ReadCommandLine(
    int argc, char** argv, NegativeNumbers negatives,
    const std::function<int(int argc, char** argv, int& i)>& option,
    const std::function<int(const std::string& operand)>& operand) {
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is not dashed, so it reaches operand as standard input's name.
    const bool dashed = arg.size() > 1 && arg[0] == '-';
    const bool number = dashed && arg[1] >= '0' && arg[1] <= '9';
    int status = kGoOn;
    // Only the first "--" is swallowed; a later one is an operand like any other.
    if (options && arg == "--") {
      options = false;
    } else if (options && dashed &&
               !(number && negatives == NegativeNumbers::kOperands)) {
      status = option(argc, argv, i);
    } else {
      status = operand(arg);
    }
    if (status != kGoOn) return status;
  }
  return kGoOn;
}

int ReadOptionsAndPaths(
    int argc, char** argv,
    const std::function<int(int argc, char** argv, int& i)>& option,
    std::vector<std::string>& paths) {
  return ReadCommandLine(argc, argv, NegativeNumbers::kOptions, option,
                         [&paths](const std::string& path) {
                           paths.push_back(path);
                           return kGoOn;
                         });
}

bool ParseReplicates(const std::string& text, long& replicates) {
  // from_chars alone would accept a minus sign and stop quietly at the first other character, as
  // in "12x".
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const char* const end = text.data() + text.size();
  long value = 0;
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // Too many digits for a long show in read.ec; where long has 64 bits, 2147483648 still parses
  // and is refused by the upper bound.
  if (read.ec != std::errc() || read.ptr != end || value < 1 ||
      value > kMaxReplicates) {
    return false;
  }
  replicates = value;
  return true;
}

std::string NotReplicates(const std::string& what, const std::string& text) {
  return what + " must be a whole number from 1 to " +
         std::to_string(kMaxReplicates) + ", not " + QuotedArgument(text);
}

void Tool::Say(const std::string& message) const {
  Write(stderr, std::string(name_) + ": " + message + "\n");
}

int Tool::BadUsage(const std::string& message) const {
  Say(message);
  Write(stderr, usage_);
  return kExitTrouble;
}

int Tool::Help(const std::string& help) const {
  Write(stdout, usage_ + help);
  return Flush("help") ? kExitSuccess : kExitTrouble;
}

bool Tool::Flush(const char* what) const {
  // ferror catches a write that failed earlier, when the buffer filled, even if this last flush
  // succeeds.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  CannotWrite(what, errno != 0 ? errno : EIO);
  return false;
}

int Tool::CannotWrite(const char* what, int error) const {
  if (error != EPIPE) {
    Say(std::string("cannot write the ") + what + ": " + std::strerror(error));
  }
  return kExitTrouble;
}

int Tool::ReadSecond(const std::string& value, std::uint64_t& second) const {
  if (ParseSecond(value, second)) return kGoOn;
  return BadUsage("--second must be a whole number from 0 to " +
                  PowerOfTwoText(kMaxSecondPower) + ", not " +
                  QuotedArgument(value));
}

void Tool::SayNotShown(const std::string& name, std::size_t shown,
                       std::size_t count) const {
  // The test also keeps the unsigned subtraction from wrapping. With 25 problems and 20 shown, 5
  // are reported.
  if (count > shown) {
    Say(Where(name, 0) + std::to_string(count - shown) +
        " more problems not shown");
  }
}

bool Tool::LoadDesign(const std::string& path, Coding coding,
                      const char* coded_option, Design& design) const {
  const std::string name = FileName(path);
  const std::string error = ReadInput(path, [&](ByteSource& bytes) {
    design = ReadDesign(bytes, coding);
  });
  if (!error.empty()) {
    Say(Where(name, 0) + error);
    return false;
  }
  SayProblems(name, design.problems, design.problem_count,
              [&design, coded_option](const DesignProblem& problem) {
                // Without an option name to suggest, the hint about the other coding is left out.
                if (coded_option == nullptr || !problem.other_coding_fits) {
                  return problem.message;
                }
                return problem.message +
                       (design.coded ? "; a design of levels runs without "
                                     : "; a design of codes 1, 2, 3 runs with ") +
                       coded_option;
              });
  // The full count decides, not the number of problems kept for showing.
  return design.problem_count == 0;
}
