/*
 * Feeds small results tables to Completeness and compares its whole answer with the words
 * expected. Runs spells a table out as text from a list of configurations, StringBytes hands that
 * text over, and each case is held against its own design with two replicates asked for. The cases
 * share five configurations and vary their order, their numbers and what is left out.
 */
#include "class/grading.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "string_bytes.h"

#include "factors.h"
#include "run.h"

namespace {

// A results table of the runs of rows, replicates[i] times row i (no
// performances needed: Completeness takes the runs to be genuine).
std::string Runs(const std::vector<Configuration>& rows,
                 const std::vector<int>& replicates) {
  std::string text = "experiment,replicate,A,B,C,D,performance\n";
  // The experiment number is the row's place in the list, so a configuration listed twice becomes
  // two experiments; replicates must hold a count for each row.
  for (std::size_t e = 0; e < rows.size(); ++e) {
    for (int r = 1; r <= replicates[e]; ++r) {
      text += std::to_string(e + 1) + "," + std::to_string(r);
      for (const double level : rows[e]) {
        // Without the cast, std::to_string would write the level -5 as -5.000000.
        text += "," + std::to_string(static_cast<int>(level));
      }
      text += ",900\n";
    }
  }
  return text;
}

TEST(CompletenessTest, SaysWhichConfigurationsAreShort) {
  const Configuration one = {A[0], B[0], C[0], D[0]};
  const Configuration two = {A[0], B[1], C[1], D[1]};
  const Configuration three = {A[0], B[2], C[2], D[2]};
  const Configuration four = {A[1], B[0], C[1], D[2]};
  const Configuration five = {A[2], B[2], C[0], D[1]};
  const std::vector<Configuration> design = {one, two, three};
  struct Case {
    const char* name;
    std::vector<Configuration> design;
    std::string text;
    std::string complete;
  };
  // Each comma in this text is a separator, as its levels and performances are whole numbers, so
  // replacing them all leaves the values alone.
  std::string semicolons = Runs(design, {2, 2, 2});
  std::replace(semicolons.begin(), semicolons.end(), ',', ';');
  // Runs count by their levels, whatever their experiment number. A row twice in the design
  // doubles what is asked: {one, two, one} wants 2 x 2 = 4 runs of one, so 3 are short, yet it
  // counts as one configuration of 2. Surplus runs of one row make up for no other.
  const Case cases[] = {
      {"every row, twice", design, Runs(design, {2, 2, 2}), "yes"},
      {"in semicolons", design, semicolons, "yes"},
      {"more replicates", design, Runs(design, {3, 2, 4}), "yes"},
      {"other configurations too", design,
       Runs({one, four, two, three, five}, {2, 1, 2, 2, 1}), "yes"},
      {"in another order", design, Runs({three, one, two}, {2, 2, 2}), "yes"},
      {"in passes, a run each time", design,
       Runs({one, two, three, one, two, three}, {1, 1, 1, 1, 1, 1}), "yes"},
      {"a pass short", design,
       Runs({one, two, three, one, two}, {1, 1, 1, 1, 1}),
       "1 of the 3 configurations is short: 20, 0, 95, -7 has 1 of its 2 runs"},
      {"too few replicates", design, Runs(design, {2, 1, 2}),
       "1 of the 3 configurations is short: 20, -5, 37, -3 has 1 of its 2 runs"},
      {"a row run twice, another not", design,
       Runs({one, one, two}, {2, 2, 2}),
       "1 of the 3 configurations is short: 20, 0, 95, -7 has none of its 2 "
       "runs"},
      {"a row twice in the design", {one, two, one}, Runs(design, {3, 2, 2}),
       "1 of the 2 configurations is short: 20, -10, 16, 0 has 3 of its 4 runs"},
      {"no runs", design, Runs({}, {}),
       "3 of the 3 configurations are short: 20, -10, 16, 0 has none of its 2 "
       "runs; 20, -5, 37, -3 has none of its 2 runs; 20, 0, 95, -7 has none "
       "of its 2 runs"},
      {"more than three short", {one, two, three, four, five},
       Runs({two}, {1}),
       "5 of the 5 configurations are short: 20, -10, 16, 0 has none of its "
       "2 runs; 20, -5, 37, -3 has 1 of its 2 runs; 20, 0, 95, -7 has none of "
       "its 2 runs; and 2 more"},
  };
  for (const Case& c : cases) {
    StringBytes bytes(c.text);
    EXPECT_EQ(Completeness(bytes, c.design, 2), c.complete) << c.name;
  }
}

}  // namespace
