// Who handed a file in, as its path tells it: only where the path names
// one student as a whole, never from a part of a name or a stray number.

#ifndef DOE_SIM_NAMES_H_
#define DOE_SIM_NAMES_H_

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "class/roster.h"

// The student a path names as the one who handed its file in.
//
// A path is read a part at a time (the parts between its slashes, either
// slash; the last without its .csv, .tsv or .txt, or another ending that
// NotResultsByName names). A part names a student
// in one of these ways, and in no other:
//
// - As a course site's bulk download lays it out: "First Last_123_
//   assignsubmission_file_" (the name, its words in that order, without
//   the characters ' & < > " | : the site strips; a name "Last, First" of
//   the roster's is written so; the number is the site's own, no id; a
//   team's "Team-First Last_123_..." names the member),
//   "lastfirst_123_456_lab" or "lastfirst_LATE_123_456_lab" (the name's
//   words joined, and the student's id), "Lab 3_username_attempt_
//   2026-12-01-10-00-00_lab" (the student's id or user name), "123-456 -
//   NAME - Dec 1, 2026 1000 AM - lab" (the name).
// - Otherwise, "NAME - anything" or the whole part: "Ann Lee",
//   "lee_ann", "Lee, Ann", "ann.lee", "annlee" or "leeann" name Ann Lee; so
//   do "Ann Lee (1)", "Ann Lee_2" and "Ann Lee doe-sim-1797327000": numbers
//   after the name, the copy number a browser adds and the page's own
//   name for its files are left out.
//
// A name is there when its words are, all of them and no others, in any
// order, with any of space, tab, _ - . and , between them, as FoldedName
// compares names: in either case, Latin, Greek and Cyrillic letters too
// ("Élodie" is "élodie"), an accent written after its letter the same as
// one that is part of it, but a letter with an accent never one without
// ("Elodie" is not "Élodie"); or
// when the part is one word, the name's words joined (letters and digits
// only) in their order, starting from any of its words and going round,
// for a name of up to eight words ("annlee", "leeann", "delacruzannmarie"
// for Ann Marie de la Cruz), and in its order alone for a longer one. An id is there only where a layout puts one, the same
// text in either case. A part that names several students (two of one name)
// names the one whose id the same part gives, or nobody.
//
// The path names a student when every part that names someone names that
// one student, the parts laid out by a course site before any other; else
// it names nobody with certainty, and whose the file is must come from its
// runs. "lab 3 final.csv", "Ann_results.csv" or "12.csv" name nobody.
// Why a file called path (its last part, after its last slash or
// backslash) is not graded as results, by the ending of its name, and what
// to do: "a spreadsheet's own file (.xlsx), not results: save it as CSV and
// hand that in"; an archive (.zip, in a zip too), a document or a picture
// likewise. "" for a results name (.csv, .tsv or .txt, in any case), a
// name without an ending (results saved without one are read as any), or
// an ending that is none of those: the file's bytes tell what it is.
std::string NotResultsByName(const std::string& path);

// Whether a file called path is a course site's receipt of a submission
// rather than a file handed in: "Lab 3_alee_attempt_2026-12-01-10-00-00.txt",
// the attempt's name with nothing after its date.
bool IsReceiptName(const std::string& path);

class StudentNames {
 public:
  explicit StudentNames(const std::vector<Student>& students);

  // The index of the student path names as above, or -1 for none; only
  // the part of path from from on is read.
  long HandedInBy(const std::string& path, std::size_t from = 0) const;

  // The students path names as above, in the roster's order: one for a
  // path that names its student beyond doubt, several for one that may
  // name any of them (two parts naming two students, or a part naming
  // two of one name), none for a path that names nobody.
  std::vector<long> NamedIn(const std::string& path,
                            std::size_t from = 0) const;

  // The form of a name that tells it from others: its words with ASCII
  // letters in lower case, in order of their bytes, one space between. Two
  // names with the same form cannot be told apart in a path: "Ann Lee" and
  // "Lee, Ann" are the same.
  static std::string Form(const std::string& text);

 private:
  // What one part of a path says: the students it names, with whether a
  // course site's layout named them.
  struct Named {
    std::vector<long> students;
    bool laid_out = false;
  };
  Named NamedBy(const std::string& whole, bool last) const;
  std::vector<long> WithName(const std::string& text) const;
  std::vector<long> WithId(const std::string& text) const;
  std::vector<long> Submitted(const std::string& text) const;

  std::unordered_map<std::string, std::vector<long>> forms_;
  std::unordered_map<std::string, std::vector<long>> joined_;
  std::unordered_map<std::string, std::vector<long>> ids_;
  std::unordered_map<std::string, std::vector<long>> submitted_;
};

#endif  // DOE_SIM_NAMES_H_
