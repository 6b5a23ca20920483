/*
 * Checks results tables in both directions: text read into runs, and runs written as text. Reading
 * goes row by row through one ResultsRun that the reader refills, whose pieces are then asked for
 * one at a time, so a bad piece leaves the others readable; once Next returns false, Failure tells
 * a plain end from a table that broke off. The writer's rows are compared with exact text, then
 * fed back through the reader.
 */
#include "files/results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/problem.h"
#include "position.h"
#include "run.h"
#include "string_bytes.h"

namespace {

// Every run of text as the reader hands it over, one line each: its line,
// experiment, replicate, levels and performance, or what stopped a piece
// of it; then how reading stopped.
std::vector<std::string> Read(const std::string& text,
                              ResultsHeader header = ResultsHeader::kChecked) {
  StringBytes bytes(text);
  ResultsReader reader(bytes, header);
  ResultsRun run;
  std::vector<std::string> read;
  while (reader.Next(run)) {
    std::string line = std::to_string(run.Line()) + ":";
    // Both numbers share count, which is printed just when the call returned true, so a value left
    // from the call before never shows as this one's.
    std::uint64_t count = 0;
    line += run.Experiment(count) ? " " + std::to_string(count) : " -";
    line += run.Replicate(count) ? " " + std::to_string(count) : " -";
    Configuration configuration{};
    // Levels and Performance share problem too; each message is copied into the line before the
    // next call can replace it.
    Problem problem;
    if (run.Levels(configuration, problem)) {
      line += " " + ConfigurationText(configuration);
    } else {
      line +=
          " [" + std::to_string(problem.line) + ": " + problem.message + "]";
    }
    double performance = 0;
    if (run.Performance(performance, problem)) {
      line += " " + std::to_string(performance);
    } else {
      line +=
          " [" + std::to_string(problem.line) + ": " + problem.message + "]";
    }
    read.push_back(line);
  }
  const Problem& failure = reader.Failure();
  read.push_back("end " + std::to_string(failure.line) + ": " +
                 failure.message);
  return read;
}

TEST(ResultsReaderTest, EachRunsPiecesAsAskedFor) {
  const std::string header = "experiment,replicate,A,B,C,D,performance\n";
  struct Case {
    const char* name;
    std::string text;
    ResultsHeader header;
    std::vector<std::string> read;
  };
  const Case cases[] = {
      {"levels written otherwise, and again as before",
       header + "1,1,30,-5,37,-3,920.5\n1,2,30.0,-5,37,-3,921\n"
                "2,1,40,0,95,-7,1647.44\n2,2,30,-5,37,-3,1\n",
       ResultsHeader::kChecked,
       {"2: 1 1 30, -5, 37, -3 920.500000", "3: 1 2 30, -5, 37, -3 921.000000",
        "4: 2 1 40, 0, 95, -7 1647.440000", "5: 2 2 30, -5, 37, -3 1.000000",
        "end 0: "}},
      {"pieces that are not, each apart, and the run after them",
       header + "1,1,30,-5,37,-3,920.5\n0,1.5,35,-5,37,-3,x\n"
                "1,1,30,-5,37,-3,920.5\n",
       ResultsHeader::kChecked,
       {"2: 1 1 30, -5, 37, -3 920.500000",
        "3: - - [3: \"35\" is not a level of factor A (20, 30, 40)] [3: the "
        "performance \"x\" is not a number]",
        "4: 1 1 30, -5, 37, -3 920.500000", "end 0: "}},
      {"whole numbers up to 2^53, in any form of the number",
       "Experiment;REPLICATE;a;b;c;d;Performance\n"
       "9007199254740992;1e0;30;-5;37;-3;920,5\n"
       "9007199254740994;2,0;30;-5;37;-3;1\n",
       ResultsHeader::kChecked,
       {"2: 9007199254740992 1 30, -5, 37, -3 920.500000",
        "3: - 2 30, -5, 37, -3 1.000000", "end 0: "}},
      {"a row without seven fields stops reading",
       header + "1,1,30,-5,37,-3,920.5\n1,2,30\n1,3,30,-5,37,-3,1\n",
       ResultsHeader::kChecked,
       {"2: 1 1 30, -5, 37, -3 920.500000",
        "end 3: expected 7 fields, as in the header, found 3"}},
      {"a header that is not the results'",
       "1,1,30,-5,37,-3,920.5\n"
       "1,2,30,-5,37,-3,921\n",
       ResultsHeader::kChecked,
       {"end 1: column 1 of the header is \"1\", not experiment (expected "
        "experiment,replicate,A,B,C,D,performance)"}},
      {"any header, for a look at the first run",
       "1,1,30,-5,37,-3,920.5\n1,2,30,-5,37,-3,921\n",
       ResultsHeader::kAny,
       {"2: 1 2 30, -5, 37, -3 921.000000", "end 0: "}},
      {"no runs",
       header + "\n",
       ResultsHeader::kAny,
       {"end 0: no runs, only the header"}},
      {"nothing",
       " \n",
       ResultsHeader::kAny,
       {"end 0: no header: the file is empty (expected "
        "experiment,replicate,A,B,C,D,performance)"}},
      {"a table that cannot be read",
       header + "1,1,30,-5,37,-3,920.5\n1,2,\"30\n",
       ResultsHeader::kChecked,
       {"2: 1 1 30, -5, 37, -3 920.500000",
        "end 3: a quote opened on this line is not closed"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text, c.header), c.read) << c.name;
  }
}

// Next returns false for both tables, but the second has a header row, and that row is enough to
// settle the separator; before any row it is the zero character.
TEST(ResultsReaderTest, SeparatorOnceARowIsRead) {
  StringBytes empty("");
  ResultsReader none(empty);
  ResultsRun run;
  EXPECT_FALSE(none.Next(run));
  EXPECT_EQ(none.Separator(), '\0');
  StringBytes tabs("experiment\treplicate\tA\tB\tC\tD\tperformance\n");
  ResultsReader header(tabs);
  EXPECT_FALSE(header.Next(run));
  EXPECT_EQ(header.Separator(), '\t');
}

TEST(ResultsReaderTest, ARunTakenByAnotherReaderReadsItsFieldsAgain) {
  // The same characters mean different things in the two tables: between semicolons 1,0 is the
  // number 1 and 30,0 the level 30, but between commas, in quotes, neither is a number. A run that
  // kept what it made of equal text from the first reader would wrongly accept them from the
  // second.
  StringBytes semicolons(
      "experiment;replicate;A;B;C;D;performance\n1,0;1;30,0;-5;37;-3;1\n");
  StringBytes commas(
      "experiment,replicate,A,B,C,D,performance\n"
      "\"1,0\",1,\"30,0\",-5,37,-3,1\n");
  ResultsRun run;
  std::uint64_t experiment = 0;
  Configuration configuration{};
  Problem problem;
  ResultsReader first(semicolons);
  ASSERT_TRUE(first.Next(run));
  EXPECT_TRUE(run.Experiment(experiment));
  EXPECT_TRUE(run.Levels(configuration, problem));
  ResultsReader second(commas);
  ASSERT_TRUE(second.Next(run));
  EXPECT_FALSE(run.Experiment(experiment));
  EXPECT_FALSE(run.Levels(configuration, problem));
  EXPECT_EQ(problem.message,
            "\"30,0\" is not a level of factor A (20, 30, 40)");
}

TEST(NotALevelProblemTest, NamesTheFactorAndItsLevels) {
  // The second argument is the factor's index, 0 for A to 3 for D.
  EXPECT_EQ(NotALevelProblem("35", 0),
            "\"35\" is not a level of factor A (20, 30, 40)");
  EXPECT_EQ(NotALevelProblem("-1", 3),
            "\"-1\" is not a level of factor D (0, -3, -7)");
}

// The header and rows as doe-sim-batch writes them, with each separator
// it takes.
TEST(ResultsWriterTest, HeaderAndRowsAsDoeSimBatchWritesThem) {
  struct Case {
    char separator;
    std::uint64_t experiment, replicate;
    // The configuration's place from 0 to 80, read as four base-3 digits with A first and D
    // changing fastest: 13 = 0*27 + 1*9 + 1*3 + 1 gives 20, -5, 37, -3.
    int position;
    double performance;
    const char* header;
    const char* row;
  };
  // A semicolon brings a decimal comma with it, so 920.435 is written 920,435; commas and tabs
  // keep the point.
  const Case cases[] = {
      {',', 1, 1, 0, 920.435, "experiment,replicate,A,B,C,D,performance\n",
       "1,1,20,-10,16,0,920.435\n"},
      {';', 3, 2, 80, 920.435, "experiment;replicate;A;B;C;D;performance\n",
       "3;2;40;0;95;-7;920,435\n"},
      {'\t', 12, 7, 40, -0.5,
       "experiment\treplicate\tA\tB\tC\tD\tperformance\n",
       "12\t7\t30\t-5\t37\t-3\t-0.5\n"},
      {',', 9007199254740992, 1000, 13, 1e6,
       "experiment,replicate,A,B,C,D,performance\n",
       "9007199254740992,1000,20,-5,37,-3,1e+06\n"},
      {';', 2, 1, 1, 100, "experiment;replicate;A;B;C;D;performance\n",
       "2;1;20;-10;16;-3;100\n"},
  };
  for (const Case& c : cases) {
    const ResultsWriter writer(c.separator);
    EXPECT_EQ(writer.Header(), c.header) << c.row;
    char row[ResultsWriter::kRowRoom];
    char* end = writer.Row(row, c.experiment, c.replicate, c.position,
                                 c.performance);
    // The row is taken up to the end that Row returns, so the test needs no terminating zero.
    EXPECT_EQ(std::string(row, end), c.row);
  }
}

// Every configuration's row reads back as its own levels, and the widest
// row fits the room promised.
TEST(ResultsWriterTest, RowsReadBackWithTheirLevels) {
  for (const char separator : {',', ';', '\t'}) {
    const ResultsWriter writer(separator);
    std::string text = writer.Header();
    // Three levels of four factors make 3^4 = 81 positions. The performances, quarters up to 20,
    // are exact in binary and short enough to be written in full, so they can be compared for
    // equality after the round trip.
    for (int position = 0; position < 81; ++position) {
      char row[ResultsWriter::kRowRoom];
      text.append(row, writer.Row(row, 1, 1, position, 0.25 * position));
    }
    StringBytes bytes(text);
    ResultsReader reader(bytes);
    ResultsRun run;
    int position = 0;
    for (; reader.Next(run); ++position) {
      Configuration configuration{};
      Problem problem;
      ASSERT_TRUE(run.Levels(configuration, problem)) << problem.message;
      EXPECT_EQ(configuration, ConfigurationAt(position)) << position;
      double performance = 0;
      ASSERT_TRUE(run.Performance(performance, problem)) << problem.message;
      EXPECT_EQ(performance, 0.25 * position);
    }
    // Without this count, a reader that stopped early would pass on the rows it did read.
    EXPECT_EQ(position, 81) << reader.Failure().message;
    EXPECT_EQ(reader.Failure().message, "");

    // One byte more than the room promised, holding a mark: a write past the room changes it even
    // if the end returned looks right. The numbers are long on purpose, 20 digits for each
    // UINT64_MAX and 13 characters for the performance.
    char widest[ResultsWriter::kRowRoom + 1];
    widest[ResultsWriter::kRowRoom] = '!';
    const char* end = writer.Row(widest, UINT64_MAX, UINT64_MAX, 80,
                                 -1.23456e-100);
    EXPECT_LE(end - widest, static_cast<long>(ResultsWriter::kRowRoom));
    EXPECT_EQ(widest[ResultsWriter::kRowRoom], '!');
  }
}

}  // namespace
