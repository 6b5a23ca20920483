#include "files/design.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "factors.h"
#include "files/problem.h"
#include "files/table.h"
#include "format.h"

namespace {

constexpr int kFactors = kFactorCount;

// The factor a header field names, 0 to 3, or -1.
int FactorNamed(const std::string& field) {
  if (field.size() != 1) return -1;
  const char name = static_cast<char>(
      std::toupper(static_cast<unsigned char>(field[0])));
  const char* const found =
      std::find(kFactorName, kFactorName + kFactors, name);
  return found == kFactorName + kFactors
             ? -1
             : static_cast<int>(found - kFactorName);
}

std::string Number(double value) {
  char text[kPerformanceSize];
  return std::string(text, FormatPerformance(value, text));
}

// A factor's levels as a list: "20, 30, 40".
std::string ListLevels(int factor) {
  const double(&levels)[3] = FactorLevels(factor);
  return Number(levels[0]) + ", " + Number(levels[1]) + ", " +
         Number(levels[2]);
}

// The level of factor that value stands for, written as a level or as a
// code; false when it stands for none.
bool LevelOf(int factor, const std::string& value, char separator,
             bool as_code, double& level) {
  double number = 0;
  if (!ParseNumber(value, separator, number)) return false;
  const double(&levels)[3] = FactorLevels(factor);
  for (int j = 0; j < 3; ++j) {
    if (number == (as_code ? j + 1.0 : levels[j])) {
      level = levels[j];
      return true;
    }
  }
  return false;
}

// The columns that hold A to D, and how many fields a row has.
struct Columns {
  std::array<std::size_t, kFactors> of{0, 1, 2, 3};
  std::size_t width = kFactors;
  bool header = false;
};

// One way of reading the rows, as levels or as codes: the configurations
// and the problems it finds.
class Reading {
 public:
  explicit Reading(bool as_code) : as_code_(as_code) {}

  void AddProblem(long line, std::string message, bool other_coding_fits) {
    if (design_.problems.size() < kKeptProblems) {
      design_.problems.push_back(
          {{line, std::move(message)}, other_coding_fits});
    }
    ++design_.problem_count;
  }

  // Reads the levels of a row whose fields are as many as the columns
  // call for.
  void TakeRow(const TableRow& row, const Columns& columns, char separator) {
    Configuration configuration{};
    for (int f = 0; f < kFactors; ++f) {
      const std::string& value = row.fields[columns.of[f]];
      if (!LevelOf(f, value, separator, as_code_, configuration[f])) {
        AddProblem(row.line, Complaint(f, value),
                   Fits(row, columns, separator, !as_code_));
        return;
      }
    }
    design_.rows.push_back(configuration);
  }

  // Whether every value was a level (or code) of its factor.
  bool ValuesFit() const { return values_fit_; }

  Design Finish(char separator) {
    design_.separator = separator;
    design_.coded = as_code_;
    if (design_.problem_count == 0 && design_.rows.empty()) {
      AddProblem(0, "no experiments in the design", false);
    }
    return std::move(design_);
  }

 private:
  std::string Complaint(int f, const std::string& value) {
    values_fit_ = false;
    if (as_code_) {
      return QuotedField(value) + " is not a code of factor " +
             kFactorName[f] + " (1, 2 or 3)";
    }
    return QuotedField(value) + " is not a level of factor " +
           kFactorName[f] + " (" + ListLevels(f) + ")";
  }

  static bool Fits(const TableRow& row, const Columns& columns,
                   char separator, bool as_code) {
    double level = 0;
    for (int f = 0; f < kFactors; ++f) {
      if (!LevelOf(f, row.fields[columns.of[f]], separator, as_code, level)) {
        return false;
      }
    }
    return true;
  }

  bool as_code_;
  bool values_fit_ = true;
  Design design_;
};

// Whether row, the first of a table separated by separator, is a header.
bool IsHeader(const TableRow& row, char separator) {
  bool number = false;
  for (const std::string& field : row.fields) {
    if (FactorNamed(field) >= 0) return true;
    double value = 0;
    // A number as the rows' levels are read: 30,0 after semicolons too.
    if (ParseNumber(field, separator, value)) number = true;
  }
  return !number;
}

// Takes the columns from a header; returns false with a message when a
// factor is missing or named twice.
bool TakeHeader(const TableRow& row, Columns& columns, std::string& message) {
  std::array<std::size_t, kFactors> column{};  // from 1; 0 for none
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const int f = FactorNamed(row.fields[i]);
    if (f < 0) continue;
    if (column[f] != 0) {
      message = "columns " + std::to_string(column[f]) + " and " +
                std::to_string(i + 1) + " are both named " + kFactorName[f];
      return false;
    }
    column[f] = i + 1;
  }
  std::string missing;
  for (int f = 0; f < kFactors; ++f) {
    if (column[f] != 0) continue;
    if (!missing.empty()) missing += ", ";
    missing += kFactorName[f];
  }
  if (!missing.empty()) {
    message = "the header has no column named " + missing +
              " (it needs A, B, C and D; other columns are ignored)";
    return false;
  }
  for (int f = 0; f < kFactors; ++f) columns.of[f] = column[f] - 1;
  columns.width = row.fields.size();
  columns.header = true;
  return true;
}

std::string WrongWidth(const Columns& columns, std::size_t found) {
  if (columns.header) {
    return "expected " + std::to_string(columns.width) +
           " columns, as in the header, found " + std::to_string(found);
  }
  return "expected 4 columns (A,B,C,D), found " + std::to_string(found);
}

}  // namespace

Design ReadDesign(ByteSource& in, Coding coding) {
  // Automatic coding reads both ways and keeps one at the end.
  Reading as_levels(false);
  Reading as_codes(true);
  std::vector<Reading*> readings;
  if (coding != Coding::kCodes) readings.push_back(&as_levels);
  if (coding != Coding::kLevels) readings.push_back(&as_codes);
  const auto add_problem = [&readings](long line, const std::string& message) {
    for (Reading* reading : readings) reading->AddProblem(line, message, false);
  };

  TableReader table(in);
  TableRow row;
  Columns columns;
  bool first = true;
  while (table.Next(row)) {
    if (first && IsHeader(row, table.Separator())) {
      std::string message;
      if (!TakeHeader(row, columns, message)) {
        // The rows cannot be read without their columns.
        add_problem(row.line, message);
        break;
      }
    } else if (row.fields.size() != columns.width) {
      add_problem(row.line, WrongWidth(columns, row.fields.size()));
    } else {
      for (Reading* reading : readings) {
        reading->TakeRow(row, columns, table.Separator());
      }
    }
    first = false;
  }
  if (!table.Error().empty()) add_problem(table.ErrorLine(), table.Error());

  const bool coded = coding == Coding::kCodes ||
                     (coding == Coding::kAutomatic && as_codes.ValuesFit());
  return (coded ? as_codes : as_levels).Finish(table.Separator());
}

bool BeginsDesign(const TableRow& row, char separator) {
  if (IsHeader(row, separator)) {
    Columns columns;
    std::string message;
    return TakeHeader(row, columns, message);
  }
  if (row.fields.size() != kFactors) return false;
  for (const bool as_code : {false, true}) {
    bool levels = true;
    double level = 0;
    for (int f = 0; f < kFactors && levels; ++f) {
      levels = LevelOf(f, row.fields[static_cast<std::size_t>(f)], separator,
                       as_code, level);
    }
    if (levels) return true;
  }
  return false;
}
