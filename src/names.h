// Students found by the names of the files they hand in.

#ifndef DOE_SIM_NAMES_H_
#define DOE_SIM_NAMES_H_

#include <string>
#include <vector>

#include "roster.h"

// Students found by name, or by id, in the path of a file handed in.
//
// A name (or id) is in a path when it is there with ASCII letters in
// either case (other bytes, UTF-8 letters beyond ASCII among them, must
// be the same bytes: "Élodie" is not in "élodie.csv"), where each run of
// spaces, tabs, underscores, hyphens and dots in the name stands for any
// such run in the path ("Ann Lee" is in "ann_lee.csv" and "Ann-Lee.csv"),
// and with no letter or digit right before or after it: no ASCII letter
// or digit, nor any byte beyond ASCII. "Ann" is in "ann_1.csv" and
// "x/Ann/doe-sim-1.csv" but not in "Joanne.csv", "ann2.csv" or "Anné".
// The doe-sim of doe-sim-SECOND (any case), as the web page names its
// files, names nobody: "Sim" is not in "doe-sim-1797327000.csv".
class StudentNames {
 public:
  explicit StudentNames(const std::vector<Student>& students);

  // The index of the student path names, or -1 for none. A name or id
  // found inside a longer one found at the same place ("Ann" inside "Ann
  // Lee") does not count; of two or more students, the one named first
  // (leftmost in path) is the one, as a course site puts the name of the
  // student who handed a file in before the name the student gave it.
  long NamedIn(const std::string& path) const;

  // The form of text that a path is searched for: ASCII letters in lower
  // case, each run of spaces, tabs, underscores, hyphens and dots one
  // space, none at either end. Two names (or ids) with the same form
  // cannot be told apart.
  static std::string Form(const std::string& text);

 private:
  struct Key {
    std::string form;
    long student;
  };
  std::vector<Key> keys_;
};

#endif  // DOE_SIM_NAMES_H_
