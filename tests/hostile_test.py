#!/usr/bin/env python3
"""Hostile input for every program that quotes what it reads: escape
sequences, control characters, bytes that are not UTF-8 and backslashes in
a results file's fields, a design's cells, a roster's names, paths and
arguments; and file names and roster cells that a spreadsheet would run
as formulas. One table: for each input, the exact bytes the program writes
on standard output and standard error, and its exit status. Then, for
every row alike: no control byte but the line end (no escape, tab, CR,
DEL, nor C1 control) in anything written, and no cell of a grades or
roster CSV that a spreadsheet would take for a formula.

Usage: hostile_test.py PATH-TO-DOE-SIM-BATCH PATH-TO-DOE-SIM-CHECK
       PATH-TO-DOE-SIM-ANALYZE PATH-TO-DOE-SIM-CLASS
"""

import csv
import io
import os
import re
import subprocess
import sys
import unittest

import scratch

PROGRAMS = {}

HEADER = b"experiment,replicate,A,B,C,D,performance\n"
# Genuine at second 5: doe-sim-batch --second=5 on this design (main
# checks it).
DESIGN = b"A,B,C,D\n20,-10,16,0\n"
GOOD = HEADER + b"1,1,20,-10,16,0,396.407\n"
ESC = b"\x1b"

CHECK_USAGE = b"usage: doe-sim-check [--second=N] FILE...\n"
ANALYZE_USAGE = (b"usage: doe-sim-analyze [--sn=KIND]\n"
                 b"                       [--csv=experiments|effects|anova|prediction|reading]\n"
                 b"                       [--at=LEVELS] [--from=LEVELS] [--design=FILE]\n"
                 b"                       [--confirm=FILE] [--negligible=DB] [--target=T]\n"
                 b"                       FILE...\n")
BATCH_USAGE = (b"usage: doe-sim-batch [--coded] [--sep=,|;|tab] [--second=N] "
               b"[--random-order]\n                     DESIGN [REPLICATES]\n")
CLASS_USAGE = (b"usage: doe-sim-class assign [--page=URL] [-o FILE] ROSTER\n"
               b"       doe-sim-class grade [--design=FILE [--replicates=N]] "
               b"ROSTER FILE...\n")

# The line that once hid a real message: the cursor up a line, the line
# wiped, and a verdict of genuine written over it.
FORGED = (b"\x1b[1A\x1b[2K\rdoe-sim-check: doe-sim-5.csv: genuine: 1 run, "
          b"as simulated at second 5")
FORGED_SHOWN = (b"\\x1b[1A\\x1b[2K\\x0adoe-sim-check: doe-sim-5.csv: genuine: "
                b"1 run, as simulated at second 5")
ROSTER = b"name,second\nAnn,5\nBo,7\n"
GRADES = b"name,second,file,verdict,runs,complete\n"
# A file's name that is a formula: its folder "=HYPERLINK("http:" and, after
# "//", its file.
HYPERLINK = b'=HYPERLINK("http://x","y").csv'
CONTROL = b", shown as \\xHH (a name or id is one line of text)\n"
# A verdict as the grades' CSV quotes it.
NO_RUNS = b'"cannot be checked: no runs, only the header"'

# Each row: what it tries; the files (path: bytes) in a scratch folder; the
# program and its arguments (bytes); then the exit status, standard output
# and standard error it must give. A standard output of ("analysis", NAME)
# is the analysis of GOOD, headed NAME.
CASES = [
    # A results file's performance field.
    ("a performance that rewrites the line, checked",
     {b"doe-sim-5.csv": HEADER + b'1,1,20,-10,16,0,"' + FORGED + b'"\n'},
     "check", [b"doe-sim-5.csv"],
     2, b"doe-sim-5.csv, line 2: cannot be checked: the performance \""
     + FORGED_SHOWN + b"\" is not a number\n", b""),
    ("a performance that rewrites the line, analysed",
     {b"doe-sim-5.csv": HEADER + b'1,1,20,-10,16,0,"' + FORGED + b'"\n'},
     "analyze", [b"doe-sim-5.csv"],
     2, b"", b"doe-sim-analyze: doe-sim-5.csv, line 2: cannot be analysed: "
     b"the performance \"" + FORGED_SHOWN + b"\" is not a number\n"),
    ("a performance that rewrites the line, graded",
     {b"roster.csv": ROSTER,
      b"ann.csv": HEADER + b"1,1,20,-10,16,0,\x1b[2J\x1b[H396.407\n"},
     "class", [b"grade", b"roster.csv", b"ann.csv"],
     1, GRADES + b'Ann,5,ann.csv,"cannot be checked: line 2: the performance '
     b'""\\x1b[2J\\x1b[H396.407"" is not a number",0,\n'
     b"Bo,7,,no file,,\n", b""),
    ("a performance of bytes that are not UTF-8",
     {b"doe-sim-5.csv": HEADER + b"1,1,20,-10,16,0,\xe9t\xe9 \xc0\xaf\n"},
     "check", [b"doe-sim-5.csv"],
     2, b'doe-sim-5.csv, line 2: cannot be checked: the performance '
     b'"\\xe9t\\xe9 \\xc0\\xaf" is not a number\n', b""),
    ("a performance with a forged escape and a C1 control",
     {b"doe-sim-5.csv": HEADER + b"1,1,20,-10,16,0,\\x1b\xc2\x9b2J\x7f\n"},
     "check", [b"doe-sim-5.csv"],
     2, b'doe-sim-5.csv, line 2: cannot be checked: the performance '
     b'"\\\\x1b\\xc2\\x9b2J\\x7f" is not a number\n', b""),
    # A header's field.
    ("a header field that clears the screen, checked",
     {b"doe-sim-5.csv": b"\x1b[2J\x1b[Hexperiment,replicate,A,B,C,D,"
      b"performance\n1,1,20,-10,16,0,396.407\n"},
     "check", [b"doe-sim-5.csv"],
     2, b"doe-sim-5.csv, line 1: cannot be checked: column 1 of the header is "
     b'"\\x1b[2J\\x1b[Hexperiment", not experiment (expected '
     b"experiment,replicate,A,B,C,D,performance)\n", b""),
    ("a header field with a line end, analysed",
     {b"r.csv": b'experiment,replicate,A,B,C,D,"perf\r\nx"\n'
      b"1,1,20,-10,16,0,396.407\n"},
     "analyze", [b"r.csv"],
     2, b"", b"doe-sim-analyze: r.csv, line 1: cannot be analysed: column 7 "
     b'of the header is "perf\\x0ax", not performance (expected '
     b"experiment,replicate,A,B,C,D,performance)\n"),
    # A design's cell.
    ("a design cell that clears the screen, run",
     {b"design.csv": b"A,B,C,D\n20,\x1b[2J\x1b[H-10,16,0\n"},
     "batch", [b"--second=5", b"design.csv"],
     2, b"", b'doe-sim-batch: design.csv, line 2: "\\x1b[2J\\x1b[H-10" is not '
     b"a level of factor B (-10, -5, 0)\n"),
    ("a design cell with a tab, a line end and Latin-1, run",
     {b"design.csv": b'A,B,C,D\n20,"-1\t0",16,0\n30,"-5\n",37,-3\n'
      b"40,0,95,\xb0\n"},
     "batch", [b"--second=5", b"design.csv"],
     2, b"", b'doe-sim-batch: design.csv, line 2: "-1\\x090" is not a level '
     b"of factor B (-10, -5, 0)\n"
     b'doe-sim-batch: design.csv, line 3: "-5\\x0a" is not a level of '
     b"factor B (-10, -5, 0)\n"
     b'doe-sim-batch: design.csv, line 5: "\\xb0" is not a level of factor '
     b"D (0, -3, -7)\n"),
    ("a design cell that clears the screen, graded against",
     {b"roster.csv": ROSTER, b"ann.csv": GOOD,
      b"design.csv": b"A,B,C,D\n20,-10,16,\x1b[2J\n"},
     "class", [b"grade", b"--design=design.csv", b"roster.csv", b"ann.csv"],
     2, b"", b'doe-sim-class: design.csv, line 2: "\\x1b[2J" is not a level '
     b"of factor D (0, -3, -7)\n"),
    # A roster's name.
    ("a roster name that sets the terminal's title, assigned",
     {b"roster.csv": b"name\nAnn\x1b]0;pwned\x07\nBo\n"},
     "class", [b"assign", b"roster.csv"],
     2, b"", b'doe-sim-class: roster.csv, line 2: the name '
     b'"Ann\\x1b]0;pwned\\x07" holds a control character' + CONTROL),
    ("a roster name with a C1 control and an id with a tab, graded",
     {b"roster.csv": b'name,id,second\nAnn\xc2\x9b2J,7,5\nBo,"b\t1",7\n',
      b"ann.csv": GOOD},
     "class", [b"grade", b"roster.csv", b"ann.csv"],
     2, b"", b'doe-sim-class: roster.csv, line 2: the name "Ann\\xc2\\x9b2J" '
     b"holds a control character" + CONTROL
     + b'doe-sim-class: roster.csv, line 3: the id "b\\x091" holds a control '
     b"character" + CONTROL),
    ("a roster's other column that sets the title, graded",
     {b"roster.csv": b"name,second,note\x1b[2J\nAnn,5,\x1b]0;x\x07\nBo,7,ok\n",
      b"ann.csv": GOOD},
     "class", [b"grade", b"roster.csv", b"ann.csv"],
     1, b"name,second,file,verdict,runs,complete,note\\x1b[2J\n"
     b'Ann,5,ann.csv,genuine,1,,"\\x1b]0;x\\x07"\nBo,7,,no file,,,ok\n', b""),
    ("a roster header that clears the screen",
     {b"roster.csv": b"\x1b[2Jnombre,second\nAnn,5\n"},
     "class", [b"grade", b"roster.csv", b"ann.csv"],
     2, b"", b"doe-sim-class: roster.csv, line 1: the header has no column "
     b"of names: name, student, full name, or first name and last name "
     b'(its columns: "\\x1b[2Jnombre", "second")\n'),
    # A path.
    ("a path that clears the screen, checked",
     {b"\x1b[2J\x1b[Hdoe-sim-5.csv": GOOD},
     "check", [b"\x1b[2J\x1b[Hdoe-sim-5.csv"],
     0, b"\\x1b[2J\\x1b[Hdoe-sim-5.csv: genuine: 1 run, as simulated at "
     b"second 5 (from its name)\n", b""),
    ("a path of Latin-1 and a backslash, checked",
     {b"r\xe9sultat\\ doe-sim-5.csv": GOOD},
     "check", [b"r\xe9sultat\\ doe-sim-5.csv"],
     0, b"r\\xe9sultat\\\\ doe-sim-5.csv: genuine: 1 run, as simulated at "
     b"second 5 (from its name)\n", b""),
    ("a path that is not there, with a line end, checked",
     {}, "check", [b"x\ndoe-sim-5.csv"],
     2, b"x\\x0adoe-sim-5.csv: cannot be checked: cannot open it: No such "
     b"file or directory\n", b""),
    ("a path that clears the screen, analysed",
     {b"\x1b[2J.csv": GOOD}, "analyze", [b"\x1b[2J.csv"],
     0, ("analysis", b"\\x1b[2J.csv"), b""),
    ("a path that clears the screen, analysed but without runs",
     {b"\x1b[2J.csv": HEADER}, "analyze", [b"\x1b[2J.csv"],
     2, b"", b"doe-sim-analyze: \\x1b[2J.csv: cannot be analysed: no runs, "
     b"only the header\n"),
    ("a path that clears the screen, run",
     {b"\x1b[2J.csv": b"A,B,C,D\n35,-10,16,0\n"}, "batch", [b"\x1b[2J.csv"],
     2, b"", b'doe-sim-batch: \\x1b[2J.csv, line 2: "35" is not a level of '
     b"factor A (20, 30, 40)\n"),
    ("a path that is not there, run",
     {}, "batch", [b"\xc2\x9b2J.csv"],
     2, b"", b"doe-sim-batch: \\xc2\\x9b2J.csv: cannot open it: No such file "
     b"or directory\n"),
    ("a roster's path that is not there",
     {}, "class", [b"assign", b"\x1b[2J.csv"],
     2, b"", b"doe-sim-class: \\x1b[2J.csv: cannot open it: No such file or "
     b"directory\n"),
    ("a design's path that is not there",
     {b"roster.csv": ROSTER}, "class",
     [b"grade", b"--design=\x1b[2J.csv", b"roster.csv", b"ann.csv"],
     2, b"", b"doe-sim-class: \\x1b[2J.csv: cannot open it: No such file or "
     b"directory\n"),
    ("a path that clears the screen, graded",
     {b"roster.csv": ROSTER, b"bo\\\x1b[2J.csv": GOOD},
     "class", [b"grade", b"roster.csv", b"bo\\\x1b[2J.csv"],
     1, GRADES + b"Ann,5,,no file,,\n"
     b"Bo,7,bo\\\\\\x1b[2J.csv,\"another student's data: its path names "
     b"Bo; its runs are Ann's (second 5)\",1,\n", b""),
    # File names that are formulas, in the grades.
    ("a file named as a formula, graded",
     {b"roster.csv": ROSTER, HYPERLINK: GOOD},
     "class", [b"grade", b"roster.csv", HYPERLINK],
     1, GRADES + b'Ann,5,"\'=HYPERLINK(""http://x"",""y"").csv",genuine,1,\n'
     b"Bo,7,,no file,,\n", b""),
    ("file names beginning with + - @, no student's",
     {b"roster.csv": ROSTER, b"+1.csv": HEADER, b"-1.csv": HEADER,
      b"@SUM(A1).csv": HEADER},
     "class", [b"grade", b"roster.csv", b"+1.csv", b"@SUM(A1).csv", b"--",
               b"-1.csv"],
     1, GRADES + b"Ann,5,,no file,,\nBo,7,,no file,,\n"
     b",,'+1.csv," + NO_RUNS + b",0,\n"
     b",,'@SUM(A1).csv," + NO_RUNS + b",0,\n"
     b",,'-1.csv," + NO_RUNS + b",0,\n", b""),
    # Roster cells that are formulas, written back by assign.
    ("roster cells and a page that are formulas, assigned",
     {b"roster.csv": b"name,second,note,=phone\n=1+2,5,@SUM(A1),+44 20\n"
      b"Bo,7,-5,-0.5\nCy,9,\"-2+3\",\n"},
     "class", [b"assign", b"--page==x.html", b"roster.csv"],
     0, b"name,second,note,'=phone,link\n"
     b"'=1+2,5,'@SUM(A1),'+44 20,'=x.html#second=5&name=%3D1%2B2\n"
     b"Bo,7,-5,-0.5,'=x.html#second=7&name=Bo\n"
     b"Cy,9,'-2+3,,'=x.html#second=9&name=Cy\n",
     # A page without its full address: said to be relative.
     b"doe-sim-class: the links are relative (=x.html): they open only "
     b"beside the page, not from a mail; give the page's address as the "
     b"students will open it (--page=URL)\n"),
    # Arguments.
    ("an unknown option that clears the screen",
     {}, "check", [b"--\x1b[2J", b"x.csv"],
     2, b"", b"doe-sim-check: unknown option '--\\x1b[2J'\n" + CHECK_USAGE),
    ("a second that is a tab and a backslash",
     {}, "check", [b"--second=\t5\\", b"x.csv"],
     2, b"", b"doe-sim-check: --second must be a whole number from 0 to "
     b"9007199254740992 (2^53), not '\\x095\\\\'\n" + CHECK_USAGE),
    ("an S/N that is not UTF-8",
     {}, "analyze", [b"--sn=nomin\xe9l", b"x.csv"],
     2, b"", b"doe-sim-analyze: --sn must be nominal, variance, smaller or "
     b"larger, not 'nomin\\xe9l'\n" + ANALYZE_USAGE),
    ("a CSV kind with a line end",
     {}, "analyze", [b"--csv=effects\n", b"x.csv"],
     2, b"", b"doe-sim-analyze: --csv must be experiments, effects, anova, "
     b"prediction or reading, not 'effects\\x0a'\n" + ANALYZE_USAGE),
    ("levels to predict at with an escape sequence",
     {}, "analyze", [b"--at=A=3\x1b[31m0,B=0,C=16,D=-3", b"x.csv"],
     2, b"", b"doe-sim-analyze: --at must give each factor's level once, as "
     b"A=30,B=0,C=16,D=-3, not 'A=3\\x1b[31m0,B=0,C=16,D=-3'\n" + ANALYZE_USAGE),
    ("a design named with an escape sequence, of a level that is no level",
     {b"d\x1b[2J.csv": b"A,B,C,D\n20,-10,1\x1b]0;x\x07,0\n"}, "analyze",
     [b"--design=d\x1b[2J.csv", b"x.csv"],
     2, b"", b"doe-sim-analyze: d\\x1b[2J.csv, line 2: \"1\\x1b]0;x\\x07\" is not a "
     b"level of factor C (16, 37, 95)\n"),
    ("confirmation runs named with an escape sequence, of a level that is no level",
     {b"c\x1b[2J.csv": HEADER + b"1,1,20,-10,1\x1b]0;x\x07,0,400\n"}, "analyze",
     [b"--confirm=c\x1b[2J.csv", b"x.csv"],
     2, b"", b"doe-sim-analyze: c\\x1b[2J.csv, line 2: cannot be analysed: "
     b"\"1\\x1b]0;x\\x07\" is not a level of factor C (16, 37, 95)\n"),
    ("an unknown option with DEL",
     {}, "analyze", [b"-\x7f"],
     2, b"", b"doe-sim-analyze: unknown option '-\\x7f'\n" + ANALYZE_USAGE),
    ("a separator that is an escape",
     {b"design.csv": DESIGN}, "batch", [b"--sep=\x1b", b"design.csv"],
     2, b"", b"doe-sim-batch: --sep must be , ';' or tab, not '\\x1b'\n"
     + BATCH_USAGE),
    ("replicates that clear the screen",
     {b"design.csv": DESIGN}, "batch", [b"design.csv", b"3\x1b[2J"],
     2, b"", b"doe-sim-batch: REPLICATES must be a whole number from 1 to "
     b"2147483647, not '3\\x1b[2J'\n"),
    ("an unknown option of doe-sim-batch",
     {}, "batch", [b"--\xc2\x85"],
     2, b"", b"doe-sim-batch: unknown option '--\\xc2\\x85'\n" + BATCH_USAGE),
    ("an unknown command that clears the screen",
     {}, "class", [b"gr\x1b[2Jade", b"roster.csv"],
     2, b"", b"doe-sim-class: unknown command 'gr\\x1b[2Jade': assign or "
     b"grade\n" + CLASS_USAGE),
    ("an unknown option of doe-sim-class",
     {}, "class", [b"--\x1b"],
     2, b"", b"doe-sim-class: unknown option '--\\x1b'\n" + CLASS_USAGE),
    ("a page with a # and an escape",
     {b"roster.csv": ROSTER}, "class",
     [b"assign", b"--page=p.html#\x1b[2J", b"roster.csv"],
     2, b"", b"doe-sim-class: --page must be the page's address, without a #, "
     b"not 'p.html#\\x1b[2J'\n" + CLASS_USAGE),
    ("replicates with a line end, graded",
     {b"roster.csv": ROSTER}, "class",
     [b"grade", b"--design=d.csv", b"--replicates=2\n", b"roster.csv",
      b"ann.csv"],
     2, b"", b"doe-sim-class: --replicates must be a whole number from 1 to "
     b"2147483647, not '2\\x0a'\n" + CLASS_USAGE),
]

# What a spreadsheet takes a formula to begin with.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def run(program, args):
    proc = subprocess.run([PROGRAMS[program], *args], capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    return proc.returncode, proc.stdout, proc.stderr


class HostileTest(scratch.Folder):
    def save_all(self, files):
        for path, content in files.items():
            folder = os.path.dirname(path)
            if folder:
                os.makedirs(folder, exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)

    def test_the_batch_makes_the_genuine_file(self):
        self.save_all({b"design.csv": DESIGN})
        self.assertEqual(run("batch", [b"--second=5", b"design.csv"]),
                         (0, GOOD, b""))

    def test_each_hostile_input_is_shown_escaped(self):
        for name, files, program, args, status, out, err in CASES:
            with self.subTest(name):
                self.setUp()
                self.save_all(files)
                if isinstance(out, tuple):
                    # The analysis of the same runs in a file of a plain
                    # name, headed by the name as shown.
                    self.save_all({b"plain.csv": GOOD})
                    code, plain, _ = run(program, [b"plain.csv"])
                    self.assertEqual(code, 0)
                    self.assertTrue(plain.startswith(b"plain.csv: "), plain)
                    out = out[1] + plain[len(b"plain.csv"):]
                self.assertEqual(run(program, args), (status, out, err))

    def test_nothing_written_holds_a_control(self):
        control = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]")
        for name, files, program, args, _, _, _ in CASES:
            with self.subTest(name):
                self.setUp()
                self.save_all(files)
                _, out, err = run(program, args)
                for stream, text in (("stdout", out), ("stderr", err)):
                    found = control.search(text)
                    self.assertIsNone(found, f"{stream}: {text!r}")

    def test_no_csv_cell_is_a_formula(self):
        tables = 0
        for name, files, program, args, _, _, _ in CASES:
            if program != "class":
                continue
            with self.subTest(name):
                self.setUp()
                self.save_all(files)
                code, out, _ = run(program, args)
                if code == 2:
                    continue
                tables += 1
                text = out.decode("utf-8", "surrogateescape")
                for row in csv.reader(io.StringIO(text, newline="")):
                    for cell in row:
                        self.assertFalse(
                            cell.startswith(FORMULA_STARTS)
                            and not NUMBER.fullmatch(cell), f"{cell!r}")
        self.assertGreaterEqual(tables, 5)


if __name__ == "__main__":
    for key in ("batch", "check", "analyze", "class"):
        PROGRAMS[key] = os.path.abspath(sys.argv.pop(1))
    unittest.main()
