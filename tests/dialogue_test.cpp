// What the dialogue tells its host, checked against what it writes: each
// read is told before it reads, after the prompt or question is out; each
// run is told with its numbers just before its line, which prints the same
// text the host was given.

#include "dialogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run.h"

namespace {

const char* const kAskedNames[] = {"A", "B", "C", "D", "repeat", "another"};

// Records each event with how much the dialogue had written by then.
class Recorder : public DialogueEvents {
 public:
  void Asking(Asked asked) override {
    events.push_back({std::string("ask ") + kAskedNames[static_cast<int>(asked)],
                      Written(), ""});
  }
  void Ran(const DialogueRun& run) override {
    std::string levels;
    for (const double level : run.configuration) {
      levels += (levels.empty() ? "" : ",") + std::to_string(static_cast<int>(level));
    }
    events.push_back({"run " + std::to_string(run.experiment) + "." +
                          std::to_string(run.replicate) + " " + levels,
                      Written(), run.shown});
  }

  struct Event {
    std::string what;
    long written;       // bytes on standard output when it was told
    std::string shown;  // a run's performance as told
  };
  std::vector<Event> events;

 private:
  static long Written() {
    std::fflush(stdout);
    return static_cast<long>(::lseek(STDOUT_FILENO, 0, SEEK_CUR));
  }
};

// Runs the dialogue on replies with the noise seeded at 1797327000 and
// standard output in a file; returns the status, the output and the events.
int Converse(const std::string& replies, std::string& output,
             std::vector<Recorder::Event>& events) {
  std::FILE* const in = std::tmpfile();
  std::FILE* const out = std::tmpfile();
  std::fputs(replies.c_str(), in);
  std::rewind(in);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(out), STDOUT_FILENO);
  SeedNoiseWith(1797327000);
  Recorder recorder;
  const int status = RunDialogue(in, recorder);
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::rewind(out);
  output.clear();
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, out)) > 0;) {
    output.append(block, n);
  }
  std::fclose(in);
  std::fclose(out);
  events = recorder.events;
  return status;
}

TEST(DialogueEventsTest, TellWhatEachReadIsForAndEachRunAsPrinted) {
  const char kResult[] = "The observed performance of this run is:\t";
  const struct {
    const char* name;
    const char* replies;
    int status;
    std::vector<std::string> events;
  } cases[] = {
      {"one run", "30\n-5\n37\n-3\n0\n0\n", 0,
       {"ask A", "ask B", "ask C", "ask D", "run 1.1 30,-5,37,-3", "ask repeat",
        "ask another"}},
      {"a level refused, then a repeat", "35\n30\n-5\n37\n-3\n1\n0\n0\n", 0,
       {"ask A", "ask A", "ask B", "ask C", "ask D", "run 1.1 30,-5,37,-3",
        "ask repeat", "run 1.2 30,-5,37,-3", "ask repeat", "ask another"}},
      {"a word and a 2 to the questions", "20\n0\n16\n0\nno\n2\n0\nx\n0\n", 0,
       {"ask A", "ask B", "ask C", "ask D", "run 1.1 20,0,16,0", "ask repeat",
        "ask repeat", "ask repeat", "ask another", "ask another"}},
      {"a second experiment counts afresh",
       "30\n-5\n37\n-3\n1\n0\n1\n40\n-10\n95\n-7\n0\n0\n", 0,
       {"ask A", "ask B", "ask C", "ask D", "run 1.1 30,-5,37,-3", "ask repeat",
        "run 1.2 30,-5,37,-3", "ask repeat", "ask another", "ask A", "ask B",
        "ask C", "ask D", "run 2.1 40,-10,95,-7", "ask repeat", "ask another"}},
      {"the input ends at a question", "30\n-5\n37\n-3\n", 1,
       {"ask A", "ask B", "ask C", "ask D", "run 1.1 30,-5,37,-3",
        "ask repeat"}},
      {"the input ends at a level", "30\n-5\n", 1,
       {"ask A", "ask B", "ask C"}},
  };
  for (const auto& c : cases) {
    std::string output;
    std::vector<Recorder::Event> events;
    EXPECT_EQ(Converse(c.replies, output, events), c.status) << c.name;
    std::vector<std::string> told;
    for (const Recorder::Event& event : events) told.push_back(event.what);
    EXPECT_EQ(told, c.events) << c.name;
    for (const Recorder::Event& event : events) {
      const std::string before = output.substr(0, static_cast<std::size_t>(event.written));
      const std::string after = output.substr(static_cast<std::size_t>(event.written));
      if (event.what.compare(0, 4, "run ") == 0) {
        // Its line comes next, with the text the host was given.
        EXPECT_EQ(after.substr(0, sizeof kResult - 1 + event.shown.size() + 1),
                  kResult + event.shown + "\n")
            << c.name << ": " << event.what;
      } else {
        // The question is out, and nothing more.
        const std::string question = event.what == "ask repeat"
                                         ? "(0=no, 1=yes)?\n\n"
                                         : event.what == "ask another"
                                               ? "another experiment (0=no, 1=yes)?\n\n"
                                               : "factor " + event.what.substr(4) + ":\t\n";
        ASSERT_GE(before.size(), question.size()) << c.name;
        EXPECT_EQ(before.substr(before.size() - question.size()), question)
            << c.name << ": " << event.what;
      }
    }
  }
}

}  // namespace
