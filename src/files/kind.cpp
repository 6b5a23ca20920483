#include "files/kind.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "factors.h"
#include "files/design.h"
#include "files/results.h"
#include "files/table.h"
#include "prompts.h"

namespace {

// The first row of the table text holds (text's first line, for a
// header); false when it has none.
bool FirstRow(const std::string& text, TableRow& row, char& separator) {
  TextBytes bytes(text);
  TableReader table(bytes);
  if (!table.Next(row)) return false;
  separator = table.Separator();
  return true;
}

// Whether row is the header written as header (in any case).
bool IsHeaderOf(const TableRow& row, const std::string& header) {
  TableRow names;
  char separator = '\0';
  if (!FirstRow(header, names, separator) ||
      row.fields.size() != names.fields.size()) {
    return false;
  }
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    if (!SameName(row.fields[i], names.fields[i].c_str())) return false;
  }
  return true;
}

// Whether text holds one of the dialogue's prompts for a level, up to its
// tab (which a copy from a terminal may have turned into spaces).
bool HasPrompt(const std::string& text) {
  for (int f = 0; f < kFactorCount; ++f) {
    std::string prompt = LevelPrompt(f);
    prompt.erase(prompt.find('\t'));
    if (text.find(prompt) != std::string::npos) return true;
  }
  return false;
}

// Whether row has a column that means column of the results (see
// NamesResultsColumn).
bool HasColumn(const TableRow& row, std::size_t column) {
  return std::any_of(row.fields.begin(), row.fields.end(),
                     [column](const std::string& field) {
                       return NamesResultsColumn(field, column);
                     });
}

// header with its commas turned to separator.
std::string Separated(std::string header, char separator) {
  std::replace(header.begin(), header.end(), ',', separator);
  return header;
}

}  // namespace

std::string ExperimentsCsvHeader(char separator) {
  return Separated("experiment,A,B,C,D,runs,mean,sd,sn\n", separator);
}

std::string EffectsCsvHeader(char separator) {
  return Separated("factor,level,mean,sn\n", separator);
}

std::string PredictionCsvHeader(char separator) {
  return Separated("kind,response,A,B,C,D,runs,value,low,high,observed,verdict\n",
                   separator);
}

std::string ReadingCsvHeader(char separator) {
  return Separated("factor,role,level\n", separator);
}

FileKind KindOf(const std::string& start) {
  TableRow first;
  char separator = '\0';
  const bool table = FirstRow(start, first, separator);
  if (table && IsResultsHeader(first)) return FileKind::kResults;
  if (HasPrompt(start)) return FileKind::kTranscript;
  if (!table) return FileKind::kResults;
  if (IsHeaderOf(first, EffectsCsvHeader(separator))) return FileKind::kEffects;
  if (IsHeaderOf(first, ExperimentsCsvHeader(separator))) {
    return FileKind::kExperiments;
  }
  if (IsHeaderOf(first, PredictionCsvHeader(separator))) {
    return FileKind::kPrediction;
  }
  if (IsHeaderOf(first, ReadingCsvHeader(separator))) return FileKind::kReading;
  // A header with the factors and a replicate or a performance is of
  // results, not as it should be.
  if (BeginsDesign(first, separator) &&
      !HasColumn(first, kReplicateColumn) &&
      !HasColumn(first, kPerformanceColumn)) {
    return FileKind::kDesign;
  }
  return FileKind::kResults;
}

std::string KindText(FileKind kind) {
  switch (kind) {
    case FileKind::kDesign:
      return "this is a design, not results: run it (doe-sim-batch, or Run "
             "a design in the web page), then check the results it gives";
    case FileKind::kEffects:
      return "this is a table of effects (doe-sim-analyze --csv=effects), "
             "not results: check the results it was made from";
    case FileKind::kExperiments:
      return "this is a table of experiments (doe-sim-analyze "
             "--csv=experiments), not results: check the results it was made "
             "from";
    case FileKind::kPrediction:
      return "this is a table of predictions (doe-sim-analyze "
             "--csv=prediction), not results: check the results it was made "
             "from";
    case FileKind::kReading:
      return "this is a reading (doe-sim-analyze --csv=reading), not "
             "results: check the results it was made from";
    case FileKind::kTranscript:
      return "this is a transcript of doe-sim's dialogue, not results: check the "
             "CSV of the session's runs (Download CSV in the web page)";
    case FileKind::kResults:
      break;
  }
  return "results";
}
