// The experiment dialogue: it asks for a level of each factor, A to D,
// runs that configuration, prints the observed performance, and asks
// whether to repeat the run and whether to perform another experiment.
//
// The dialogue reads replies from a stream and writes to standard output;
// whatever hosts it (the terminal program, the web page) learns what it
// does through DialogueEvents, never from its output.

#ifndef DOE_SIM_DIALOGUE_H_
#define DOE_SIM_DIALOGUE_H_

#include <cstdint>
#include <cstdio>

#include "run.h"

// What the next reply is read for, in the order the page numbers them.
enum class Asked {
  kLevelA,   // the level of factor A
  kLevelB,   // ... B
  kLevelC,   // ... C
  kLevelD,   // ... D
  kRepeat,   // whether to repeat the run of this configuration
  kAnother,  // whether to perform another experiment
};

// A run the dialogue has made.
struct DialogueRun {
  // The experiment, counted from 1: one configuration entered.
  std::uint64_t experiment = 0;
  // The run of that configuration, counted from 1.
  std::uint64_t replicate = 0;
  Configuration configuration{};
  // The performance as printed, without a line end (a null-terminated
  // string).
  const char* shown = "";
};

// What the dialogue tells its host. Each call is made on the dialogue's
// thread, and must return before the dialogue goes on. The defaults do
// nothing.
class DialogueEvents {
 public:
  virtual ~DialogueEvents() = default;

  // The prompt or question has been written; the next read is for asked.
  virtual void Asking(Asked asked) { static_cast<void>(asked); }

  // run has been made; its line is written next.
  virtual void Ran(const DialogueRun& run) { static_cast<void>(run); }
};

// Runs the dialogue on the replies read from in, writing to standard
// output, with the noise source as it stands (seed it first), telling
// events as it goes. Returns the exit status: 0 when the user declines
// another experiment; 1 at the end of the input (after saying so) or
// when standard output cannot be written.
int RunDialogue(std::FILE* in, DialogueEvents& events);

#endif  // DOE_SIM_DIALOGUE_H_
