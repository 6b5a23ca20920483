#include "dialogue.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "factors.h"
#include "format.h"
#include "prompts.h"
#include "reply.h"
#include "run.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

const char* const kRefusal[4] = {
    "\n\tThe value entered is not valid for factor A.\n\n",
    "\n\tThe value entered is not valid for factor B.\n\n",
    "\n\tThe value entered is not valid for factor C.\n\n",
    "\n\tThe value entered is not valid for factor D.\n\n",
};
const char kResultLabel[] = "The observed performance of this run is:\t";
const char kRepeatQuestion[] =
    "Would you like to repeat the analysis of this configuration "
    "(0=no, 1=yes)?\n";
const char kAnotherQuestion[] =
    "Would you like to perform another experiment (0=no, 1=yes)?\n";
const char kZeroOrOne[] = "\n\tValid inputs are 0 and 1 only.\n";
const char kEndOfInput[] = "\n\tEnd of input; the program ends.\n";

// Fills a configuration before any level is read. It is no level of any
// factor, so a factor whose read fails stays unaccepted.
const double kNoLevel = std::numeric_limits<double>::min();

// Hands size bytes to standard output in one system call where it takes
// them whole. Returns false when they cannot be written.
bool WriteOut(const char* data, std::size_t size) {
#if defined(__unix__) || defined(__APPLE__)
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
#else
  // Elsewhere through the C library, unbuffered (see main).
  return std::fwrite(data, 1, size, stdout) == size;
#endif
}

// The dialogue with the user, from the first prompt to the end.
class Dialogue {
 public:
  Dialogue(std::FILE* in, DialogueEvents& events) : in_(in), events_(events) {}

  // Returns the exit status (see RunDialogue).
  int Run();

 private:
  // Each returns false when the dialogue must end: the output cannot be
  // written, or the input has ended.

  // Adds size bytes of text to the line.
  bool Put(const char* text, std::size_t size);
  // Ends the line and hands it to the system.
  bool EndLine();
  bool WriteLine(const char* text);
  // Deals with a read that formed no usable number.
  bool RecoverFromFailedRead();
  // Asks for factor's level until the reply is one of its levels.
  bool AskLevel(int factor, double& level);
  // Asks question until the reply is 0 or 1, and leaves it in reply.
  bool AskZeroOrOne(const char* question, Asked asked, bool& yes);
  // Runs the configuration, repeated for as long as the user asks.
  bool RunConfiguration(const Configuration& configuration);

  std::FILE* in_;
  DialogueEvents& events_;
  std::uint64_t experiment_ = 0;
  // The line being written. Each line goes to the system in one piece as
  // it ends, so what is printed is out at once.
  char line_[128] = {};
  std::size_t line_size_ = 0;
};

bool Dialogue::Put(const char* text, std::size_t size) {
  while (size > 0) {
    const std::size_t room = sizeof line_ - 1 - line_size_;
    if (room == 0) {
      // Longer than any line of the dialogue; written in pieces.
      if (!WriteOut(line_, line_size_)) return false;
      line_size_ = 0;
      continue;
    }
    const std::size_t piece = size < room ? size : room;
    std::memcpy(line_ + line_size_, text, piece);
    line_size_ += piece;
    text += piece;
    size -= piece;
  }
  return true;
}

bool Dialogue::EndLine() {
  line_[line_size_++] = '\n';
  const std::size_t size = line_size_;
  line_size_ = 0;
  return WriteOut(line_, size);
}

bool Dialogue::WriteLine(const char* text) {
  return Put(text, std::strlen(text)) && EndLine();
}

// When the input has ended the dialogue says so and ends. Otherwise the
// rest of the line is discarded, so that the question can be asked again
// of the next line.
bool Dialogue::RecoverFromFailedRead() {
  if (InputEnded(in_)) {
    WriteLine(kEndOfInput);
    return false;
  }
  DiscardLine(in_);
  return true;
}

// A failed read stores nothing, so level keeps the value that was refused
// last.
bool Dialogue::AskLevel(int factor, double& level) {
  bool valid = false;
  while (!valid) {
    if (!WriteLine(LevelPrompt(factor))) return false;
    events_.Asking(static_cast<Asked>(factor));
    const bool read = ReadLevel(in_, level);
    valid = IsOneOf(level, FactorLevels(factor));
    if (!valid && !WriteLine(kRefusal[factor])) return false;
    if (!read && !RecoverFromFailedRead()) return false;
  }
  return true;
}

// A whole number outside the 32-bit range fails to read, like a word.
bool Dialogue::AskZeroOrOne(const char* question, Asked asked, bool& yes) {
  std::int32_t reply = 0;
  for (;;) {
    if (!WriteLine(question)) return false;
    events_.Asking(asked);
    if (ReadWholeNumber(in_, reply)) {
      if (reply == 0 || reply == 1) {
        yes = reply == 1;
        return true;
      }
      if (!WriteLine(kZeroOrOne)) return false;
    } else {
      if (!InputEnded(in_) && !WriteLine(kZeroOrOne)) return false;
      if (!RecoverFromFailedRead()) return false;
    }
  }
}

bool Dialogue::RunConfiguration(const Configuration& configuration) {
  DialogueRun run;
  run.experiment = ++experiment_;
  run.configuration = configuration;
  bool repeat = true;
  while (repeat) {
    const double performance = ObserveRun(configuration);
    char number[kPerformanceSize];
    const std::size_t size = FormatPerformance(performance, number);
    ++run.replicate;
    run.shown = number;
    events_.Ran(run);
    if (!Put(kResultLabel, sizeof kResultLabel - 1) || !Put(number, size) ||
        !EndLine() || !EndLine() ||
        !AskZeroOrOne(kRepeatQuestion, Asked::kRepeat, repeat)) {
      return false;
    }
  }
  return true;
}

int Dialogue::Run() {
  for (;;) {
    Configuration configuration;
    configuration.fill(kNoLevel);
    for (int factor = 0; factor < kFactorCount; ++factor) {
      if (!AskLevel(factor, configuration[factor])) return 1;
    }
    bool another = false;
    if (!RunConfiguration(configuration) ||
        !AskZeroOrOne(kAnotherQuestion, Asked::kAnother, another)) {
      return 1;
    }
    if (!another) return 0;
  }
}

}  // namespace

int RunDialogue(std::FILE* in, DialogueEvents& events) {
  // Lines are written whole as they end, never held back.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Dialogue dialogue(in, events);
  return dialogue.Run();
}
