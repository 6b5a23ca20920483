#include "class/grading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "check/check.h"
#include "class/names.h"
#include "escape.h"
#include "files/problem.h"
#include "files/results.h"
#include "files/table.h"
#include "format.h"
#include "position.h"
#include "run.h"

namespace {

// The runs a file must begin with, as simulated at a student's second, to
// hold that student's data when a later run differs: one or two may be
// anyone's by chance in a large class, more are nobody's.
constexpr std::uint64_t kLeastStartingRuns = 3;

// The first run of a results table: its configuration and performance,
// read as CheckResults reads them, whatever the header.
struct FirstRun {
  bool found = false;
  Configuration configuration{};
  double performance = 0;
  // The decimals its performance is written with (see WrittenDecimals).
  int decimals = -1;
};

FirstRun ReadFirstRun(ByteSource& in) {
  ResultsReader results(in, ResultsHeader::kAny);
  ResultsRun run;
  FirstRun first;
  Problem problem;
  first.found = results.Next(run) &&
                run.Levels(first.configuration, problem) &&
                run.Performance(first.performance, problem);
  if (first.found) {
    first.decimals = WrittenDecimals(run.PerformanceText(), run.Separator());
  }
  return first;
}

// The first run of each configuration at each student's second, worked
// out as it is asked for.
class FirstRuns {
 public:
  explicit FirstRuns(const std::vector<Student>& students)
      : students_(students) {}

  // The students at whose second the first run of configuration prints
  // performance, written with decimals decimals, in the roster's order;
  // or, with fewer decimals than printed, may round to it (CheckResults
  // tells for sure).
  std::vector<long> Giving(const Configuration& configuration,
                           double performance, int decimals) {
    auto known = runs_.find(configuration);
    if (known == runs_.end()) {
      std::vector<std::pair<double, long>> runs;
      runs.reserve(students_.size());
      for (std::size_t s = 0; s < students_.size(); ++s) {
        SeedNoiseWith(static_cast<std::uint32_t>(students_[s].second));
        runs.emplace_back(AsPrinted(ObserveRun(configuration)),
                          static_cast<long>(s));
      }
      std::sort(runs.begin(), runs.end());
      known = runs_.emplace(configuration, std::move(runs)).first;
    }
    const std::vector<std::pair<double, long>>& runs = known->second;
    // Rounded to decimals, from the printed run or the run itself: within
    // a whole last decimal of the printed run at most.
    double reach = 0;
    if (decimals >= 0) {
      reach = 1;
      for (int d = 0; d < decimals; ++d) reach /= 10;
    }
    auto at = std::lower_bound(
        runs.begin(), runs.end(), performance - reach,
        [](const std::pair<double, long>& run, double value) {
          return run.first < value;
        });
    std::vector<long> giving;
    for (; at != runs.end() && at->first <= performance + reach; ++at) {
      giving.push_back(at->second);
    }
    std::sort(giving.begin(), giving.end());
    return giving;
  }

 private:
  const std::vector<Student>& students_;
  std::map<Configuration, std::vector<std::pair<double, long>>> runs_;
};

// What a grading found of one file.
struct FileGrade {
  std::size_t order = 0;  // its place among the paths
  long student = -1;      // whose it is; -1 for no student's
  Finding finding = Finding::kNotChecked;
  Verdict verdict;            // at the second it was checked against
  std::string note;           // said after a verdict of not genuine
  std::vector<long> holders;  // kOthersData: at whose seconds it is
  // No student's: the students whose runs it begins with before one
  // differs (the verdict is at the first one's second), and those its
  // path may name, when it names several.
  std::vector<long> starting;
  std::vector<long> candidates;
  // Whether its first run could be read; whether its runs begin as runs
  // made at a second of the roster.
  bool results = false;
  bool roster_runs = false;
  bool has_second = false;    // no student's: the second in its name
  std::uint64_t second = 0;
  bool unplaced = false;  // no student's, and no second in its name
  std::string complete;
};

Finding FindingOf(const Verdict& verdict) {
  switch (verdict.outcome) {
    case Outcome::kGenuine:
      return Finding::kGenuine;
    case Outcome::kDiffers:
      return Finding::kNotGenuine;
    case Outcome::kUnreadable:
      break;
  }
  return Finding::kNotChecked;
}

class Grader {
 public:
  Grader(const Roster& roster, const std::vector<Configuration>* design,
         long replicates, FileReader& files)
      : students_(roster.students),
        names_(roster.students),
        first_runs_(roster.students),
        design_(design),
        replicates_(replicates),
        files_(files) {}

  FileGrade Grade(const std::string& path, std::size_t order,
                  std::size_t named_from) {
    FileGrade grade;
    grade.order = order;
    // A file that is not results by its name is not read: whose it is
    // comes from its path alone, and its row says what to do.
    const std::string other_form = NotResultsByName(path);
    if (!other_form.empty()) {
      const std::vector<long> named = names_.NamedIn(path, named_from);
      if (named.size() == 1) {
        grade.student = named.front();
      } else {
        grade.candidates = named;
      }
      grade.verdict = Unreadable(other_form);
      return grade;
    }
    FirstRun first;
    if (!files_.Read(path, [&](ByteSource& bytes) {
                 first = ReadFirstRun(bytes);
               }).empty()) {
      first.found = false;
    }
    const Holders found = HoldersOf(path, first);
    grade.results = first.found;
    grade.roster_runs = !found.genuine.empty() || !found.starting.empty();
    const std::vector<long>& holders = found.genuine;
    const std::vector<Verdict>& verdicts = found.verdicts;
    std::string digits;
    std::uint64_t named = 0;
    const bool has_named =
        SecondInName(path, digits) && ParseSecond(digits, named);
    const std::vector<long> named_by_path = names_.NamedIn(path, named_from);
    const long student = Whose(named_by_path, found, has_named, named);

    if (student >= 0) {
      grade.student = student;
      const auto own = std::find(holders.begin(), holders.end(), student);
      if (own != holders.end()) {
        grade.finding = Finding::kGenuine;
        grade.verdict = verdicts[static_cast<std::size_t>(own - holders.begin())];
      } else if (!holders.empty()) {
        grade.finding = Finding::kOthersData;
        grade.holders = holders;
        grade.verdict = verdicts.front();
      } else {
        CheckOwn(path, has_named, named, grade);
      }
    } else if (!found.starting.empty()) {
      // Another student's runs, then a changed one: an edited copy, whose
      // path names nobody for certain. It is said of the file, never of
      // the student whose runs it holds, who may have handed in nothing.
      grade.candidates = named_by_path;
      grade.starting = found.starting;
      grade.verdict = found.starting_verdicts.front();
      grade.finding = Finding::kNotGenuine;
    } else if (has_named) {
      grade.candidates = named_by_path;
      grade.has_second = true;
      grade.second = named;
      grade.verdict = CheckAt(path, named);
      grade.finding = FindingOf(grade.verdict);
    } else if (!first.found) {
      // Not results at all, whatever the second: why, as at any.
      grade.candidates = named_by_path;
      grade.verdict = CheckAt(path, 0);
      grade.finding = FindingOf(grade.verdict);
    } else {
      grade.candidates = named_by_path;
      grade.unplaced = true;
    }
    TellCompleteness(path, grade);
    return grade;
  }

  // Whether grade's file is a genuine one, complete if need be: a pass.
  bool Passes(const FileGrade& grade) const {
    return grade.finding == Finding::kGenuine &&
           (design_ == nullptr || grade.complete == "yes");
  }

  GradeRow Row(const FileGrade& grade, const std::string& path) const {
    GradeRow row;
    row.file = path;
    row.finding = grade.finding;
    if (grade.student >= 0) {
      const Student& student = students_[static_cast<std::size_t>(grade.student)];
      row.name = student.name;
      row.second = std::to_string(student.second);
    } else if (!grade.starting.empty()) {
      row.second = std::to_string(grade.verdict.second);
    } else if (grade.has_second) {
      row.second = std::to_string(grade.second);
    }
    row.runs = grade.unplaced ? "" : std::to_string(grade.verdict.matched);
    row.complete = grade.complete;
    const Verdict& verdict = grade.verdict;
    switch (grade.finding) {
      case Finding::kGenuine:
        row.verdict = GenuineText(verdict);
        break;
      case Finding::kOthersData:
        row.verdict = "another student's data: its path names " +
                      students_[static_cast<std::size_t>(grade.student)].label +
                      "; its runs are " + HoldersText(grade.holders);
        break;
      case Finding::kNotGenuine:
        if (!grade.starting.empty()) {
          row.verdict = "not genuine: " + PathText(grade) + "; its runs are " +
                        HoldersText(grade.starting) + ", " +
                        std::to_string(verdict.matched) +
                        " of them, then a changed value on line " +
                        std::to_string(verdict.line);
          break;
        }
        // As doe-sim-check says it, after the file's name.
        row.verdict = VerdictText(verdict) + grade.note;
        break;
      case Finding::kNotChecked:
      case Finding::kNoFile:
        if (grade.unplaced) {
          row.verdict = "cannot be checked: " +
                        (grade.candidates.empty() ? std::string("its path names no student")
                                                  : PathText(grade)) +
                        ", its runs are genuine at no student's second, and "
                        "its name gives no second";
        } else {
          row.verdict = "cannot be checked: ";
          if (verdict.line > 0) {
            row.verdict += "line " + std::to_string(verdict.line) + ": ";
          }
          row.verdict += verdict.reason;
        }
        break;
    }
    // A file that may be any of several students' says whose.
    if (grade.candidates.size() > 1 && grade.starting.empty() &&
        !grade.unplaced) {
      row.verdict += "; " + PathText(grade);
    }
    return row;
  }

 private:
  // The students whose data a file holds.
  struct Holders {
    std::vector<long> genuine;      // at whose second its runs are genuine
    std::vector<Verdict> verdicts;  // the verdict at each of those
    std::vector<long> starting;     // whose runs it starts with, no more
    std::vector<Verdict> starting_verdicts;  // the verdict at each of those
  };

  // What the path of grade's file, which is no student's, says of who
  // handed it in: "its path names nobody for certain", or the students it
  // may name, "its path may name Ann Lee (ID 7) or Ann Lee (ID 8)".
  std::string PathText(const FileGrade& grade) const {
    if (grade.candidates.size() < 2) return "its path names nobody for certain";
    std::string text = "its path may name ";
    for (std::size_t i = 0; i < grade.candidates.size(); ++i) {
      if (i > 0) text += i + 1 == grade.candidates.size() ? " or " : ", ";
      text += students_[static_cast<std::size_t>(grade.candidates[i])].label;
    }
    return text;
  }

  // The students of students, as "Ann Lee's (second N) or Bo Ma's
  // (second M)".
  std::string HoldersText(const std::vector<long>& students) const {
    std::string text;
    for (const long s : students) {
      const Student& holder = students_[static_cast<std::size_t>(s)];
      if (s != students.front()) text += " or ";
      text += holder.label + "'s (second " + std::to_string(holder.second) + ")";
    }
    return text;
  }

  // The students whose data the file at path holds, whose first run is
  // first.
  Holders HoldersOf(const std::string& path, const FirstRun& first) {
    Holders holders;
    if (!first.found) return holders;
    for (const long s : first_runs_.Giving(first.configuration,
                                           first.performance, first.decimals)) {
      Verdict verdict = CheckAt(path, students_[s].second);
      if (verdict.outcome == Outcome::kGenuine) {
        holders.genuine.push_back(s);
        holders.verdicts.push_back(std::move(verdict));
      } else if (verdict.outcome == Outcome::kDiffers &&
                 verdict.matched >= kLeastStartingRuns) {
        holders.starting.push_back(s);
        holders.starting_verdicts.push_back(std::move(verdict));
      }
    }
    return holders;
  }

  // Whose a file is: the student who handed it in, where its path names
  // one (named, the students it names) beyond doubt; else whose data it
  // holds, the student at whose second its runs are genuine, of several
  // the one whose second the file's name gives (named_second, if
  // has_named), or else the first in the roster; or -1. Runs that are not
  // genuine at a student's second never make a file theirs: a verdict
  // that lowers a grade rests on a file its path says the student handed
  // in.
  long Whose(const std::vector<long>& named, const Holders& holders,
             bool has_named, std::uint64_t named_second) const {
    if (named.size() == 1) return named.front();
    if (holders.genuine.empty()) return -1;
    const auto by_name = std::find_if(
        holders.genuine.begin(), holders.genuine.end(), [&](long s) {
          return has_named &&
                 students_[static_cast<std::size_t>(s)].second == named_second;
        });
    return by_name != holders.genuine.end() ? *by_name
                                            : holders.genuine.front();
  }

  Verdict CheckAt(const std::string& path, std::uint64_t second) {
    Verdict verdict;
    const std::string error = files_.Read(path, [&](ByteSource& bytes) {
      // A file that is not results (a design, a table of the analysis, a
      // transcript) is named for what it is, as doe-sim-check names it.
      verdict = CheckFile(bytes, second, SecondFrom::kUnsaid);
    });
    if (!error.empty()) verdict = Unreadable(error);
    verdict.second = second;
    return verdict;
  }

  // Checks the file at path at the second of grade's student, whose runs
  // are at no student's second; a file not genuine there may be genuine
  // at the second in its name, named.
  void CheckOwn(const std::string& path, bool has_named, std::uint64_t named,
                FileGrade& grade) {
    const std::uint64_t second =
        students_[static_cast<std::size_t>(grade.student)].second;
    grade.verdict = CheckAt(path, second);
    grade.finding = FindingOf(grade.verdict);
    if (grade.finding == Finding::kNotGenuine && has_named &&
        named != second && CheckAt(path, named).outcome == Outcome::kGenuine) {
      grade.note = "; its runs are genuine at second " + std::to_string(named) +
                   ", the one in its name";
    }
  }

  // Says whether the file at path holds the design, when one is given and
  // its runs are genuine where it is checked.
  void TellCompleteness(const std::string& path, FileGrade& grade) {
    // Another student's data is never complete for the student who
    // handed it in: a grade on the column must not credit a copy.
    if (design_ == nullptr || grade.finding != Finding::kGenuine) return;
    std::string complete;
    if (files_.Read(path, [&](ByteSource& bytes) {
                complete = Completeness(bytes, *design_, replicates_);
              }).empty()) {
      grade.complete = complete;
    }
  }

  const std::vector<Student>& students_;
  StudentNames names_;
  FirstRuns first_runs_;
  const std::vector<Configuration>* design_;
  long replicates_;
  FileReader& files_;
};

// How good a student's file is: lower is better.
int Rank(const FileGrade& grade, bool passes) {
  if (passes) return 0;
  switch (grade.finding) {
    case Finding::kGenuine:
      return 1;
    case Finding::kOthersData:
      return 2;
    case Finding::kNotGenuine:
      return 3;
    case Finding::kNotChecked:
    case Finding::kNoFile:
      break;
  }
  return 4;
}

// The index in graded of each student's best file (see GradeClass), or -1
// for none; for a roster of students students.
std::vector<long> BestFiles(std::size_t students,
                            const std::vector<FileGrade>& graded,
                            const Grader& grader) {
  std::vector<long> best(students, -1);
  const auto better = [&](const FileGrade& a, const FileGrade& b) {
    const int rank_a = Rank(a, grader.Passes(a));
    const int rank_b = Rank(b, grader.Passes(b));
    if (rank_a != rank_b) return rank_a < rank_b;
    if (a.verdict.matched != b.verdict.matched) {
      return a.verdict.matched > b.verdict.matched;
    }
    return a.order < b.order;
  };
  for (std::size_t i = 0; i < graded.size(); ++i) {
    const long s = graded[i].student;
    if (s < 0) continue;
    long& chosen = best[static_cast<std::size_t>(s)];
    if (chosen < 0 ||
        better(graded[i], graded[static_cast<std::size_t>(chosen)])) {
      chosen = static_cast<long>(i);
    }
  }
  return best;
}

// The roster's columns that follow each row of grades: all but name,
// second and link.
std::vector<std::size_t> KeptColumns(const Roster& roster) {
  std::vector<std::size_t> kept;
  for (std::size_t c = 0; c < roster.header.size(); ++c) {
    if (c != roster.name_column && c != roster.second_column &&
        c != roster.link_column) {
      kept.push_back(c);
    }
  }
  return kept;
}

}  // namespace

std::string Completeness(ByteSource& in,
                         const std::vector<Configuration>& design,
                         long replicates) {
  // Runs counted by the configuration's position among the 81.
  constexpr std::size_t kConfigurations = 81;
  const auto position = [](const Configuration& configuration) {
    return static_cast<std::size_t>(PositionOf(configuration));
  };
  std::array<std::uint64_t, kConfigurations> runs{};
  ResultsReader results(in);
  ResultsRun run;
  while (results.Next(run)) {
    Configuration configuration{};
    Problem problem;
    if (!run.Levels(configuration, problem)) break;
    ++runs[position(configuration)];
  }

  // Each configuration of the design once, in the design's order, with the
  // runs it needs.
  std::array<std::uint64_t, kConfigurations> needed{};
  std::vector<Configuration> configurations;
  for (const Configuration& row : design) {
    std::uint64_t& need = needed[position(row)];
    if (need == 0) configurations.push_back(row);
    need += static_cast<std::uint64_t>(replicates);
  }
  constexpr std::size_t kShown = 3;
  std::string said;
  std::size_t short_count = 0;
  for (const Configuration& configuration : configurations) {
    const std::size_t at = position(configuration);
    if (runs[at] >= needed[at]) continue;
    if (++short_count > kShown) continue;
    said += short_count == 1 ? ": " : "; ";
    said += ConfigurationText(configuration) + " has " +
            (runs[at] == 0 ? std::string("none") : std::to_string(runs[at])) +
            " of its " + Counted(needed[at], "run", "runs");
  }
  if (short_count == 0) return "yes";
  if (short_count > kShown) {
    said += "; and " + std::to_string(short_count - kShown) + " more";
  }
  return std::to_string(short_count) + " of the " +
         Counted(configurations.size(), "configuration", "configurations") +
         ForCount(short_count, " is short", " are short") + said;
}

struct ClassGrading::State {
  State(const Roster& roster, const std::vector<Configuration>* design,
        long replicates, FileReader& files)
      : roster(roster), grader(roster, design, replicates, files) {}
  const Roster& roster;
  Grader grader;
  std::vector<std::string> paths;
  std::vector<FileGrade> graded;
};

ClassGrading::ClassGrading(const Roster& roster,
                           const std::vector<Configuration>* design,
                           long replicates, FileReader& files)
    : state_(std::make_unique<State>(roster, design, replicates, files)) {}

ClassGrading::~ClassGrading() = default;

void ClassGrading::Grade(const std::string& path, std::size_t named_from) {
  state_->graded.push_back(
      state_->grader.Grade(path, state_->paths.size(), named_from));
  state_->paths.push_back(path);
}

Grades ClassGrading::Result() const {
  const Roster& roster = state_->roster;
  const Grader& grader = state_->grader;
  const std::vector<std::string>& paths = state_->paths;
  const std::vector<FileGrade>& graded = state_->graded;

  const std::vector<long> best =
      BestFiles(roster.students.size(), graded, grader);

  Grades grades;
  grades.passed = true;
  const std::vector<std::size_t> kept = KeptColumns(roster);
  for (const std::size_t c : kept) grades.kept_header.push_back(roster.header[c]);
  const auto keep = [&](GradeRow& row, long student) {
    if (student < 0) return;
    for (const std::size_t c : kept) {
      row.kept.push_back(roster.students[static_cast<std::size_t>(student)].fields[c]);
    }
  };
  std::vector<bool> shown(graded.size(), false);
  for (std::size_t s = 0; s < roster.students.size(); ++s) {
    if (best[s] < 0) {
      GradeRow row;
      row.name = roster.students[s].name;
      row.second = std::to_string(roster.students[s].second);
      row.verdict = "no file";
      keep(row, static_cast<long>(s));
      grades.rows.push_back(row);
      grades.passed = false;
      continue;
    }
    const auto i = static_cast<std::size_t>(best[s]);
    shown[i] = true;
    grades.rows.push_back(grader.Row(graded[i], paths[i]));
    keep(grades.rows.back(), graded[i].student);
    grades.passed = grades.passed && grader.Passes(graded[i]);
  }
  const bool results = std::any_of(graded.begin(), graded.end(),
                                   [](const FileGrade& g) { return g.results; });
  const bool roster_runs = std::any_of(
      graded.begin(), graded.end(),
      [](const FileGrade& g) { return g.roster_runs; });
  if (results && !roster_runs) grades.warnings.emplace_back(kNoRosterRuns);
  // The students' other files, then the files that are no student's.
  for (const bool students : {true, false}) {
    for (std::size_t i = 0; i < graded.size(); ++i) {
      if (!shown[i] && (graded[i].student >= 0) == students) {
        grades.rows.push_back(grader.Row(graded[i], paths[i]));
        keep(grades.rows.back(), graded[i].student);
      }
    }
  }
  return grades;
}

Grades GradeClass(const Roster& roster, const std::vector<std::string>& paths,
                  const std::vector<Configuration>* design, long replicates,
                  FileReader& files) {
  ClassGrading grading(roster, design, replicates, files);
  for (const std::string& path : paths) grading.Grade(path);
  return grading.Result();
}

const std::vector<GradeColumn>& GradeColumns() {
  static const std::vector<GradeColumn> columns = {
      {"name", [](const GradeRow& row) { return row.name; }},
      {"second", [](const GradeRow& row) { return row.second; }},
      // The path as messages show it (the verdict's reasons are shown so
      // already).
      {"file", [](const GradeRow& row) { return ShownText(row.file); }},
      {"verdict", [](const GradeRow& row) { return row.verdict; }},
      {"runs", [](const GradeRow& row) { return row.runs; }},
      {"complete", [](const GradeRow& row) { return row.complete; }},
  };
  return columns;
}

std::string GradesTable(const Grades& grades, char separator,
                        bool byte_order_mark) {
  std::string text = byte_order_mark ? kByteOrderMark : "";
  const std::vector<GradeColumn>& columns = GradeColumns();
  std::vector<std::string> header;
  std::transform(columns.begin(), columns.end(), std::back_inserter(header),
                 [](const GradeColumn& column) { return column.name; });
  // The roster's other columns, as messages show text (they may be
  // anything a course site or a person put there).
  std::transform(grades.kept_header.begin(), grades.kept_header.end(),
                 std::back_inserter(header),
                 [](const std::string& name) { return ShownText(name); });
  text += SpreadsheetTextLine(header, separator);
  for (const GradeRow& row : grades.rows) {
    // Each cell as a spreadsheet must show it, as text.
    std::vector<std::string> cells;
    std::transform(columns.begin(), columns.end(), std::back_inserter(cells),
                   [&row](const GradeColumn& column) { return column.cell(row); });
    std::transform(row.kept.begin(), row.kept.end(), std::back_inserter(cells),
                   [](const std::string& field) { return ShownText(field); });
    cells.resize(header.size());
    text += SpreadsheetTextLine(cells, separator);
  }
  return text;
}
