/*
 * Tests the reading of a design, a table of factor settings, into configurations ready to run.
 * Each input goes through ReadDesign with a coding that is either fixed (levels such as 20, or
 * codes 1 to 3) or left to be found from the rows. The result holds good rows and problems side by
 * side, so the tests compare both: rows in file order, and problems with their lines and whether
 * the other coding would have fitted.
 */
#include "files/design.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "factors.h"

namespace {

Design Read(const std::string& input, Coding coding) {
  std::istringstream in(input);
  return ReadDesign(in, coding);
}

// The problems as "line: message", with a + when the other coding fits.
std::vector<std::string> Problems(const Design& design) {
  // Putting each problem into one string lets a whole list be compared at once, and a failure then
  // shows the messages in full.
  std::vector<std::string> problems;
  for (const DesignProblem& problem : design.problems) {
    problems.push_back(std::to_string(problem.line) + ": " + problem.message +
                       (problem.other_coding_fits ? " +" : ""));
  }
  return problems;
}

// The first level of each factor, 20, -10, 16, 0, which is 1, 1, 1, 1 in codes. kMixed is 2, 3, 2,
// 1 in codes.
const Configuration kFirst = {A[0], B[0], C[0], D[0]};
const Configuration kMixed = {A[1], B[2], C[1], D[0]};  // 30, 0, 37, 0

TEST(ReadDesignTest, TakesTheRowsInFileOrder) {
  struct Case {
    const char* name;
    std::string input;
    Coding coding;
    std::vector<Configuration> rows;
    char separator;
    bool coded;
  };
  // The header decides which column belongs to which factor. In the tab-separated case the columns
  // run D, C, B, A, so the row 1, 2, 3, 2 means A 2, B 3, C 2, D 1, which gives the levels 30, 0,
  // 37, 0 of kMixed.
  const Case cases[] = {
      {"no header: A, B, C, D", "20,-10,16,0\n30,0,37,0\n", Coding::kLevels,
       {kFirst, kMixed}, ',', false},
      {"a header in another order and case, other columns ignored",
       "run;d;Remark;c;B;a\n1;0;hot;37;0;30\n2;0;;16;-10;20\n",
       Coding::kLevels, {kMixed, kFirst}, ';', false},
      {"decimal commas, and -0 for 0",
       "A;B;C;D\n30,0;0,0;37;-0\n", Coding::kLevels, {kMixed}, ';', false},
      // Decimal commas are numbers after semicolons: no header here.
      {"no header, a decimal comma in every value",
       "30,0;0,0;37,0;0,0\n20,0;-10,0;16,0;0,0\n", Coding::kLevels,
       {kMixed, kFirst}, ';', false},
      {"codes", "D\tC\tB\tA\n1\t2\t3\t2\n1\t1\t1\t1\n", Coding::kCodes,
       {kMixed, kFirst}, '\t', true},
      {"codes found", "A,B,C,D\n2,3.0,2,1\n1,1,1,1\n", Coding::kAutomatic,
       {kMixed, kFirst}, ',', true},
      {"levels found", "30,0,37,0\n20,-10,16,0\n", Coding::kAutomatic,
       {kMixed, kFirst}, ',', false},
  };
  for (const Case& c : cases) {
    const Design design = Read(c.input, c.coding);
    EXPECT_EQ(Problems(design), std::vector<std::string>{}) << c.name;
    // The count is kept apart from the list of problems, which holds only the first ones, so both
    // have to be checked.
    EXPECT_EQ(design.problem_count, 0U) << c.name;
    EXPECT_EQ(design.rows, c.rows) << c.name;
    EXPECT_EQ(design.separator, c.separator) << c.name;
    EXPECT_EQ(design.coded, c.coded) << c.name;
  }
}

TEST(ReadDesignTest, ReportsEveryProblemWithItsLine) {
  const std::string not_a = "\"35\" is not a level of factor A (20, 30, 40)";
  struct Case {
    const char* name;
    std::string input;
    Coding coding;
    std::vector<std::string> problems;
  };
  // A row reports only its first bad value, but later rows are still read. The "+" is decided row
  // by row: with the coding left open, the 4 in the second row keeps the file from being codes, so
  // both rows are reported as levels, and only 1,1,1,1 is marked as fitting codes. A broken header
  // stops the reading, so the 35 and the open quote below it go unreported.
  const Case cases[] = {
      {"values, widths and a quote left open",
       "A,B,C,D\n35,-10,16,0\n20,-10,16\n20,-10,16,0\n20,-5,16,1\n\"\n",
       Coding::kLevels,
       {"2: " + not_a, "3: expected 4 columns, as in the header, found 3",
        "5: \"1\" is not a level of factor D (0, -3, -7)",
        "6: a quote opened on this line is not closed"}},
      {"only the first value of a row",
       "35,0,1,2\n", Coding::kLevels, {"1: " + not_a}},
      {"a row that reads as codes", "1,2,3,1\n", Coding::kLevels,
       {"1: \"1\" is not a level of factor A (20, 30, 40) +"}},
      {"a row that reads as levels", "20,-10,16,0\n", Coding::kCodes,
       {"1: \"20\" is not a code of factor A (1, 2 or 3) +"}},
      {"a row of codes among levels, found", "20,-10,16,0\n1,2,3,1\n",
       Coding::kAutomatic,
       {"2: \"1\" is not a level of factor A (20, 30, 40) +"}},
      {"a code that is no code, found", "1,1,1,1\n1,4,1,1\n",
       Coding::kAutomatic,
       {"1: \"1\" is not a level of factor A (20, 30, 40) +",
        "2: \"1\" is not a level of factor A (20, 30, 40)"}},
      {"a broken header ends the reading",
       "a,b,c,A\n35,0,0,0\n\"\n", Coding::kLevels,
       {"1: columns 1 and 4 are both named A"}},
      {"a header of other names", "x,y,z,w\n20,-10,16,0\n", Coding::kLevels,
       {"1: the header has no column named A, B, C, D (it needs A, B, C and "
        "D; other columns are ignored)"}},
      {"empty", "", Coding::kAutomatic, {"0: no experiments in the design"}},
      {"a header alone", "A;B;C;D\r\n;;;\r\n", Coding::kLevels,
       {"0: no experiments in the design"}},
  };
  for (const Case& c : cases) {
    const Design design = Read(c.input, c.coding);
    EXPECT_EQ(Problems(design), c.problems) << c.name;
    EXPECT_EQ(design.problem_count, c.problems.size()) << c.name;
  }
}

TEST(ReadDesignTest, KeepsTheFirstProblemsAndCountsTheRest) {
  std::string input = "A,B,C,D\n";
  for (int i = 0; i < 25; ++i) input += "35,-10,16,0\n20,-10,16,0\n";
  const Design design = Read(input, Coding::kLevels);
  EXPECT_EQ(design.problem_count, 25U);
  // Stops the test if the size is wrong, since front and back may not be called on an empty list.
  ASSERT_EQ(design.problems.size(), kKeptProblems);
  EXPECT_EQ(design.problems.front().line, 2);
  EXPECT_EQ(design.problems.back().line, 20);
  // The good rows are read all the same.
  EXPECT_EQ(design.rows.size(), 25U);
}

TEST(ReadDesignTest, EveryLevelAndCodeOfEveryFactor) {
  // The whole 3^4 factorial, in levels and in codes, reads back as the
  // program's levels.
  const double (*const levels[4])[3] = {&A, &B, &C, &D};
  std::string as_levels;
  std::string as_codes;
  std::vector<Configuration> expected;
  // Counts through the 81 settings by reading i as four digits in base 3, with A as the lowest.
  // For i = 5 the digits are 2, 1, 0, 0, which give the levels 40, -5, 16, 0 and the codes 3, 2,
  // 1, 1.
  for (int i = 0; i < 81; ++i) {
    Configuration configuration{};
    for (int f = 0, rest = i; f < 4; ++f, rest /= 3) {
      configuration[f] = (*levels[f])[rest % 3];
      // std::to_string writes six decimals, as in "40.000000", so this also shows that levels are
      // matched by value.
      as_levels += (f > 0 ? ";" : "") + std::to_string(configuration[f]);
      as_codes += (f > 0 ? "," : "") + std::to_string(rest % 3 + 1);
    }
    as_levels += "\n";
    as_codes += "\n";
    expected.push_back(configuration);
  }
  EXPECT_EQ(Read(as_levels, Coding::kLevels).rows, expected);
  // Nothing tells the reader which coding is meant, so it must settle on levels here and on codes
  // in the last check from the values alone.
  EXPECT_EQ(Read(as_levels, Coding::kAutomatic).rows, expected);
  EXPECT_EQ(Read(as_codes, Coding::kCodes).rows, expected);
  EXPECT_EQ(Read(as_codes, Coding::kAutomatic).rows, expected);
}

}  // namespace
