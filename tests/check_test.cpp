/*
 * Tests the check that decides whether a file of results is what the simulation gives at a certain
 * second. The simulation's noise is fixed by that second and drawn run by run, so a row is
 * compared with the value for its place in the file, and the first row that differs or cannot be
 * read ends the check. The tests follow the steps around that: taking the second from what is
 * given or from the file's name, telling results from other kinds of file, checking the rows, and
 * wording the verdict. Most are tables of cases run through one loop.
 */
#include "check/check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "format.h"
#include "run.h"
#include "string_bytes.h"

namespace {

// Wraps the text in a new StringBytes for each call, so that no case starts from where an earlier
// one stopped reading.
Verdict Check(const std::string& text, std::uint64_t second) {
  StringBytes bytes(text);
  return CheckResults(bytes, second);
}

// Written by `doe-sim-batch --second=1797327000 design.csv 2` for a design
// of (30, -5, 37, -3) twice and (40, 0, 95, -7): the second experiment
// repeats the first's configuration.
constexpr std::uint64_t kSecond = 1797327000;
const char kHeader[] = "experiment,replicate,A,B,C,D,performance\n";
// The first four rows share one configuration, so they can trade places or numbers and still read
// as proper runs; only their performances then tell them apart. Each row ends in a newline, the
// last one too, which Edited needs to find where a line stops.
const char kRuns[] =
    "1,1,30,-5,37,-3,920.435\n"
    "1,2,30,-5,37,-3,902.808\n"
    "2,1,30,-5,37,-3,904.6\n"
    "2,2,30,-5,37,-3,910.647\n"
    "3,1,40,0,95,-7,1647.44\n"
    "3,2,40,0,95,-7,1571.78\n";
// The same with --sep=';'.
const char kSemicolons[] =
    "experiment;replicate;A;B;C;D;performance\n"
    "1;1;30;-5;37;-3;920,435\n"
    "1;2;30;-5;37;-3;902,808\n"
    "2;1;30;-5;37;-3;904,6\n"
    "2;2;30;-5;37;-3;910,647\n"
    "3;1;40;0;95;-7;1647,44\n"
    "3;2;40;0;95;-7;1571,78\n";

std::string Results(const std::string& runs) { return kHeader + runs; }

// Each text here must be accepted whole. The number of matched runs is compared as well as the
// outcome, so a reader that skipped a row or stopped early would fail even though it called the
// file genuine.
TEST(CheckResultsTest, GenuineInEveryFormTheReaderTakes) {
  const std::string runs = kRuns;
  std::string tabs = Results(runs);
  // Turns the header's commas into tabs along with those of the rows, since one separator has to
  // serve the whole file. The numbers use decimal points, so no comma inside a number is lost.
  std::replace(tabs.begin(), tabs.end(), ',', '\t');
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t second;
    std::uint64_t runs;
  };
  // Fields are compared by value and not by spelling: "01" and "2.0" pass as experiment 1 and
  // replicate 2, "3e1" as level 30, and " 9.10647e2 " as the performance 910.647. A file may also
  // hold fewer runs than were made, as long as they are the first ones, because each run is judged
  // by its place from the start.
  const Case cases[] = {
      {"commas", Results(runs), kSecond, 6},
      {"semicolons and decimal commas", kSemicolons, kSecond, 6},
      {"tabs", tabs, kSecond, 6},
      {"the second's bits above the low 32 ignored", Results(runs),
       kSecond + (std::uint64_t{1} << 32), 6},
      // As doe-sim printed them at 2038-01-19 03:14:08 UTC, second 2^31.
      {"a second with bit 31 set",
       Results("1,1,30,-5,37,-3,880.609\n1,2,30,-5,37,-3,893.837\n"
               "2,1,40,0,95,-7,1594.8\n"),
       std::uint64_t{1} << 31, 3},
      {"other forms of the same numbers, quotes, CR LF, a byte-order mark, "
       "blank lines, header names in any case",
       "\xEF\xBB\xBF\"Experiment\",\"REPLICATE\",a,b,c,d,Performance\r\n"
       "\r\n"
       "1,1,30,-5,37,-3,920.4350\r\n"
       "01,2.0,3e1,-5.0,+37,-3,\"902.808\"\r\n"
       "2,1,30,-5,37,-3,904.600\r\n"
       " 2 , 2 ,30,-5,37,-3, 9.10647e2 \r\n",
       kSecond, 4},
      {"a decimal comma for a level, after semicolons",
       "experiment;replicate;A;B;C;D;performance\n1;1;30,0;-5;37;-3;920,4350\n",
       kSecond, 1},
      // The runs of a session stopped early are its own.
      {"the first runs alone", Results("1,1,30,-5,37,-3,920.435\n"), kSecond, 1},
  };
  for (const Case& c : cases) {
    const Verdict verdict = Check(c.text, c.second);
    EXPECT_EQ(verdict.outcome, Outcome::kGenuine) << c.name << ": "
                                                  << verdict.reason;
    EXPECT_EQ(verdict.matched, c.runs) << c.name;
    // The verdict keeps the second as it was passed in. With 2^32 added to kSecond it must report
    // 6092294296, although the simulation gives the same runs as at 1797327000.
    EXPECT_EQ(verdict.second, c.second) << c.name;
  }
}

// kRuns with lines changed: each edit finds the first line holding its
// first string, and puts its second in that line's place, takes the line
// away ("-"), or adds its second after the line ("+...").
std::string Edited(std::initializer_list<std::pair<const char*, const char*>> edits) {
  std::string text = kRuns;
  // Edits are applied in turn to the text as the earlier ones left it, so a later search can find
  // a line that an earlier edit wrote. Their order within a case matters.
  for (const auto& edit : edits) {
    // The search string must occur in the text and should begin its line, as "2,1," does: a
    // replacement or removal starts at the match, so anything before it on the line would stay.
    // The first match counts, even in the middle of a line.
    const std::size_t at = text.find(edit.first);
    // One past the newline, so that a removal takes the newline along and an added line starts on
    // a line of its own.
    const std::size_t end = text.find('\n', at) + 1;
    // The whole string is compared, not just its first character, so a replacement that merely
    // begins with a minus sign would still be put in.
    if (std::strcmp(edit.second, "-") == 0) {
      text.erase(at, end - at);
    } else if (edit.second[0] == '+') {
      // Adding 1 to the pointer drops the plus sign, which only marks the kind of edit and is not
      // part of the new line.
      text.insert(end, std::string(edit.second + 1) + "\n");
    } else {
      text.replace(at, end - at, std::string(edit.second) + "\n");
    }
  }
  // The header is put in front after the edits, so a search string cannot match inside it.
  return Results(text);
}

// These files read well but hold a run that the simulation does not give. The verdict must name
// the first such run, with its line and its numbers as the file has them, and count the runs
// before it. In each case the line is that count plus 2: one for the header and one for the run
// itself.
TEST(CheckResultsTest, FirstRunThatDiffers) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t second;
    long line;
    std::uint64_t experiment, replicate;
    // The text as it stands in the file, so "400,5" keeps its decimal comma. The simulated value
    // is written with a point even then, as "417.865".
    const char* found;
    const char* simulated;
    std::uint64_t matched;
  };
  // Since the simulated value follows the place in the file, taking a run out shifts the rest.
  // Without run 1,2 the third line holds 904.6, but the second run made at this configuration
  // gives 902.808, so the check stops there with 1 run matched. Renumbering the rows does not
  // help, because experiments 1 and 2 share their configuration. An added run fails the same way:
  // 915.5 stands third, where 904.6 is due.
  const Case cases[] = {
      {"the last digit edited", Edited({{"2,2,", "2,2,30,-5,37,-3,910.648"}}),
       kSecond, 5, 2, 2, "910.648", "910.647", 3},
      {"a digit more than doe-sim prints",
       Edited({{"1,1,", "1,1,30,-5,37,-3,920.4351"}}), kSecond, 2, 1, 1,
       "920.4351", "920.435", 0},
      {"two performances swapped",
       Edited({{"1,2,", "1,2,30,-5,37,-3,904.6"},
               {"2,1,", "2,1,30,-5,37,-3,902.808"}}),
       kSecond, 3, 1, 2, "904.6", "902.808", 1},
      {"a run removed and the rest renumbered",
       Edited({{"1,2,", "-"},
               {"2,1,", "1,2,30,-5,37,-3,904.6"},
               {"2,2,", "2,1,30,-5,37,-3,910.647"}}),
       kSecond, 3, 1, 2, "904.6", "902.808", 1},
      {"a run removed at the end of an experiment",
       Edited({{"1,2,", "-"}}), kSecond, 3, 2, 1, "904.6", "902.808", 1},
      {"a run added", Edited({{"1,2,", "+1,3,30,-5,37,-3,915.5"}}), kSecond, 4,
       1, 3, "915.5", "904.6", 2},
      {"a run added as a new experiment of the same configuration",
       Edited({{"3,2,", "+4,1,30,-5,37,-3,912"}}), kSecond, 8, 4, 1, "912",
       "919.386", 6},
      {"another second", Results(kRuns), kSecond + 1, 2, 1, 1, "920.435",
       "882.988", 0},
      // Reading stops there: what follows is not looked at.
      {"a run that differs before a line that is no run",
       Edited({{"1,2,", "1,2,30,-5,37,-3,902.809"}, {"3,1,", "junk"}}),
       kSecond, 3, 1, 2, "902.809", "902.808", 1},
      {"decimal commas", std::string(kSemicolons) + "4;1;20;0;16;0;400,5\n",
       kSecond, 8, 4, 1, "400,5", "417.865", 6},
  };
  for (const Case& c : cases) {
    const Verdict verdict = Check(c.text, c.second);
    EXPECT_EQ(verdict.outcome, Outcome::kDiffers) << c.name << ": "
                                                  << verdict.reason;
    EXPECT_EQ(verdict.line, c.line) << c.name;
    EXPECT_EQ(verdict.experiment, c.experiment) << c.name;
    EXPECT_EQ(verdict.replicate, c.replicate) << c.name;
    EXPECT_EQ(verdict.found, c.found) << c.name;
    EXPECT_EQ(verdict.simulated, c.simulated) << c.name;
    EXPECT_EQ(verdict.matched, c.matched) << c.name;
  }
}

// Here the file cannot be read as results, which is a different outcome from a run that differs.
// The reason is compared word for word. Runs that matched before the unreadable line are still
// counted, which shows that rows are judged one at a time as they are read.
TEST(CheckResultsTest, WhatCannotBeChecked) {
  const std::string expected =
      " (expected experiment,replicate,A,B,C,D,performance)";
  const std::string run = "1,1,30,-5,37,-3,920.435\n";
  // The middle of the message for a run out of sequence: what could have come next stands before
  // it, and what the row has stands after it.
  const std::string order = "(the runs in the order they were made), found ";
  struct Case {
    const char* name;
    std::string text;
    long line;
    std::string reason;
    std::uint64_t matched;
  };
  const Case cases[] = {
      {"an empty file", "", 0,
       "no header: the file is empty" + expected, 0},
      {"blank lines", "\n \r\n", 0, "no header: the file is empty" + expected,
       0},
      {"a header alone", kHeader, 0, "no runs, only the header", 0},
      {"no header", run, 1,
       "column 1 of the header is \"1\", not experiment" + expected, 0},
      {"no performance column", "experiment,replicate,A,B,C,D\n" + run, 1,
       "the header has no column performance" + expected, 0},
      {"a column renamed", "experiment,replicate,A,B,C,E,performance\n" + run,
       1, "column 6 of the header is \"E\", not D" + expected, 0},
      {"a column name a letter longer",
       "experiment,replicate,A,B,C,D,performances\n" + run, 1,
       "column 7 of the header is \"performances\", not performance" +
           expected, 0},
      {"columns in another order",
       "replicate,experiment,A,B,C,D,performance\n" + run, 1,
       "column 1 of the header is \"replicate\", not experiment" + expected, 0},
      {"a column more", "experiment,replicate,A,B,C,D,performance,note\n" + run,
       1, "the header has more than 7 columns" + expected, 0},
      {"a field missing", Results("1,1,30,-5,37,920.435\n"), 2,
       "expected 7 fields, as in the header, found 6", 0},
      {"a field more, after a run that matches",
       Results(run + "1,2,30,-5,37,-3,902.808,x\n"), 3,
       "expected 7 fields, as in the header, found 8", 1},
      {"a decimal comma after commas", Results("1,1,30,-5,37,-3,920,435\n"), 2,
       "expected 7 fields, as in the header, found 8", 0},
      {"not a level of A", Results("1,1,35,-5,37,-3,920.435\n"), 2,
       "\"35\" is not a level of factor A (20, 30, 40)", 0},
      {"not a level of C", Results("1,1,30,-5,36.9,-3,920.435\n"), 2,
       "\"36.9\" is not a level of factor C (16, 37, 95)", 0},
      {"a level that is no number", Results("1,1,30,-5,37,minus 3,920.435\n"),
       2, "\"minus 3\" is not a level of factor D (0, -3, -7)", 0},
      {"a performance that is no number",
       Results(run + "1,2,30,-5,37,-3,n/a\n"), 3,
       "the performance \"n/a\" is not a number", 1},
      {"no performance", Results("1,1,30,-5,37,-3,\n"), 2,
       "the performance \"\" is not a number", 0},
      {"a decimal comma between tabs",
       "experiment\treplicate\tA\tB\tC\tD\tperformance\n"
       "1\t1\t30\t-5\t37\t-3\t920,435\n",
       2, "the performance \"920,435\" is not a number", 0},
      {"starting at another experiment", Results("2,1,30,-5,37,-3,920.435\n"),
       2, "expected experiment 1, replicate 1 " + order +
              "experiment 2, replicate 1", 0},
      {"starting at experiment 0", Results("0,1,30,-5,37,-3,920.435\n"), 2,
       "expected experiment 1, replicate 1 " + order +
           "experiment 0, replicate 1", 0},
      {"starting at another replicate", Results("1,2,30,-5,37,-3,920.435\n"),
       2, "expected experiment 1, replicate 1 " + order +
              "experiment 1, replicate 2", 0},
      {"a replicate skipped", Results(run + "1,3,30,-5,37,-3,902.808\n"), 3,
       "expected experiment 1, replicate 2, or experiment 2, replicate 1 " +
           order + "experiment 1, replicate 3", 1},
      {"an experiment skipped", Results(run + "3,1,30,-5,37,-3,902.808\n"), 3,
       "expected experiment 1, replicate 2, or experiment 2, replicate 1 " +
           order + "experiment 3, replicate 1", 1},
      {"a new experiment starting at replicate 2",
       Results(run + "2,2,30,-5,37,-3,902.808\n"), 3,
       "expected experiment 1, replicate 2, or experiment 2, replicate 1 " +
           order + "experiment 2, replicate 2", 1},
      {"a replicate repeated", Results(run + run), 3,
       "expected experiment 1, replicate 2, or experiment 2, replicate 1 " +
           order + "experiment 1, replicate 1", 1},
      {"two runs swapped",
       Edited({{"2,1,", "-"}, {"2,2,", "+2,1,30,-5,37,-3,904.6"}}),
       4, "expected experiment 1, replicate 3, or experiment 2, replicate 1 " +
              order +
              "experiment 2, replicate 2", 2},
      {"rows sorted by performance, as a spreadsheet sorts",
       Results("3,1,40,0,95,-7,1647.44\n3,2,40,0,95,-7,1571.78\n" + run), 2,
       "expected experiment 1, replicate 1 " + order +
           "experiment 3, replicate 1", 0},
      {"numbers that are no numbers", Results("one,1,30,-5,37,-3,920.435\n"), 2,
       "expected experiment 1, replicate 1 " + order +
           "experiment \"one\", replicate 1", 0},
      {"an experiment's configuration changed",
       Results(run + "1,2,40,0,95,-7,1647.44\n"), 3,
       "experiment 1 ran 30, -5, 37, -3 before; a new configuration starts a "
       "new experiment", 1},
      {"a zero byte",
       Results(run + "1,2,30,-5,37," + std::string(1, '\0') + "-3,902.808\n"),
       3,
       "a zero byte: this is not a text file (save it as CSV)", 1},
  };
  for (const Case& c : cases) {
    const Verdict verdict = Check(c.text, kSecond);
    EXPECT_EQ(verdict.outcome, Outcome::kUnreadable) << c.name;
    EXPECT_EQ(verdict.line, c.line) << c.name;
    EXPECT_EQ(verdict.reason, c.reason) << c.name;
    EXPECT_EQ(verdict.matched, c.matched) << c.name;
  }
}

// The verdicts are filled in by hand, each copied from an earlier one with a field or two changed,
// so the wording is tested without a file or a simulation. The changes bring out singular and
// plural, a differing first run, and the places where the second's source is mentioned.
TEST(DescribeVerdictTest, OneLineBeginningWithTheName) {
  Verdict genuine;
  genuine.outcome = Outcome::kGenuine;
  genuine.second = kSecond;
  genuine.matched = 27;
  Verdict one = genuine;
  one.matched = 1;
  Verdict differs;
  differs.outcome = Outcome::kDiffers;
  differs.second = kSecond;
  differs.line = 9;
  differs.experiment = 3;
  differs.replicate = 2;
  differs.found = "912,5";
  differs.simulated = "903.114";
  differs.matched = 7;
  Verdict after_one = differs;
  after_one.matched = 1;
  Verdict first = differs;
  first.matched = 0;
  Verdict unreadable = Unreadable("no runs, only the header");
  Verdict at_line = unreadable;
  at_line.line = 4;
  at_line.reason = "\"35\" is not a level of factor A (20, 30, 40)";
  // The source of the second is named right after the second itself: at the end of the line for a
  // genuine file, in the middle of the sentence for one that differs. The verdicts above leave it
  // unset, and their texts say nothing about it.
  Verdict given = genuine;
  given.from = SecondFrom::kGiven;
  Verdict named = differs;
  named.from = SecondFrom::kName;
  Verdict design = Unreadable(KindText(FileKind::kDesign));
  // With a kind other than results, the text leaves out "cannot be checked" and gives the kind's
  // own sentence after the name.
  design.kind = FileKind::kDesign;
  // Shared by the cases that differ only in how many runs matched. What follows the semicolon
  // changes with 7, 1 and 0.
  const std::string differs_text =
      "a.csv: not genuine: line 9 (experiment 3, replicate 2) has 912,5 where "
      "the simulation at second 1797327000 gives 903.114; ";
  const std::pair<Verdict, std::string> cases[] = {
      {genuine, "a.csv: genuine: 27 runs, all as simulated at second 1797327000"},
      {one, "a.csv: genuine: 1 run, as simulated at second 1797327000"},
      {differs, differs_text + "the 7 runs before it match"},
      {after_one, differs_text + "the 1 run before it matches"},
      {first, differs_text + "it is the first run"},
      {unreadable, "a.csv: cannot be checked: no runs, only the header"},
      {at_line, "a.csv, line 4: cannot be checked: \"35\" is not a level of "
                "factor A (20, 30, 40)"},
      {given, "a.csv: genuine: 27 runs, all as simulated at second 1797327000 "
              "(given)"},
      {named, "a.csv: not genuine: line 9 (experiment 3, replicate 2) has "
              "912,5 where the simulation at second 1797327000 (from its name) "
              "gives 903.114; the 7 runs before it match"},
      {design, "a.csv: this is a design, not results: run it (doe-sim-batch, "
               "or Run a design in the web page), then check the results it "
               "gives"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeVerdict("a.csv", c.first), c.second);
  }
  // The outcome was never set by hand on this verdict, so this shows that Unreadable sets it.
  EXPECT_EQ(unreadable.outcome, Outcome::kUnreadable);
}

// Results are both a kind of their own and the answer for whatever is not recognised, even an
// empty text. Such a file then goes on to the check of results, whose messages say what is wrong
// with its columns or rows.
TEST(KindOfTest, TheOtherFilesByTheirFirstBytes) {
  const std::string transcript =
      "Enter the level of factor A:\t30\nEnter the level of factor B:\t-5\n";
  // Two neighbouring kinds are kept apart by small differences. A header naming A, B, C and D once
  // each makes a design, but a performance or replicate column turns it back into results. The
  // tables with fixed headers must match in full: without its last two columns, the prediction
  // header counts as a design because the four factors are there. Rows without a header need
  // exactly four values, all levels or all codes, so "20,-10,16,5" is no design: 5 is neither for
  // D.
  const std::pair<std::string, FileKind> cases[] = {
      {Results(kRuns), FileKind::kResults},
      {kSemicolons, FileKind::kResults},
      {"Experiment,Replicate,a,b,c,d,Performance\n", FileKind::kResults},
      // Results first, whatever follows.
      {Results(kRuns) + transcript, FileKind::kResults},
      {"", FileKind::kResults},
      {"\n\n", FileKind::kResults},
      // Designs, as doe-sim-batch reads them.
      {"A,B,C,D\n20,-10,16,0\n", FileKind::kDesign},
      {"\xef\xbb\xbf" "a;b;c;d\n20;-10;16;0\n", FileKind::kDesign},
      {"StdOrder,RunOrder,PtType,Blocks,D,C,B,A\n5,1,1,1,0,95,-5,30\n",
       FileKind::kDesign},
      {"\"\",\"A\",\"B\",\"C\",\"D\"\n\"1\",20,-10,16,0\n", FileKind::kDesign},
      {"experiment,A,B,C,D\n1,20,-10,16,0\n", FileKind::kDesign},
      {"20,-10,16,0\n20,-5,37,-3\n", FileKind::kDesign},
      {"1\t2\t3\t1\n", FileKind::kDesign},
      // Not designs: a factor missing or named twice, levels of no factor,
      // the columns of results.
      {"A,B,C\n20,-10,16\n", FileKind::kResults},
      {"A,B,C,D,A\n20,-10,16,0,20\n", FileKind::kResults},
      {"20,-10,16,5\n", FileKind::kResults},
      {"20,-10,16,0,400\n", FileKind::kResults},
      {"experiment,replicate,A,B,C,D\n1,1,20,-10,16,0\n", FileKind::kResults},
      {"run,A,B,C,D,performance\n1,20,-10,16,0,400\n", FileKind::kResults},
      // doe-sim-analyze's tables, in either of their forms.
      {"factor,level,mean,sn\nA,20,401.42,35.864\n", FileKind::kEffects},
      {"Factor;Level;Mean;SN\nA;20;401,42;35,864\n", FileKind::kEffects},
      {"factor,level,mean\n", FileKind::kResults},
      {"experiment,A,B,C,D,runs,mean,sd,sn\n1,20,-10,16,0,3,401.42,6.46,35.9\n",
       FileKind::kExperiments},
      {"kind,response,A,B,C,D,runs,value,low,high,observed,verdict\n"
       "prediction,mean,40,-10,16,0,,1598.42,1557.18,1639.66,,\n",
       FileKind::kPrediction},
      {"Kind\tResponse\tA\tB\tC\tD\tRuns\tValue\tLow\tHigh\tObserved\tVerdict\n",
       FileKind::kPrediction},
      {"kind,response,A,B,C,D,runs,value,low,high\n", FileKind::kDesign},
      {"factor,role,level\nA,robustness,40\nB,adjustment,\n", FileKind::kReading},
      {"Factor;Role;Level\n", FileKind::kReading},
      {"factor,role\n", FileKind::kResults},
      // Transcripts: from the start, after a shell's line, with spaces
      // for the tab, and with a quote left open.
      {transcript, FileKind::kTranscript},
      {"$ doe-sim\r\nEnter the level of factor D:    0\r\n",
       FileKind::kTranscript},
      {"\"open\nEnter the level of factor B:", FileKind::kTranscript},
      {"Enter the level of factor\n", FileKind::kResults},
  };
  for (const auto& c : cases) {
    // The cases have no names, so a failure shows the text itself.
    EXPECT_EQ(KindOf(c.first), c.second) << c.first;
  }
}

// CheckFile first has to find out the kind from the start of the file and then check the results
// from that same start, so the bytes already looked at must not be lost or read twice. Files of
// another kind get their own explanation instead of a complaint about columns.
TEST(CheckFileTest, ResultsCheckedAndOtherFilesNamed) {
  StringBytes results(Results(kRuns));
  Verdict verdict = CheckFile(results, kSecond, SecondFrom::kName);
  EXPECT_EQ(verdict.outcome, Outcome::kGenuine);
  EXPECT_EQ(verdict.matched, 6u);
  EXPECT_EQ(verdict.from, SecondFrom::kName);

  // Runs well past the part looked at first, as doe-sim-batch writes
  // them, and then a row that is not one: every run is read once, in
  // order, and the row is found on its line.
  SeedNoiseWith(static_cast<std::uint32_t>(kSecond));
  // The level order is A, B, C, D, the same as in the rows written below, where these numbers are
  // repeated as text. The two must stay equal, or the first run already differs.
  const Configuration configuration{30, -5, 37, -3};
  std::string runs;
  std::uint64_t count = 0;
  // Going past twice kKindBytes makes sure that the rows run on beyond the part used to tell the
  // kind, whatever its size.
  while (runs.size() <= 2 * kKindBytes) {
    // Each ObserveRun call takes the next noise after the seeding above, so the calls must happen
    // once per row and in the rows' order. The check then has to begin the noise again from
    // kSecond; if it went on from where this loop stopped, the first run would not match.
    runs += "1," + std::to_string(++count) + ",30,-5,37,-3," +
            NumberText(ObserveRun(configuration)) + "\n";
  }
  // 35 is not a level of A, so this row cannot be read, whatever its performance.
  StringBytes long_file(Results(runs) + "2,1,35,-5,37,-3,900\n");
  verdict = CheckFile(long_file, kSecond, SecondFrom::kGiven);
  EXPECT_EQ(verdict.outcome, Outcome::kUnreadable);
  EXPECT_EQ(verdict.kind, FileKind::kResults);
  EXPECT_EQ(verdict.matched, count);
  EXPECT_EQ(verdict.line, static_cast<long>(count + 2));

  // A design must get the same answer whether or not a second is known, since what is wrong is the
  // file and not the second.
  for (const bool second : {true, false}) {
    StringBytes design("A,B,C,D\n20,-10,16,0\n");
    verdict = second ? CheckFile(design, kSecond, SecondFrom::kGiven)
                     : CheckWithoutSecond(design, Unreadable("no second"));
    EXPECT_EQ(verdict.outcome, Outcome::kUnreadable);
    EXPECT_EQ(verdict.kind, FileKind::kDesign);
    EXPECT_EQ(verdict.line, 0);
    EXPECT_EQ(verdict.reason, KindText(FileKind::kDesign));
  }
  // For results the verdict passed in comes back, so the reader learns why there is no second to
  // check at. The design above ignored that verdict.
  StringBytes again(Results(kRuns));
  verdict = CheckWithoutSecond(again, Unreadable("no second"));
  EXPECT_EQ(verdict.kind, FileKind::kResults);
  EXPECT_EQ(verdict.reason, "no second");
}

// Shows the order in which a second is chosen: the given one, then the one in the file's name,
// then the fallback. A name whose second is too large stops the search instead of passing on to
// the fallback, but a given second still wins over it.
TEST(SecondToCheckAtTest, GivenThenNameThenFallback) {
  const std::uint64_t kGivenSecond = 42;
  const std::uint64_t kFallback = 7;
  struct Case {
    const char* what;
    const char* name;
    std::optional<std::uint64_t> given;
    std::optional<std::uint64_t> fallback;
    // The second and where it came from, or else the reason for none.
    std::uint64_t second;
    // A fallback is reported as kGiven, the same as a second given outright. For the cases without
    // a second this field is not compared.
    SecondFrom from;
    const char* reason;
  };
  const Case cases[] = {
      {"given outranks the name", "doe-sim-1797327000.csv", kGivenSecond,
       std::nullopt, kGivenSecond, SecondFrom::kGiven, ""},
      {"given outranks the name and the fallback", "doe-sim-5.csv",
       kGivenSecond, kFallback, kGivenSecond, SecondFrom::kGiven, ""},
      {"given outranks a name too large", "doe-sim-99999999999999999999.csv",
       kGivenSecond, std::nullopt, kGivenSecond, SecondFrom::kGiven, ""},
      {"given, a name without one", "lab.csv", kGivenSecond, std::nullopt,
       kGivenSecond, SecondFrom::kGiven, ""},
      {"the name outranks the fallback", "ann_doe-sim-1797327000 (1).csv",
       std::nullopt, kFallback, 1797327000, SecondFrom::kName, ""},
      {"the name alone", "doe-sim-0.csv", std::nullopt, std::nullopt, 0,
       SecondFrom::kName, ""},
      {"the fallback, a name without one", "lab.csv", std::nullopt, kFallback,
       kFallback, SecondFrom::kGiven, ""},
      {"a name too large, not the fallback", "doe-sim-9007199254740993.csv",
       std::nullopt, kFallback, 0, SecondFrom::kUnsaid,
       "the second in its name, 9007199254740993, is more than "
       "9007199254740992 (2^53)"},
      {"none at all", "lab.csv", std::nullopt, std::nullopt, 0,
       SecondFrom::kUnsaid, "none here"},
  };
  for (const Case& c : cases) {
    // The last member is the reason used when neither the caller nor the name has a second. A name
    // with too large a second brings its own reason.
    const HeldSeconds held{c.given, c.fallback, "none here"};
    std::uint64_t second = 0;
    SecondFrom from = SecondFrom::kUnsaid;
    Verdict verdict;
    const bool found = SecondToCheckAt(c.name, held, second, from, verdict);
    // An empty reason in the table stands for a second that was found. Only then are the second
    // and its source compared; otherwise the verdict has to explain the refusal.
    EXPECT_EQ(found, c.reason[0] == '\0') << c.what;
    if (found) {
      EXPECT_EQ(second, c.second) << c.what;
      EXPECT_EQ(from, c.from) << c.what;
    } else {
      EXPECT_EQ(verdict.outcome, Outcome::kUnreadable) << c.what;
      EXPECT_EQ(verdict.reason, c.reason) << c.what;
    }
  }
}

// Only plain digits are taken, with no sign, space, point or exponent. Leading zeros do no harm,
// and 2^53 itself is the largest value accepted.
TEST(ParseSecondTest, WholeNumbersFromZeroTo2To53) {
  const std::pair<const char*, std::uint64_t> good[] = {
      {"0", 0},
      {"1797327000", 1797327000},
      {"0001797327000", 1797327000},
      {"4296201863", 4296201863},
      {"9007199254740992", std::uint64_t{1} << 53},
  };
  for (const auto& c : good) {
    std::uint64_t second = 7;
    EXPECT_TRUE(ParseSecond(c.first, second)) << c.first;
    EXPECT_EQ(second, c.second) << c.first;
  }
  // The long numbers go beyond 64 bits. 18446744073709551616 is 2^64, which would wrap round to 0
  // and look valid if the limit were tested only after the digits had been added up.
  for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1.0", "1e3", "0x10",
                          "9007199254740993", "18446744073709551616",
                          "99999999999999999999999"}) {
    // Starts at 7 to show that a refused text leaves the caller's value as it was.
    std::uint64_t second = 7;
    EXPECT_FALSE(ParseSecond(bad, second)) << bad;
    EXPECT_EQ(second, 7u) << bad;
  }
}

// The digits come back as text and are not judged for size, so the name with twenty nines is still
// found here and ParseSecond can refuse it later. Folders are left out whether slashes or
// backslashes divide them, and a "doe-sim-" without digits after it does not end the search:
// "doe-sim-runs doe-sim-42.csv" gives 42.
TEST(SecondInNameTest, DigitsAfterDoeSimInTheBaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"doe-sim-1797327000.csv", "1797327000"},
      {"ann_doe-sim-1797327000 (1).csv", "1797327000"},
      {"submissions/bob/doe-sim-1797327000-results.tsv", "1797327000"},
      {"doe-sim-runs doe-sim-42.csv", "42"},
      {"doe-sim-99999999999999999999.csv", "99999999999999999999"},
      {"C:\\Users\\ann\\doe-sim-5.csv", "5"},
      {"C:\\doe-sim-1\\ann\\doe-sim-5.csv", "5"},
      // Not found:
      {"doe-sim-runs.csv", ""},
      {"results-1797327000.csv", ""},
      {"doe-sim-1797327000/results.csv", ""},
      {"C:\\doe-sim-1797327000\\results.csv", ""},
      {"doe-sim1797327000.csv", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A new string for each case, so that where nothing is found it must still be empty.
    std::string digits;
    EXPECT_EQ(SecondInName(c.first, digits), c.second[0] != '\0') << c.first;
    EXPECT_EQ(digits, c.second) << c.first;
  }
}

}  // namespace
