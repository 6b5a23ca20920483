// doe-sim: a teaching simulator for designed experiments. The user picks a
// level for each of the four control factors, A to D; the program simulates
// noisy runs of the process at that configuration and prints the observed
// performance of each.

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <locale>

#include "factors.h"
#include "run.h"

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

// Ends the line and hands it to the terminal at once. When the output
// cannot be written there is no one left to talk to: the program ends with
// status 1.
void EndLine() {
  std::cout.put('\n');
  std::cout.flush();
  if (!std::cout) std::exit(1);
}

void WriteLine(const char* text) {
  std::cout << text;
  EndLine();
}

// Whether the input is used up, or can no longer be read.
bool InputExhausted() { return std::cin.eof() || std::cin.bad(); }

// Deals with a read that formed no usable number. When the input is
// exhausted the program says so and ends with status 1. Otherwise the rest
// of the line is discarded, so that the question can be asked again of the
// next line.
void RecoverFromFailedRead() {
  if (InputExhausted()) {
    WriteLine(kEndOfInput);
    std::exit(1);
  }
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// Asks for factor's level until the reply is one of its levels, and leaves
// it in level. A failed read stores nothing, so level keeps the value that
// was refused last.
void AskLevel(int factor, double& level) {
  bool valid = false;
  while (!valid) {
    WriteLine(kPrompt[factor]);
    double reply;
    const bool read = static_cast<bool>(std::cin >> reply);
    if (read) level = reply;
    valid = IsOneOf(level, *kLevels[factor]);
    if (!valid) WriteLine(kRefusal[factor]);
    if (!read) RecoverFromFailedRead();
  }
}

// Asks question until the reply is 0 or 1, and returns it. A whole number
// outside the 32-bit range fails to read, like a word.
int AskZeroOrOne(const char* question) {
  for (;;) {
    WriteLine(question);
    std::int32_t reply;
    if (std::cin >> reply) {
      if (reply == 0 || reply == 1) return reply;
      WriteLine(kZeroOrOne);
    } else {
      if (!InputExhausted()) WriteLine(kZeroOrOne);
      RecoverFromFailedRead();
    }
  }
}

}  // namespace

int main() {
  // Buffered input for replies piped in by the million; every line of
  // output is still flushed as it ends.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  // Numbers are read and written with a point and no grouping, whatever
  // the environment's locale says.
  std::cin.imbue(std::locale::classic());
  std::cout.imbue(std::locale::classic());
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
      std::cout << kResultLabel << performance;
      EndLine();
      EndLine();
      repeat = AskZeroOrOne(kRepeatQuestion) != 0;
    }
    quit = AskZeroOrOne(kAnotherQuestion) != 1;
  }
  return 0;
}
