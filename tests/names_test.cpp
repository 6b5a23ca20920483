#include "class/names.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "class/roster.h"

namespace {

std::vector<Student> Students(
    const std::vector<std::pair<std::string, std::vector<std::string>>>&
        names_and_ids) {
  std::vector<Student> students;
  for (const auto& [name, ids] : names_and_ids) {
    Student student;
    student.name = name;
    student.ids = ids;
    if (!ids.empty()) student.id = ids.front();
    students.push_back(student);
  }
  return students;
}

TEST(StudentNamesTest, FindsWhoHandedAFileInOnlyFromAWholeName) {
  const std::vector<Student> students = Students({
      {"Ann", {"3"}},
      {"Lee, Ann", {"1"}},
      {"Bo Ma", {"4567", "bma"}},
      {"Zoë Ünal", {}},
      {"王芳", {}},
      {"Jean-Luc Roy", {}},
      {"Sim", {"doe"}},
      {"Ann Marie de la Cruz", {}},
      {"Cy Ng", {"81"}},
      {"Cy Ng", {"82"}},
  });
  const StudentNames names(students);
  const long ann = 0, lee_ann = 1, bo = 2, zoe = 3, wang = 4, jean = 5,
             sim = 6, cruz = 7, cy_82 = 9, nobody = -1;
  const struct {
    const char* path;
    long student;
  } cases[] = {
      // The whole name, in any order, case and spacing.
      {"ann.csv", ann},
      {"Lee_Ann.csv", lee_ann},
      {"Ann Lee.csv", lee_ann},
      {"ann.lee.csv", lee_ann},
      {"Lee, Ann/lab.csv", lee_ann},
      {"leeann.csv", lee_ann},
      {"annlee.txt", lee_ann},
      {"bO mA.csv", bo},
      {"roy jean-luc.csv", jean},
      {"Jean Luc Roy.CSV", jean},
      {"C:\\Users\\bo_ma\\doe-sim-5.csv", bo},
      // A part of a name, a name among other words, or a number is no
      // evidence.
      {"Ann_results.csv", nobody},
      {"Joanne.csv", nobody},
      {"lab 3 final.csv", nobody},
      {"3.csv", nobody},
      {"4567/lab.csv", nobody},
      {"bma.csv", nobody},
      {"Bo Ma lab3.csv", nobody},
      {"annlee2.csv", nobody},
      {"2_ann.csv", nobody},
      // Numbers after a name.
      {"ann_3.csv", ann},
      {"Bo Ma_106/lab.csv", bo},
      {"Lee Ann 2 3.csv", lee_ann},
      // A course site's layout: the name, and an id where it puts one.
      {"subs/Bo Ma_998_assignsubmission_file_/lab 3.csv", bo},
      {"Bo Ma_998_assignsubmission_file_Ann.csv", bo},
      {"Bo Ma_998_assignsubmission_file_/Ann.csv", bo},
      {"Zed Ko_998_assignsubmission_file_/Ann.csv", nobody},
      {"leeann_1_777_doe-sim-5.csv", lee_ann},
      {"mabo_4567_12_lab.csv", bo},
      {"mabo_LATE_4567_12_lab.csv", bo},
      {"mabo_1_12_lab.csv", nobody},  // the name and the id disagree
      {"zedko_4567_12_lab.csv", bo},
      {"delacruzannmarie_55_66_x.csv", cruz},
      {"Lab 3_bma_attempt_2026-12-01-10-00-00_lab.csv", bo},
      {"Lab 3_BMA_attempt_2026-12-01-10-00-00.txt", bo},
      {"Lab 3_bma_attempt_2026-12-01_lab.csv", nobody},
      {"12345-67890 - Bo Ma - Dec 1, 2026 1000 AM - lab.csv", bo},
      {"Bo Ma - lab 3.csv", bo},
      // Two of one name: only an id tells them apart.
      {"Cy Ng.csv", nobody},
      {"Cy Ng_998_assignsubmission_file_/x.csv", nobody},
      {"ngcy_82_1_x.csv", cy_82},
      // Two students named: nobody for certain.
      {"Ann/Bo Ma.csv", nobody},
      {"Bo Ma/Bo Ma.csv", bo},
      // The page's names for its files, and a browser's copy number.
      {"doe-sim-1797327000.csv", nobody},
      {"Bo Ma doe-sim-1797327000.csv", bo},
      {"Bo_Ma_DOE-SIM-1797327000 (1).csv", bo},
      {"Sim_doe-sim-1797327000.csv", sim},
      {"sim/doe-sim-1797327000.csv", sim},
      {"doe_sim.csv", nobody},
      // Beyond ASCII: the same letters, in either case, an accent as part
      // of its letter or after it (as a Mac writes file names).
      {"Zoë Ünal/doe-sim-5.csv", zoe},
      {"ünal zoë.csv", zoe},
      {"ZOË ÜNAL.csv", zoe},
      {"Zoe\xcc\x88 U\xcc\x88nal/lab.csv", zoe},
      {"zoeunal.csv", nobody},
      {"Zoe Unal.csv", nobody},
      {"王芳.csv", wang},
      {"王芳菲.csv", nobody},
      {"", nobody},
      {"/", nobody},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names.HandedInBy(c.path), c.student) << c.path;
  }
  // Only the part of the path from where it is read.
  const std::string path = "/home/ann/Bo Ma/lab.csv";
  EXPECT_EQ(names.HandedInBy(path), nobody);
  EXPECT_EQ(names.HandedInBy(path, path.find("Bo")), bo);
  EXPECT_EQ(names.HandedInBy(path, path.size() + 1), nobody);
}

TEST(StudentNamesTest, FormIsWhatTellsNamesApart) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ann Lee", "ann lee"},
      {"Lee, Ann", "ann lee"},
      {"  ANN__LEE.  ", "ann lee"},
      {"Jean-Luc  O'Roy", "jean luc o'roy"},
      {"Zoë", "zoë"},
      {"ÉLODIE", "élodie"},
      {"E\xcc\x81lodie", "élodie"},
      // A second accent joins the letter the first made; one that makes no
      // letter stays apart.
      {"Nguye\xcc\xa3\xcc\x82n", "nguyện"},
      {"q\xcc\x81", "q\xcc\x81"},
      {"ΑΛΈΞΗΣ ΠΑΠΠΆΣ", "αλέξησ παππάσ"},
      {"Αλέξης", "αλέξησ"},
      {"ИВАН Петров", "иван петров"},
      {"Ёлкин", "ёлкин"},
      {"Е\xcc\x88лкин", "ёлкин"},
      // Bytes that are not UTF-8 stay as they are, and join nothing.
      {"Zo\xe9 \xff\xcc\x88", "zo\xe9 \xff\xcc\x88"},
      // Nor do a surrogate and an overlong A: no letters of UTF-8.
      {"ANN \xed\xa0\x80\xc1\x81", "ann \xed\xa0\x80\xc1\x81"},
      {"-_.,", ""},
  };
  for (const auto& [text, form] : cases) {
    EXPECT_EQ(StudentNames::Form(text), form) << text;
  }
  EXPECT_NE(StudentNames::Form("Élodie"), StudentNames::Form("Elodie"));
}

}  // namespace
