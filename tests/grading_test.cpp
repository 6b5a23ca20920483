#include "grading.h"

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
  for (std::size_t e = 0; e < rows.size(); ++e) {
    for (int r = 1; r <= replicates[e]; ++r) {
      text += std::to_string(e + 1) + "," + std::to_string(r);
      for (const double level : rows[e]) {
        text += "," + std::to_string(static_cast<int>(level));
      }
      text += ",900\n";
    }
  }
  return text;
}

TEST(CompletenessTest, SaysTheFirstThingMissing) {
  const Configuration one = {A[0], B[0], C[0], D[0]};
  const Configuration two = {A[0], B[1], C[1], D[1]};
  const Configuration three = {A[0], B[2], C[2], D[2]};
  const std::vector<Configuration> design = {one, two, three};
  struct Case {
    const char* name;
    std::string text;
    std::string complete;
  };
  std::string semicolons = Runs(design, {2, 2, 2});
  std::replace(semicolons.begin(), semicolons.end(), ',', ';');
  const Case cases[] = {
      {"every row, twice", Runs(design, {2, 2, 2}), "yes"},
      {"in semicolons", semicolons, "yes"},
      {"more replicates", Runs(design, {3, 2, 4}), "yes"},
      {"more experiments after",
       Runs({one, two, three, one, one}, {2, 2, 2, 1, 1}), "yes"},
      {"too few replicates", Runs(design, {2, 1, 2}),
       "experiment 2 has 1 of the 2 replicates"},
      {"the last replicate", Runs(design, {2, 2, 1}),
       "experiment 3 has 1 of the 2 replicates"},
      {"rows out of order", Runs({one, three, two}, {2, 2, 2}),
       "experiment 2 is 20, 0, 95, -7, not row 2 of the design (20, -5, 37, "
       "-3)"},
      {"a row run twice", Runs({one, one, two, three}, {2, 2, 2, 2}),
       "experiment 2 is 20, -10, 16, 0, not row 2 of the design (20, -5, "
       "37, -3)"},
      {"the last row missing", Runs({one, two}, {2, 2}), "row 3 of 3 is missing"},
      {"two rows missing", Runs({one}, {2}), "rows 2 to 3 of 3 are missing"},
      {"no runs", Runs({}, {}), "rows 1 to 3 of 3 are missing"},
  };
  for (const Case& c : cases) {
    StringBytes bytes(c.text);
    EXPECT_EQ(Completeness(bytes, design, 2), c.complete) << c.name;
  }
}

}  // namespace
