// doe-sim: a teaching simulator for designed experiments. The user picks a
// level for each of the four control factors, A to D; the program simulates
// noisy runs of the process at that configuration and prints the observed
// performance of each.

#include <csignal>
#include <cstdio>

#include "dialogue.h"
#include "run.h"

int main() {
#ifdef SIGPIPE
  // A reader that goes away is a write error like any other.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  SeedNoise();
  // The terminal shows everything through the output alone.
  DialogueEvents events;
  return RunDialogue(stdin, events);
}
