#include "names.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "roster.h"

namespace {

std::vector<Student> Students(
    const std::vector<std::pair<std::string, std::string>>& names_and_ids) {
  std::vector<Student> students;
  for (const auto& [name, id] : names_and_ids) {
    Student student;
    student.name = name;
    student.id = id;
    students.push_back(student);
  }
  return students;
}

TEST(StudentNamesTest, FindsTheStudentAPathNames) {
  const std::vector<Student> students = Students({
      {"Ann", ""},
      {"Ann Lee", "s123"},
      {"Bo Ma", "4567"},
      {"Zoë Ünal", ""},
      {"王芳", ""},
      {"Jean-Luc Roy", ""},
      {"Sim", "doe"},
  });
  const StudentNames names(students);
  const long ann = 0, ann_lee = 1, bo = 2, zoe = 3, wang = 4, jean = 5,
             sim = 6, nobody = -1;
  const struct {
    const char* path;
    long student;
  } cases[] = {
      // Case: ASCII letters in either case.
      {"ann.csv", ann},
      {"ANN_doe-sim-1797327000.csv", ann},
      {"bO mA.csv", bo},
      // Word boundaries: no letter or digit either side.
      {"Joanne.csv", nobody},
      {"annex.csv", nobody},
      {"ann2.csv", nobody},
      {"2ann.csv", nobody},
      {"(ann).csv", ann},
      // A space in a name stands for any run of gaps in a path.
      {"ann_lee.csv", ann_lee},
      {"ann-lee.csv", ann_lee},
      {"Ann  Lee (1).csv", ann_lee},
      {"ann._-lee.csv", ann_lee},
      {"ann\tlee.csv", ann_lee},
      {"annlee.csv", nobody},
      {"jean_luc_roy.csv", jean},
      {"Jean Luc Roy.csv", jean},
      // Folders, either slash.
      {"submissions/Ann Lee_12_assignsubmission_file_/doe-sim-5.csv", ann_lee},
      {"submissions\\Bo Ma\\results.csv", bo},
      {"C:\\Users\\bo_ma\\doe-sim-5.csv", bo},
      {"ann/lee.csv", ann},
      // Ids, digits bounded by no digit.
      {"x_s123_doe-sim-5.csv", ann_lee},
      {"S123.csv", ann_lee},
      {"leeann_4567_89_doe-sim-5.csv", bo},
      {"45678.csv", nobody},
      {"14567.csv", nobody},
      {"s1234.csv", nobody},
      // Beyond ASCII: the same bytes, and a letter either side is a
      // letter.
      {"Zoë Ünal/doe-sim-5.csv", zoe},
      {"zoë_ünal.csv", nobody},
      {"ZOË ÜNAL.csv", nobody},
      {"王芳_2/x.csv", wang},
      {"王芳菲.csv", nobody},
      {"作业王芳.csv", nobody},
      // A name inside a longer one found at the same place does not count;
      // of two students, the one named first.
      {"Ann Lee_1/ann.csv", ann_lee},
      {"Bo Ma_3/Ann Lee_doe-sim-5.csv", bo},
      {"Ann_2/Bo Ma.csv", ann},
      {"bo ma ann lee.csv", bo},
      // The page's names for its files name nobody.
      {"doe-sim-1797327000.csv", nobody},
      {"DOE-SIM-1797327000-transcript.txt", nobody},
      {"sim/doe-sim-1797327000.csv", sim},
      {"Sim_doe-sim-1797327000.csv", sim},
      {"doe_sim.csv", sim},
      {"results.csv", nobody},
      {"", nobody},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names.NamedIn(c.path), c.student) << c.path;
  }
}

TEST(StudentNamesTest, FormIsWhatTellsNamesApart) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ann Lee", "ann lee"},
      {"  ANN__LEE.  ", "ann lee"},
      {"Jean-Luc  O'Roy", "jean luc o'roy"},
      {"Zoë", "zoë"},
      {"ÉLODIE", "Élodie"},  // beyond ASCII, as it is
      {"-_.", ""},
  };
  for (const auto& [text, form] : cases) {
    EXPECT_EQ(StudentNames::Form(text), form) << text;
  }
  EXPECT_NE(StudentNames::Form("ÉLODIE"), StudentNames::Form("élodie"));
}

}  // namespace
