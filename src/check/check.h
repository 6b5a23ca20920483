// Results checked against the simulated process: whether every run in a
// results table (as doe-sim-batch and the web page write them) has the
// performance doe-sim gives for that configuration, in that order, with
// the noise seeded at a given clock second.

#ifndef DOE_SIM_CHECK_H_
#define DOE_SIM_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>

#include "files/kind.h"
#include "files/seconds.h"
#include "files/table.h"

// Where the second a file is checked at came from, as a verdict says it.
enum class SecondFrom {
  kUnsaid,  // not said
  kGiven,   // given: doe-sim-check's --second, the web page's field
  kName,    // the file's name (see SecondInName)
};

enum class Outcome {
  kGenuine,     // every run is as simulated
  kDiffers,     // a run's performance is not the simulated one
  kUnreadable,  // the file cannot be checked: not a results table, or
                // rows that are not runs in the order doe-sim makes them
};

// What a check found.
struct Verdict {
  Outcome outcome = Outcome::kUnreadable;
  // The second checked against, and where it came from.
  std::uint64_t second = 0;
  SecondFrom from = SecondFrom::kUnsaid;
  // How many runs, from the first, are as simulated: every run when
  // genuine, those before the run that differs or the line that cannot be
  // read otherwise.
  std::uint64_t matched = 0;
  // The line of the run that differs, or of what cannot be read; 0 for
  // the file as a whole.
  long line = 0;
  // kDiffers: the run's experiment and replicate, its performance as the
  // file writes it, and the simulated one as doe-sim prints it.
  std::uint64_t experiment = 0;
  std::uint64_t replicate = 0;
  std::string found;
  std::string simulated;
  // kUnreadable: why, in a few words ("\"35\" is not a level of factor A
  // (20, 30, 40)"); or, for a file that is not results at all, what it is
  // (see KindOf).
  std::string reason;
  FileKind kind = FileKind::kResults;
  // The fewest decimals a run as simulated was rounded to, as a
  // spreadsheet saves what it shows (see RoundsTo), 0 for whole numbers;
  // -1 when every run is as doe-sim prints it.
  int rounded = -1;
};

// The decimals written in text, a performance as a table holds it with
// separator: the digits after its point (or decimal comma after
// semicolons); -1 for a number written with an exponent, or no number.
int WrittenDecimals(const std::string& text, char separator);

// Whether found, written with decimals decimals (0 for a whole number), is the
// performance simulated, as doe-sim prints it or as it is, rounded to that
// many decimals: within half the last decimal of either, a half going
// either way, as spreadsheets and other tools round halves differently.
bool RoundsTo(double found, int decimals, double simulated);

// Checks the results table read from in against the runs doe-sim makes
// with its noise seeded at second (its low 32 bits): the runs of
// experiment 1, replicate 1, 2, ..., then of experiment 2, and so on,
// each run's configuration taken from its row.
//
// The table has the header experiment,replicate,A,B,C,D,performance (names
// in any case), then one row per run, separated and with numbers written
// as TableReader and ParseNumber take them. Experiments count 1, 2, 3, ...
// and replicates 1, 2, ... within each; an experiment's rows keep one
// configuration, one of the 81. A performance matches when it is the same
// number as the simulated one written as doe-sim prints it (six
// significant digits): 920.435, 920.4350 and, in a table separated by
// semicolons, 920,435 all match 920.435. A performance rounded to fewer
// decimals matches as well (see RoundsTo): 920.44, 920.4 and 920; the
// verdict then says the fewest decimals (Verdict::rounded). A whole number
// that differs, where every performance of the table is a whole number, is
// no verdict of not genuine: the table cannot be checked (kUnreadable, on
// the run's line), for a narrow spreadsheet column rounds so.
//
// Reading stops at the first run that differs (kDiffers) or the first
// line that is not as above (kUnreadable, with the line and the reason);
// a table that cannot be read (see TableReader::Next), or one without
// runs, is kUnreadable too. Holds one row at a time. Reseeds the noise
// source.
Verdict CheckResults(ByteSource& in, std::uint64_t second);

// A verdict of kUnreadable for a file as a whole, with reason.
Verdict Unreadable(std::string reason);

// Checks the file read from in as CheckResults does, at second, which
// came from from (which the verdict says); unless its first bytes show that
// it is another kind of file than results (see KindOf): then nothing is
// checked, and the verdict (kUnreadable, line 0) says what it is
// (Verdict::kind). Reads the first kKindBytes before checking.
Verdict CheckFile(ByteSource& in, std::uint64_t second, SecondFrom from);

// The verdict on a file that has no second to be checked at, why (see
// SecondToCheckAt): why, unless the file read from in is another kind of
// file than results, as for CheckFile.
Verdict CheckWithoutSecond(ByteSource& in, Verdict why);

// What a host holds of the second to check a file at.
struct HeldSeconds {
  // A second given: doe-sim-check's --second, a second typed in the web
  // page's field.
  std::optional<std::uint64_t> given;
  // A second for files whose name gives none: the one the page's field
  // holds until a second is typed in it.
  std::optional<std::uint64_t> fallback;
  // Why there is no second, for a file whose name gives none when there is
  // no fallback ("no second: give --second=N, ...").
  std::string none;
};

// Decides the second to check the file called name at, one rule for
// doe-sim-check and the web page: the second given, if any, whatever the
// name says (SecondFrom::kGiven); else the one its name gives, see
// SecondInName (kName); else the fallback, if any (kGiven, as the field
// shows it). Stores the second in second and where it came from in from,
// and returns true. Otherwise stores in verdict why there is none (a
// kUnreadable verdict: held.none, or that the second in the name is more
// than kMaxSecond) and returns false.
bool SecondToCheckAt(const std::string& name, const HeldSeconds& held,
                     std::uint64_t& second, SecondFrom& from, Verdict& verdict);

// A performance as doe-sim prints it (six significant digits), read back:
// the number a results file's performance must be to match it.
double AsPrinted(double performance);

// What verdict says of a file, without a line end and without the file's
// name: "genuine: 27 runs, all as simulated at second N", "not genuine:
// line 5 (experiment 2, replicate 2) has ...", or "cannot be checked: "
// and the reason (without the line, which DescribeVerdict gives with the
// name); for a file of another kind, what it is (KindText). The second is
// followed by where it came from, when that is said: "second N (given)",
// "second N (from its name)". The bytes it quotes from the file are shown
// as ShownText shows them, so the text is one line of characters that are
// not controls.
std::string VerdictText(const Verdict& verdict);

// "genuine", or for runs rounded "genuine (rounded to 2 decimals)".
std::string GenuineText(const Verdict& verdict);

// One line, without a line end, that gives verdict on the file called
// name: name (as ShownText shows it), then VerdictAfterName.
std::string DescribeVerdict(const std::string& name, const Verdict& verdict);

// What DescribeVerdict writes after the name: the line that cannot be read
// if any (", line 3"), ": " and VerdictText.
std::string VerdictAfterName(const Verdict& verdict);

#endif  // DOE_SIM_CHECK_H_
