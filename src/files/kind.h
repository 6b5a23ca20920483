// What a file is, when it is not results: the other files the programs
// write or read (a design, doe-sim-analyze's tables, a transcript of the
// dialogue), told apart by their first bytes, so that a file given to the
// checker by mistake is named for what it is.

#ifndef DOE_SIM_KIND_H_
#define DOE_SIM_KIND_H_

#include <cstddef>
#include <string>

// The most bytes from the start of a file that KindOf looks at.
constexpr std::size_t kKindBytes = std::size_t{1} << 16;  // 64 KiB

enum class FileKind {
  kResults,      // results, or nothing else known: read as results
  kDesign,       // a design, as doe-sim-batch reads one (see BeginsDesign)
  kEffects,      // doe-sim-analyze --csv=effects
  kExperiments,  // doe-sim-analyze --csv=experiments
  kPrediction,   // doe-sim-analyze --csv=prediction
  kReading,      // doe-sim-analyze --csv=reading
  kTranscript,   // what the dialogue wrote, with its prompts for levels
};

// The kind of the file whose first bytes are start (at most kKindBytes
// of them, or all of a shorter file). A table whose first row is the
// results' header is kResults. Otherwise: text with a prompt for a level
// as the dialogue writes it ("Enter the level of factor A:") is
// kTranscript; a table whose first row is the header of one of
// doe-sim-analyze's tables is that table; a table that begins a design
// (see BeginsDesign) and has no column named replicate or performance is
// kDesign. Anything else is kResults.
FileKind KindOf(const std::string& start);

// The headers of doe-sim-analyze's tables with separator (',', ';' or
// '\t'), each ending with a line end: experiment,A,B,C,D,runs,mean,sd,sn,
// factor,level,mean,sn,
// kind,response,A,B,C,D,runs,value,low,high,observed,verdict and
// factor,role,level.
std::string ExperimentsCsvHeader(char separator);
std::string EffectsCsvHeader(char separator);
std::string PredictionCsvHeader(char separator);
std::string ReadingCsvHeader(char separator);

// What a file of kind, not kResults, is and what to do instead of checking
// it, without a line end: "this is a design, not results: ...".
std::string KindText(FileKind kind);

#endif  // DOE_SIM_KIND_H_
