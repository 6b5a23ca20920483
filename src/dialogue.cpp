// doe-sim: a teaching simulator for designed experiments. The user picks a
// level for each of the four control factors, A to D; the program simulates
// noisy runs of the process at that configuration and prints the observed
// performance of each.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "factors.h"
#include "format.h"
#include "reply.h"
#include "run.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

const char* const kPrompt[4] = {
    "Enter the level of factor A:\t",
    "Enter the level of factor B:\t",
    "Enter the level of factor C:\t",
    "Enter the level of factor D:\t",
};
const char* const kRefusal[4] = {
    "\n\tThe value entered is not valid for factor A.\n\n",
    "\n\tThe value entered is not valid for factor B.\n\n",
    "\n\tThe value entered is not valid for factor C.\n\n",
    "\n\tThe value entered is not valid for factor D.\n\n",
};
const double (*const kLevels[4])[3] = {&A, &B, &C, &D};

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

// The line being written. Each line goes to the system in one piece as it
// ends, so what is printed is out at once.
char line[128];
std::size_t line_size = 0;

// Adds size bytes of text to the line.
void Put(const char* text, std::size_t size) {
  while (size > 0) {
    const std::size_t room = sizeof line - 1 - line_size;
    if (room == 0) {
      // Longer than any line of the dialogue; written in pieces.
      if (!WriteOut(line, line_size)) std::exit(1);
      line_size = 0;
      continue;
    }
    const std::size_t piece = size < room ? size : room;
    std::memcpy(line + line_size, text, piece);
    line_size += piece;
    text += piece;
    size -= piece;
  }
}

// Ends the line and hands it to the system. When the output cannot be
// written there is no one left to talk to: the program ends with status 1.
void EndLine() {
  line[line_size++] = '\n';
  const std::size_t size = line_size;
  line_size = 0;
  if (!WriteOut(line, size)) std::exit(1);
}

void WriteLine(const char* text) {
  Put(text, std::strlen(text));
  EndLine();
}

// Deals with a read that formed no usable number. When the input has
// ended the program says so and ends with status 1. Otherwise the rest of
// the line is discarded, so that the question can be asked again of the
// next line.
void RecoverFromFailedRead() {
  if (InputEnded(stdin)) {
    WriteLine(kEndOfInput);
    std::exit(1);
  }
  DiscardLine(stdin);
}

// Asks for factor's level until the reply is one of its levels, and leaves
// it in level. A failed read stores nothing, so level keeps the value that
// was refused last.
void AskLevel(int factor, double& level) {
  bool valid = false;
  while (!valid) {
    WriteLine(kPrompt[factor]);
    const bool read = ReadLevel(stdin, level);
    valid = IsOneOf(level, *kLevels[factor]);
    if (!valid) WriteLine(kRefusal[factor]);
    if (!read) RecoverFromFailedRead();
  }
}

// Asks question until the reply is 0 or 1, and returns it. A whole number
// outside the 32-bit range fails to read, like a word.
int AskZeroOrOne(const char* question) {
  std::int32_t reply = 0;
  for (;;) {
    WriteLine(question);
    if (ReadWholeNumber(stdin, reply)) {
      if (reply == 0 || reply == 1) return reply;
      WriteLine(kZeroOrOne);
    } else {
      if (!InputEnded(stdin)) WriteLine(kZeroOrOne);
      RecoverFromFailedRead();
    }
  }
}

}  // namespace

int main() {
  // Lines are written whole as they end (EndLine), never held back.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifdef SIGPIPE
  // A reader that goes away is a write error like any other.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  SeedNoise();
  bool quit = false;
  while (!quit) {
    Configuration configuration;
    configuration.fill(kNoLevel);
    for (int factor = 0; factor < 4; ++factor) {
      AskLevel(factor, configuration[factor]);
    }
    bool repeat = true;
    while (repeat) {
      const double performance = ObserveRun(configuration);
      char number[kPerformanceSize];
      Put(kResultLabel, sizeof kResultLabel - 1);
      Put(number, FormatPerformance(performance, number));
      EndLine();
      EndLine();
      repeat = AskZeroOrOne(kRepeatQuestion) != 0;
    }
    quit = AskZeroOrOne(kAnotherQuestion) != 1;
  }
  return 0;
}
