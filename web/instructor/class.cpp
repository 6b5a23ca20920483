// The instructor's page: doe-sim-class's assign and grade for the files the
// page holds, with the same units and in the same words. What the command
// says on standard error the page gets as the command's own lines
// (Tool::Say, on standard error, which the page collects); what it writes
// on standard output (the roster, the grades) the page gets as bytes, to
// save as they are.
//
// The page calls, in order: ReadRosterForPage; then AssignForPage; or
// ReadDesignForPage (if a design is given), StartGradingForPage,
// GradeFileForPage for each file handed in (ListHandInsForPage puts a
// folder's in order, ListZipForPage an archive's), FinishGradingForPage
// and GradeRowsForPage until it has told every row; TellGradeColumnsForPage
// at any time.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "class/archive.h"
#include "class/grading.h"
#include "class/handins.h"
#include "class/roster.h"
#include "files/design.h"
#include "files/problem.h"
#include "programs/cli.h"
#include "shared/page_file.h"

namespace {

constexpr Tool kTool("doe-sim-class", "");

// Hands the page bytes the command would write on standard output: the
// roster assign writes (kind 0) or the grades (kind 1).
EM_JS(void, TellOutput, (int kind, const char* bytes, int length), {
  Module["onOutput"](kind, HEAPU8.slice(bytes, bytes + length));
});

// Hands the page a student of the roster assigned: the name as messages
// give it, the second and the link, in UTF-8.
EM_JS(void, TellStudent, (const char* label, double second, const char* link), {
  Module["onStudent"](UTF8ToString(label), second, UTF8ToString(link));
});

// Hands the page the name of a column of the grades (GradeColumns), in
// their order.
EM_JS(void, TellGradeColumn, (const char* name), {
  Module["onGradeColumn"](UTF8ToString(name));
});

// Hands the page a cell of a row of grades, as the column gives it, in the
// columns' order; then (TellGradeRow) what was found of the row, by its
// name (FindingName).
EM_JS(void, TellGradeCell, (const char* text), {
  Module["onGradeCell"](UTF8ToString(text));
});
EM_JS(void, TellGradeRow, (const char* finding), {
  Module["onGradeRow"](UTF8ToString(finding));
});

// Hands the page a path of the files handed in, in the order of grading.
EM_JS(void, TellHandIn, (const char* path), {
  Module["onHandIn"](UTF8ToString(path));
});

// Hands the page an entry of an archive to grade: its index among the
// entries listed, and its path, in UTF-8.
EM_JS(void, TellZipEntry, (double index, const char* path), {
  Module["onZipEntry"](index, UTF8ToString(path));
});

// What a grading found, as the page names it (its filter's values).
const char* FindingName(Finding finding) {
  switch (finding) {
    case Finding::kGenuine:
      return "genuine";
    case Finding::kOthersData:
      return "others";
    case Finding::kNotGenuine:
      return "not genuine";
    case Finding::kNotChecked:
      return "not checked";
    case Finding::kNoFile:
      break;
  }
  return "no file";
}

// Why a zip cannot be opened, by the name the page gives it.
constexpr struct {
  const char* name;
  ZipFault fault;
} kZipFaults[] = {
    {"not a zip", ZipFault::kNotZip},
    {"inconsistent", ZipFault::kInconsistent},
};

// A whole number drawn by the browser's cryptographic generator.
EM_JS(std::uint32_t, RandomWord, (), {
  var word = new Uint32Array(1);
  crypto.getRandomValues(word);
  return word[0] | 0;
});

// The browser's generator as a source of uniformly random bits, for the
// same uniform draw as the command's.
struct PageRandom {
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() {
    return std::numeric_limits<result_type>::max();
  }
  result_type operator()() const { return RandomWord(); }
};

// Starts the file the page holds again from its first byte.
EM_JS(void, RewindFile, (), { Module["fileAt"] = 0; });

// The files handed in: the page holds the bytes of the file being graded,
// or has said why it could not read them (error).
class PageFiles : public FileReader {
 public:
  std::string error;

  std::string Read(const std::string& /*path*/,
                   const std::function<void(ByteSource&)>& read) override {
    if (!error.empty()) return error;
    RewindFile();
    PageFile file;
    read(file);
    return "";
  }
};

// The rosters read last, to assign seconds and to grade; the design and
// the grading under way.
struct Class {
  Roster assigned;
  Roster graded;
  Design design;
  bool design_given = false;
  PageFiles files;
  std::unique_ptr<ClassGrading> grading;
  Grades grades;
  std::vector<std::string> listed;
  std::vector<std::string> entries;
};

Class& TheClass() {
  static Class* const the_class = new Class;
  return *the_class;
}

}  // namespace

// Reads the roster the page holds (see page_file.h), a file called name,
// to assign seconds (use 0) or to grade (use 1), and says what is wrong
// with it as doe-sim-class does. Returns 1 when it can be used, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int ReadRosterForPage(const char* name, int use) {
  Class& the_class = TheClass();
  PageFile file;
  if (use != 0) the_class.grading.reset();
  Roster& roster = use == 0 ? the_class.assigned : the_class.graded;
  roster = ReadRoster(file, use == 0 ? RosterUse::kAssign : RosterUse::kGrade);
  kTool.SayProblems(FileName(name), roster.problems, roster.problem_count);
  for (const Problem& note : roster.notes) {
    kTool.Say(Where(FileName(name), note.line) + note.message);
  }
  return roster.problem_count == 0 ? 1 : 0;
}

// Gives each student of the roster read for assigning a second, drawn as
// doe-sim-class assign draws it, in the year before now (those who have
// one, as after an earlier call, keep it); tells the page
// each student and the roster as assign writes it, with links to page,
// everyone's (replace 1) or only where a student's link gives none
// (replace 0).
extern "C" EMSCRIPTEN_KEEPALIVE void AssignForPage(double now, const char* page,
                                                   int replace) {
  Roster& roster = TheClass().assigned;
  PageRandom random;
  AssignSeconds(roster, now > 0 ? static_cast<std::uint64_t>(now) : 0,
                [&random](std::uint64_t first, std::uint64_t last) {
                  return std::uniform_int_distribution<std::uint64_t>(
                      first, last)(random);
                });
  const LinkPages pages = replace != 0 ? LinkPages::kReplace : LinkPages::kKeep;
  for (const Student& student : roster.students) {
    const std::string link = StudentLink(roster, student, page, pages);
    TellStudent(student.label.empty() ? student.name.c_str() : student.label.c_str(),
                static_cast<double>(student.second), link.c_str());
  }
  const std::string relative = RelativeLinks(roster, page, pages);
  if (!relative.empty()) kTool.Say(relative);
  const std::string text = AssignedRoster(roster, page, pages);
  TellOutput(0, text.data(), static_cast<int>(text.size()));
}

// Reads the design the page holds, a file called name, for the grading,
// and says what is wrong with it as doe-sim-class grade --design does.
// Returns 1 when it can be used, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int ReadDesignForPage(const char* name) {
  Class& the_class = TheClass();
  PageFile file;
  the_class.design = ReadDesign(file, Coding::kAutomatic);
  const Design& design = the_class.design;
  kTool.SayProblems(name, design.problems, design.problem_count);
  the_class.design_given = design.problem_count == 0;
  return the_class.design_given ? 1 : 0;
}

// Starts grading against the roster read for grading: with the design
// read last (with_design 1), each row replicates times, or without one.
extern "C" EMSCRIPTEN_KEEPALIVE void StartGradingForPage(int with_design,
                                                         double replicates) {
  Class& the_class = TheClass();
  the_class.grading = std::make_unique<ClassGrading>(
      the_class.graded,
      with_design != 0 && the_class.design_given ? &the_class.design.rows : nullptr,
      static_cast<long>(replicates), the_class.files);
}

// Grades the next file handed in, at path: its bytes are the file the
// page holds, or, where error is not empty, why they could not be read
// ("cannot read it: ...").
extern "C" EMSCRIPTEN_KEEPALIVE void GradeFileForPage(const char* path,
                                                      const char* error) {
  Class& the_class = TheClass();
  the_class.files.error = error;
  the_class.grading->Grade(path);
  the_class.files.error.clear();
}

// Tells the page the grades of the files graded so far as doe-sim-class
// grade writes them, and keeps them for GradeRowsForPage. Returns 1 when
// every student passed, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int FinishGradingForPage() {
  Class& the_class = TheClass();
  the_class.grades = the_class.grading->Result();
  const Grades& grades = the_class.grades;
  for (const std::string& warning : grades.warnings) kTool.Say(warning);
  const std::string text =
      GradesTable(grades, the_class.graded.separator, the_class.graded.byte_order_mark);
  TellOutput(1, text.data(), static_cast<int>(text.size()));
  return grades.passed ? 1 : 0;
}

// Tells the page (onGradeRow) the rows of the grades FinishGradingForPage
// kept from the row numbered from (from 0), at most count of them, so that
// a large class's are drawn a part at a time. Returns how many it told.
extern "C" EMSCRIPTEN_KEEPALIVE int GradeRowsForPage(int from, int count) {
  const std::vector<GradeRow>& rows = TheClass().grades.rows;
  int told = 0;
  for (std::size_t r = static_cast<std::size_t>(from);
       r < rows.size() && told < count; ++r, ++told) {
    for (const GradeColumn& column : GradeColumns()) {
      TellGradeCell(column.cell(rows[r]).c_str());
    }
    TellGradeRow(FindingName(rows[r].finding));
  }
  return told;
}

// Tells the page (onGradeColumn) the names of the grades' columns, in
// their order.
extern "C" EMSCRIPTEN_KEEPALIVE void TellGradeColumnsForPage() {
  for (const GradeColumn& column : GradeColumns()) TellGradeColumn(column.name);
}

// Lists a folder's files (ListHandInsForPage tells the page those to
// grade): the path of one, relative to the folder.
extern "C" EMSCRIPTEN_KEEPALIVE void ListFileForPage(const char* path) {
  TheClass().listed.emplace_back(path);
}

// Tells the page (onHandIn) the files listed that doe-sim-class grade
// finds in a folder called folder, in its order, and says how many others
// it passes over, as the command does.
extern "C" EMSCRIPTEN_KEEPALIVE void ListHandInsForPage(const char* folder) {
  Class& the_class = TheClass();
  const HandIns hand_ins = ListedHandIns(folder, the_class.listed);
  the_class.listed.clear();
  for (const std::string& path : hand_ins.paths) TellHandIn(path.c_str());
  for (const HandInNote& note : hand_ins.notes) {
    kTool.Say(Where(FileName(note.path), 0) + note.message);
  }
}

// Lists the next entry of an archive (ListZipForPage tells the page
// those to grade): its name, the file the page holds (see page_file.h),
// its bytes as the archive stores them, in no other encoding, which the
// archive marks UTF-8 (utf8 1) or not (0); as text, as the command names
// entries (see EntryNameText).
extern "C" EMSCRIPTEN_KEEPALIVE void ListEntryForPage(int utf8) {
  PageFile file;
  std::string name;
  char block[4096];
  for (std::size_t got; (got = file.Read(block, sizeof block)) > 0;) {
    name.append(block, got);
  }
  TheClass().entries.push_back(EntryNameText(name, utf8 != 0));
}

// Tells the page (onZipEntry) the entries listed that doe-sim-class grade
// grades in a zip called archive, in its order, each by its index among
// them and with its path, and says what the command says of the others.
// Returns 1 when the command would end with trouble for them (an entry
// refused), else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int ListZipForPage(const char* archive) {
  Class& the_class = TheClass();
  const HandIns hand_ins = ZipHandIns(archive, the_class.entries, nullptr);
  the_class.entries.clear();
  for (const std::string& path : hand_ins.paths) {
    TellZipEntry(static_cast<double>(hand_ins.entries.at(path).index), path.c_str());
  }
  bool trouble = false;
  for (const HandInNote& note : hand_ins.notes) {
    kTool.Say(Where(FileName(note.path), 0) + note.message);
    trouble = trouble || note.trouble;
  }
  return trouble ? 1 : 0;
}

// Says that the zip called archive cannot be opened, for the fault named
// fault ("not a zip", "inconsistent"), as doe-sim-class grade says it.
// Returns 1, or 0 for a fault of another name, of which it says nothing.
extern "C" EMSCRIPTEN_KEEPALIVE int UnopenedZipForPage(const char* archive,
                                                       const char* fault) {
  for (const auto& named : kZipFaults) {
    if (std::strcmp(named.name, fault) == 0) {
      kTool.Say(Where(FileName(archive), 0) + UnopenedZip(named.fault));
      return 1;
    }
  }
  return 0;
}
