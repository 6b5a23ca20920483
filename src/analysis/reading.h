// What the response tables and the analyses of variance let a student
// claim: the two-step reading of robust design, and what the tables leave
// out or mix.

#ifndef DOE_SIM_ANALYSIS_READING_H_
#define DOE_SIM_ANALYSIS_READING_H_

#include <string>

#include "analysis/runs.h"
#include "run.h"

// The levels of step 1: each factor's level of highest S/N (its first
// level where it has none).
Configuration StepOneLevels(const ResponseTables& tables);

// What the response tables leave out or mix (the experiments without an
// S/N, and how the design is not balanced), as lines each ending with a
// line end, not wrapped; empty when there is nothing to say.
std::string ReadingNotes(const ResponseTables& tables);

// The two-step reading with its confidence: the levels of highest S/N and
// whether each factor's effect on the S/N stands out of the noise, then
// the adjustment factor; as lines, not wrapped; empty without an S/N.
std::string TwoStepReading(const ResponseTables& tables);

// What the response tables leave out or mix, and the two-step reading, as
// DescribeTables says them but not wrapped: paragraphs of lines, each
// line ending with a line end. Empty when there is nothing to say.
std::string DescribeReading(const ResponseTables& tables);

#endif  // DOE_SIM_ANALYSIS_READING_H_
