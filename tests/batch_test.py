#!/usr/bin/env python3
"""Runs doe-sim-batch as a user does: on design files in the forms that R,
spreadsheets and DOE packages save, with the results read back as those
tools read them, and on designs and arguments it must refuse before
running anything. Its performances are compared with those doe-sim prints
for the same rows at the same pinned clock second.

Usage: batch_test.py PATH-TO-DOE-SIM PATH-TO-DOE-SIM-BATCH SOURCE-DIR
"""

import calendar
import csv
import errno
import io
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import unittest

import dialogue_test

BINARY = BATCH = SOURCE = None
MOMENT = "2026-12-15 09:30:00"

# The L9 orthogonal array in this program's levels, as examples/l9.csv has it.
L9 = [(20, -10, 16, 0), (20, -5, 37, -3), (20, 0, 95, -7),
      (30, -10, 37, -7), (30, -5, 95, 0), (30, 0, 16, -3),
      (40, -10, 95, -3), (40, -5, 16, -7), (40, 0, 37, 0)]

HEADER = ["experiment", "replicate", "A", "B", "C", "D", "performance"]

NOT_TEXT = "a zero byte: this is not a text file (save it as CSV)\n"

# What the batch says on standard error when it has seeded from the clock.
SEEDED = re.compile(rb"doe-sim-batch: seeded with clock second ([0-9]+); "
                    rb"check the results with doe-sim-check --second=\1\n")
# MOMENT as the clock's second.
PINNED_SECOND = calendar.timegm(
    tuple(map(int, re.findall(r"[0-9]+", MOMENT))) + (0, 0, 0))

# Each form a design is saved in: (file, options, the rows it holds in file
# order, the separator of the results, bytes that make the file that form).
FORMS = [
    ("tests/fixtures/r-write-csv.csv", [], L9, ",",
     [b'"","A","B","C","D"\n"1",20,-10,16,0\n']),
    ("tests/fixtures/r-write-csv-no-row-names.csv", [], L9, ",",
     [b'"A","B","C","D"\n20,-10,16,0\n']),
    ("tests/fixtures/r-write-csv2.csv", [], L9, ";",
     [b'"A";"B";"C";"D"\n20;-10;16;0\n']),
    ("tests/fixtures/excel-fr.csv", [], L9, ";",
     [b"A;B;C;D\r\n20;-10;16;0\r\n"]),
    # A remarks column in Windows-1252: "Gr\xf6\xdfe", and an en dash.
    ("tests/fixtures/excel-de.csv", [], L9, ";",
     [b"A;B;C;D;Bemerkung\r\n20;-10;16;0;\r\n", b";Gr\xf6\xdfe gepr\xfcft\r\n",
      b" \x96 "]),
    ("tests/fixtures/excel-utf8.csv", [], L9, ",",
     [b"\xef\xbb\xbfA,B,C,D\r\n20,-10,16,0\r\n"]),
    # In run order, which is not the standard order.
    ("tests/fixtures/doe-worksheet.csv", [],
     [L9[i - 1] for i in (5, 2, 9, 1, 7, 4, 8, 3, 6)], ",",
     [b"StdOrder,RunOrder,PtType,Blocks,D,C,B,A\r\n5,1,1,1,0,95,-5,30\r\n"]),
    ("tests/fixtures/pasted.tsv", [], L9, ",",
     [b"A\tB\tC\tD\n20\t-10\t16\t0\n"]),
    ("examples/l9-coded.csv", ["--coded"], L9, ",",
     [b"A,B,C,D\n1,1,1,1\n1,2,2,2\n"]),
]


def batch(args, stdin=b""):
    """Runs doe-sim-batch on args; returns (stdout, stderr, exit status) as
    bytes, bytes, int."""
    proc = subprocess.run([BATCH, *args], input=stdin, capture_output=True,
                          timeout=120)
    return proc.stdout, proc.stderr, proc.returncode


def seeded(err):
    """The clock second the batch says it seeded with, when that line is
    all of standard error (err, bytes); None otherwise."""
    match = SEEDED.fullmatch(err)
    return int(match.group(1)) if match else None


def assert_ran(test, code, err, name=None, second=None):
    """The batch ended with status 0 and said only the clock second it
    seeded with: second, when given."""
    test.assertEqual(code, 0, (name, err))
    test.assertIsNotNone(seeded(err), (name, err))
    if second is not None:
        test.assertEqual(seeded(err), second, name)


def replies_for(rows, replicates):
    """What a user types to doe-sim to run each row replicates times, in
    turn, and then stop."""
    replies = []
    for i, row in enumerate(rows):
        replies.append(" ".join(map(str, row)))
        replies += ["1"] * (replicates - 1) + ["0"]
        replies.append("1" if i < len(rows) - 1 else "0")
    return "\n".join(replies) + "\n"


def doe_sim_performances(rows, replicates, moment=MOMENT):
    """The performances doe-sim prints, as it prints them, for those runs
    with the clock pinned at moment."""
    out, err, code = dialogue_test.run_at(moment, replies_for(rows, replicates))
    assert (code, err) == (0, b""), (code, err)
    return [y.decode() for y in dialogue_test.RESULT_LINE.findall(out)]


def read_comma_decimal(text):
    """Reads CSV as a spreadsheet in a comma-decimal language does: fields
    separated by semicolons, a comma as the decimal separator, and points
    taken as thousands separators (so 359.378 would be 359378). Returns
    the header and the rows, numbers as floats."""
    table = list(csv.reader(io.StringIO(text), delimiter=";"))

    def value(cell):
        if re.fullmatch(r"-?[0-9][0-9.]*(,[0-9]+)?", cell):
            return float(cell.replace(".", "").replace(",", "."))
        return cell

    return table[0], [[value(cell) for cell in row] for row in table[1:]]


def results(out, sep):
    """The results' header and rows, numbers as floats, read as a tool for
    that separator reads them."""
    text = out.decode()
    if sep == ";":
        return read_comma_decimal(text)
    table = list(csv.reader(io.StringIO(text),
                            delimiter="\t" if sep == "tab" else sep))
    return table[0], [[float(cell) for cell in row] for row in table[1:]]


def expected_levels(rows, replicates):
    """experiment, replicate and the levels of every result row."""
    return [[float(e), float(r), *map(float, row)]
            for e, row in enumerate(rows, 1) for r in range(1, replicates + 1)]


class FormsTest(unittest.TestCase):
    """Every form runs as it is saved."""

    REPLICATES = 2

    @classmethod
    def setUpClass(cls):
        cls.pinned = dialogue_test.faketime_works()
        cls.runs = {}
        for path, options, _, _, _ in FORMS:
            args = [*options, os.path.join(SOURCE, path), str(cls.REPLICATES)]
            if cls.pinned:
                cls.runs[path] = dialogue_test.run_at(
                    MOMENT, "", 120, [BATCH, *args])
            else:
                cls.runs[path] = batch(args)

    def test_files_are_in_their_form(self):
        # A checkout that rewrote line ends or bytes would test nothing.
        for path, _, _, _, marks in FORMS:
            with open(os.path.join(SOURCE, path), "rb") as f:
                content = f.read()
            for mark in marks:
                self.assertIn(mark, content, path)

    def test_every_row_runs_with_its_levels(self):
        for path, _, rows, sep, _ in FORMS:
            out, err, code = self.runs[path]
            assert_ran(self, code, err, path,
                       PINNED_SECOND if self.pinned else None)
            header, table = results(out, sep)
            self.assertEqual(header, HEADER, path)
            self.assertEqual([row[:6] for row in table],
                             expected_levels(rows, self.REPLICATES), path)

    def test_performances_are_what_doe_sim_prints(self):
        if not self.pinned:
            self.skipTest("faketime cannot pin the clock here")
        for path, _, rows, sep, _ in FORMS:
            out, _, _ = self.runs[path]
            expected = doe_sim_performances(rows, self.REPLICATES)
            written = [line.split(b"\t" if sep == "tab" else sep.encode())[-1]
                       for line in out.splitlines()[1:]]
            if sep == ";":
                # Decimal commas, and nothing else changed.
                self.assertEqual(written, [y.replace(".", ",").encode()
                                           for y in expected], path)
            else:
                self.assertEqual(written, [y.encode() for y in expected], path)
            # Read back by the tool the results are meant for, the numbers
            # are the numbers doe-sim printed.
            _, table = results(out, sep)
            self.assertEqual([row[6] for row in table],
                             [float(y) for y in expected], path)


class SeparatorTest(unittest.TestCase):

    def test_results_separator(self):
        # (design, options, header line, a performance's form)
        comma_decimal = rb"[0-9]+(,[0-9]+)?"
        point_decimal = rb"[0-9]+(\.[0-9]+)?"
        excel = os.path.join(SOURCE, "tests/fixtures/excel-fr.csv")
        l9 = os.path.join(SOURCE, "examples/l9.csv")
        pasted = os.path.join(SOURCE, "tests/fixtures/pasted.tsv")
        for design, options, sep, number in [
                (l9, [], b",", point_decimal),
                (excel, [], b";", comma_decimal),
                (pasted, [], b",", point_decimal),
                (excel, ["--sep=,"], b",", point_decimal),
                (l9, ["--sep=;"], b";", comma_decimal),
                (l9, ["--sep", ";"], b";", comma_decimal),
                (excel, ["--sep=tab"], b"\t", point_decimal),
                (l9, ["--sep=\t"], b"\t", point_decimal)]:
            name = (os.path.basename(design), options)
            out, err, code = batch([*options, design, "3"])
            assert_ran(self, code, err, name)
            lines = out.splitlines()
            self.assertEqual(lines[0], sep.join(h.encode() for h in HEADER), name)
            self.assertEqual(len(lines), 1 + 27, name)
            for line in lines[1:]:
                cells = line.split(sep)
                self.assertEqual(len(cells), 7, (name, line))
                self.assertRegex(cells[6], b"^" + number + b"$", (name, line))
            # A point where a comma belongs is what a comma-decimal
            # spreadsheet silently misreads.
            if sep == b";":
                self.assertNotIn(b".", out, name)


class SpellingsTest(unittest.TestCase):
    """Other ways of writing the same design."""

    def test_spellings(self):
        # (what it shows, design, options, rows it holds)
        for name, design, options, rows in [
                ("byte-order mark, CR LF, spaces, blank lines, other forms "
                 "of the numbers",
                 "\ufeffA, B, C, D\r\n\r\n 3e1 , -5.0,37,-3\r\n40,+0,95.,-7\r\n",
                 [], [(30, -5, 37, -3), (40, 0, 95, -7)]),
                ("names in any case, spaces inside the quotes",
                 '" a ";"b";" C ";d\n20;-10;16;0\n', [], [(20, -10, 16, 0)]),
                ("decimal commas after semicolons",
                 "A;B;C;D\n30,0;-5,0;37;-3\n", [], [(30, -5, 37, -3)]),
                ("no header, semicolons", "20;-10;16;0\n40;0;37;0\n", [],
                 [(20, -10, 16, 0), (40, 0, 37, 0)]),
                ("no header, tabs", "20\t-10\t16\t0\n", [], [(20, -10, 16, 0)]),
                ("no header, semicolons and decimal commas",
                 "30,0;-5;37,0;-3\n", [], [(30, -5, 37, -3)]),
                ("tabs, and commas in a remark",
                 "A\tB\tC\tD\tnote, first\n20\t-10\t16\t0\thot, dry\n", [],
                 [(20, -10, 16, 0)]),
                ("semicolons, and commas in a remark",
                 "A;B;C;D;Ofen, Tag\r\n20;-10;16;0;2, Mo\r\n", [],
                 [(20, -10, 16, 0)]),
                ("no header, quoted", '"20","-10","16","0"\n', [],
                 [(20, -10, 16, 0)]),
                ("quotes, a doubled quote and the separator in an ignored "
                 "column", 'A,B,C,D,note\n20,-10,16,0,"hot, ""very"" hot"\n'
                 '"30",-5,"37",-3,""\n', [],
                 [(20, -10, 16, 0), (30, -5, 37, -3)]),
                ("a remark over two lines",
                 'A,B,C,D,note\n20,-10,16,0,"first\nsecond"\n30,-5,37,-3,\n', [],
                 [(20, -10, 16, 0), (30, -5, 37, -3)]),
                ("rows of empty cells as Excel writes them",
                 "A;B;C;D\r\n;;;\r\n20;-10;16;0\r\n ; ;;\r\n", [],
                 [(20, -10, 16, 0)]),
                ("lines ended by CR alone, as older Mac spreadsheets write",
                 "A;B;C;D\r20;-10;16;0\r\r30;-5;37;-3\r", [],
                 [(20, -10, 16, 0), (30, -5, 37, -3)]),
                ("blank lines before the header",
                 "\n \nA;B;C;D\n20;-10;16;0\n", [], [(20, -10, 16, 0)]),
                ("codes, columns in another order",
                 "D,C,B,A\n1,2,3,1\n3,3,1,2\n", ["--coded"],
                 [(20, 0, 37, 0), (30, -10, 95, -7)]),
                ("codes in other forms of the numbers",
                 "A,B,C,D\n1.0,+2,3e0,02\n", ["--coded"], [(20, -5, 95, -3)]),
                ("zero written other ways", "A,B,C,D\n20,-0,16,0e5\n", [],
                 [(20, 0, 16, 0)]),
                ("options after the file", "A,B,C,D\n1,1,1,1\n",
                 ["--sep=,", "--coded"], [(20, -10, 16, 0)]),
                ("as many fields as a row may have",
                 "A,B,C,D" + ",x" * 996 + "\n20,-10,16,0" + ",y" * 996 + "\n",
                 [], [(20, -10, 16, 0)]),
                ("rows as long as a row may be, one of them on two lines",
                 "A,B,C,D,note\n20,-10,16,0," + "x" * ((1 << 20) - 12) + "\n"
                 '30,-5,37,-3,"' + "y" * ((1 << 20) - 15) + '\n"\r\n',
                 [], [(20, -10, 16, 0), (30, -5, 37, -3)])]:
            with tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "design.csv")
                with open(path, "w", newline="", encoding="utf-8") as f:
                    f.write(design)
                if name == "options after the file":
                    args = [path, "2", *options]
                else:
                    args = [*options, path, "2"]
                out, err, code = batch(args)
            assert_ran(self, code, err, name)
            sep = ";" if out.startswith(b"experiment;") else ","
            _, table = results(out, sep)
            self.assertEqual([row[:6] for row in table],
                             expected_levels(rows, 2), name)

    def test_decimal_commas_alone_are_no_header(self):
        # A first line of numbers, each with a decimal comma, is a row: the
        # design runs as the same design written with points does.
        rows = [(30, -5, 37, -3), (40, 0, 95, -7)]
        points = "".join(";".join(f"{v}.0" for v in row) + "\n" for row in rows)
        commas = points.replace(".", ",")
        ran = {}
        for design in [points, commas]:
            out, err, code = batch(["--second=1797327000", "-", "2"],
                                   stdin=design.encode())
            self.assertEqual((code, err), (0, b""), design)
            _, table = results(out, ";")
            self.assertEqual([row[:6] for row in table],
                             expected_levels(rows, 2), design)
            ran[design] = out
        self.assertEqual(ran[commas], ran[points])


class RefusalTest(unittest.TestCase):
    """A design or arguments that cannot run: every problem on standard
    error, status 2, nothing on standard output."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.design = os.path.join(self.tmp.name, "design.csv")

    def refuse(self, name, content, args, expected):
        """Runs args with content (bytes) as the design and checks the
        refusal; expected is standard error, with {f} for the design."""
        with open(self.design, "wb") as f:
            f.write(content)
        out, err, code = batch([a.replace("{f}", self.design) for a in args])
        self.assertEqual((code, out), (2, b""), name)
        self.assertEqual(err.decode("latin-1"),
                         expected.replace("{f}", self.design), name)

    def test_bad_designs(self):
        good = b"20,-10,16,0\n"
        at = "doe-sim-batch: {f}, line "
        no_d = ("the header has no column named D (it needs A, B, C and D; "
                "other columns are ignored)\n")
        for name, content, args, expected in [
                ("not a level, after semicolons",
                 b"A;B;C;D\n20;-10;16;0\n35;-5;37;-3\n", [],
                 at + '3: "35" is not a level of factor A (20, 30, 40)\n'),
                ("not a level of B", good + b"20,30,16,0\n", [],
                 at + '2: "30" is not a level of factor B (-10, -5, 0)\n'),
                ("not a level of C", good + b"20,-10,-7,0\n", [],
                 at + '2: "-7" is not a level of factor C (16, 37, 95)\n'),
                ("not a level of D", good + b"20,-10,16,95\n", [],
                 at + '2: "95" is not a level of factor D (0, -3, -7)\n'),
                ("a word", good + b"20,-10,16,abc\n", [],
                 at + '2: "abc" is not a level of factor D (0, -3, -7)\n'),
                ("an empty field", good + b"20,,16,0\n", [],
                 at + '2: "" is not a level of factor B (-10, -5, 0)\n'),
                ("a near level", good + b"20.001,-10,16,0\n", [],
                 at + '2: "20.001" is not a level of factor A (20, 30, 40)\n'),
                ("a decimal comma after commas is two fields",
                 b"A,B,C,D\n30,0,-5,37,-3\n", [],
                 at + "2: expected 4 columns, as in the header, found 5\n"),
                ("decimal commas are for semicolon designs only",
                 b"A\tB\tC\tD\n30,0\t-5\t37\t-3\n", [],
                 at + '2: "30,0" is not a level of factor A (20, 30, 40)\n'),
                ("a point is no thousands separator",
                 b"A;B;C;D\n20;-10;16;0.000,0\n", [],
                 at + '2: "0.000,0" is not a level of factor D (0, -3, -7)\n'),
                ("codes without --coded", b"A,B,C,D\n1,1,1,1\n", [],
                 at + '2: "1" is not a level of factor A (20, 30, 40); '
                 "a design of codes 1, 2, 3 runs with --coded\n"),
                ("codes mixed with levels", b"A,B,C,D\n1,-10,16,0\n", [],
                 at + '2: "1" is not a level of factor A (20, 30, 40)\n'),
                ("a doubled quote is one quote", b'A,B,C,D\n"2""0",-10,16,0\n', [],
                 at + '2: "2\"0" is not a level of factor A (20, 30, 40)\n'),
                ("code 4", b"A,B,C,D\n1,1,1,1\n2,4,1,1\n", ["--coded"],
                 at + '3: "4" is not a code of factor B (1, 2 or 3)\n'),
                ("code 0", b"A,B,C,D\n1,1,1,0\n", ["--coded"],
                 at + '2: "0" is not a code of factor D (1, 2 or 3)\n'),
                ("code 1.5", b"A,B,C,D\n1.5,1,1,1\n", ["--coded"],
                 at + '2: "1.5" is not a code of factor A (1, 2 or 3)\n'),
                ("levels with --coded", b"A,B,C,D\n20,-10,16,0\n", ["--coded"],
                 at + '2: "20" is not a code of factor A (1, 2 or 3); '
                 "a design of levels runs without --coded\n"),
                ("header without D", b'"","A","B","C"\n"1",20,-10,16\n', [],
                 at + "1: " + no_d),
                ("header without D, semicolons", b"A;B;C;Dose\n20;-10;16;0\n",
                 [], at + "1: " + no_d),
                ("header without C and D", b"StdOrder,RunOrder,B,A\n1,1,-5,20\n",
                 [], at + "1: the header has no column named C, D (it needs "
                 "A, B, C and D; other columns are ignored)\n"),
                ("a header of other names", b"Temp,Time,Speed,Feed\n20,-10,16,0\n",
                 [], at + "1: the header has no column named A, B, C, D (it "
                 "needs A, B, C and D; other columns are ignored)\n"),
                ("a factor named twice", b"A,B,C,D,a\n20,-10,16,0,35\n", [],
                 at + "1: columns 1 and 5 are both named A\n"),
                ("fewer fields than the header",
                 b'"","A","B","C","D"\n20,-10,16,0\n', [],
                 at + "2: expected 5 columns, as in the header, found 4\n"),
                ("more fields than the header", b"A,B,C,D\n20,-10,16,0,0\n", [],
                 at + "2: expected 4 columns, as in the header, found 5\n"),
                ("three fields", good + b"20,-10,16\n", [],
                 at + "2: expected 4 columns (A,B,C,D), found 3\n"),
                ("five fields", good + b"20,-10,16,0,0\n", [],
                 at + "2: expected 4 columns (A,B,C,D), found 5\n"),
                ("another separator later", good + b"20;-10;16;0\n", [],
                 at + "2: expected 4 columns (A,B,C,D), found 1\n"),
                ("a quote left open",
                 b'A,B,C,D\n"20,-10,16,0\n30,-5,37,-3\n', [],
                 at + "2: a quote opened on this line is not closed\n"),
                ("line numbers count the lines of a quoted remark",
                 b'A,B,C,D,note\n20,-10,16,0,"a\nb\nc"\n35,-5,37,-3,\n', [],
                 at + '5: "35" is not a level of factor A (20, 30, 40)\n'),
                ("line numbers count lines ended by CR alone",
                 b"A,B,C,D\r20,-10,16,0\r\r35,-5,37,-3\r", [],
                 at + '4: "35" is not a level of factor A (20, 30, 40)\n'),
                ("every problem is reported",
                 b"A,B,C,D\n35,-10,16,0\n20,-10,16,0\n20,-10,16,1\n", [],
                 at + '2: "35" is not a level of factor A (20, 30, 40)\n'
                 + at + '4: "1" is not a level of factor D (0, -3, -7)\n'),
                ("only ten of them",
                 b"A,B,C,D\n" + b"35,-10,16,0\n" * 12, [],
                 "".join(at + f'{n}: "35" is not a level of factor A '
                         "(20, 30, 40)\n" for n in range(2, 12))
                 + "doe-sim-batch: {f}: 2 more problems not shown\n"),
                # A byte that is not UTF-8 is shown as \xHH.
                ("a Windows-1252 byte in a level",
                 b"A;B;C;D\r\n20;-10;16;0\xb0\r\n", [],
                 at + '2: "0\\xb0" is not a level of factor D (0, -3, -7)\n'),
                # What a cell holds is shown on one line: a tab, a line
                # end and a backslash escaped, text beyond ASCII as it is.
                ("a tab, a line end, UTF-8 and a backslash in cells",
                 b'A,B,C,D\n20,"-1\t0",16,0\n30,"-5\r\nx",37,-3\n'
                 b'40,0,"\xce\x941",0\n40,0,95,"a\\b"\n', [],
                 at + '2: "-1\\x090" is not a level of factor B (-10, -5, 0)\n'
                 + at + '3: "-5\\x0ax" is not a level of factor B '
                 "(-10, -5, 0)\n"
                 + at + '5: "\xce\x941" is not a level of factor C '
                 "(16, 37, 95)\n"
                 + at + '6: "a\\\\b" is not a level of factor D (0, -3, -7)\n'),
                ("only a header", b"A,B,C,D\n", [],
                 "doe-sim-batch: {f}: no experiments in the design\n"),
                ("empty", b"", [],
                 "doe-sim-batch: {f}: no experiments in the design\n"),
                ("a byte-order mark cut off, a header of no factor",
                 b"\xef\xbb", [], at + "1: the header has no column named "
                 "A, B, C, D (it needs A, B, C and D; other columns are "
                 "ignored)\n"),
                ("only empty cells", b"A;B;C;D\r\n;;;\r\n", [],
                 "doe-sim-batch: {f}: no experiments in the design\n"),
                ("a spreadsheet's own file, not saved as CSV",
                 b"PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", [],
                 at + "1: " + NOT_TEXT),
                ("UTF-16, as Excel's \"Unicode text\" saves it",
                 "A\tB\tC\tD\r\n20\t-10\t16\t0\r\n".encode("utf-16"), [],
                 at + "1: this is UTF-16 text, not UTF-8: save it as CSV "
                 "UTF-8\n"),
                ("a zero byte after good rows, and a problem before it",
                 b"A,B,C,D\n35,-10,16,0\n\n20,-10,16\x000\n30,-5,37,-3\n", [],
                 at + '2: "35" is not a level of factor A (20, 30, 40)\n'
                 + at + "4: " + NOT_TEXT),
                ("a row too long, after a problem",
                 good + b"20,30,16,0\n" + b"20,-10,16,0," + b"x" * (1 << 20)
                 + b"\n" + good, [],
                 at + '2: "30" is not a level of factor B (-10, -5, 0)\n'
                 + at + "3: the row is longer than 1048576 bytes\n"),
                ("a quote that runs on for a megabyte",
                 b'A,B,C,D,note\n20,-10,16,0,"a\n' + b"b\n" * (1 << 19), [],
                 at + "2: a quote opened on this line is not closed within "
                 "1048576 bytes\n"),
                ("too many fields",
                 b"A,B,C,D" + b",x" * 997 + b"\n" + good, [],
                 at + "1: the row has more than 1000 fields\n"),
                ("too many empty fields in a row",
                 good + b"20,-10,16,0" + b"," * 1000 + b"\n", [],
                 at + "2: the row has more than 1000 fields\n")]:
            self.refuse(name, content, [*args, "{f}"], expected)

    def test_a_huge_line_is_refused_without_being_held(self):
        # A hundred megabytes on one line, then a row: the program reads a
        # row of at most 1 MiB, so its memory barely grows.
        if not os.access("/usr/bin/time", os.X_OK):
            self.skipTest("needs GNU time (/usr/bin/time)")
        peaks = {}
        for name, size in [("short", 10), ("huge", 100 << 20)]:
            with open(self.design, "wb") as f:
                f.write(b"A,B,C,D\n20,-10,16,0,")
                chunk = b"7" * (1 << 20)
                for _ in range(size >> 20):
                    f.write(chunk)
                f.write(b"7" * (size % (1 << 20)) + b"\n20,-10,16,0\n")
            with tempfile.NamedTemporaryFile(mode="r") as report:
                proc = subprocess.run(
                    ["/usr/bin/time", "-q", "-f", "%M", "-o", report.name,
                     BATCH, self.design], capture_output=True, timeout=120)
                peaks[name] = int(report.read().split()[-1])
            if name == "huge":
                self.assertEqual((proc.returncode, proc.stdout), (2, b""))
                self.assertEqual(
                    proc.stderr.decode(), f"doe-sim-batch: {self.design}, "
                    "line 2: the row is longer than 1048576 bytes\n")
            else:
                self.assertEqual(proc.returncode, 2, proc.stderr)
        print(f"peak memory: {peaks['short']} KiB for a short bad row, "
              f"{peaks['huge']} KiB for a line of 100 MiB", file=sys.stderr)
        self.assertLess(peaks["huge"] - peaks["short"], 4096)

    def test_bad_arguments(self):
        usage = ("usage: doe-sim-batch [--coded] [--sep=,|;|tab] [--second=N] "
                 "[--random-order]\n                     DESIGN [REPLICATES]\n")
        second = ("doe-sim-batch: --second must be a whole number from 0 to "
                  "9007199254740992 (2^53), not '{}'\n" + usage)
        replicates = ("doe-sim-batch: REPLICATES must be a whole number from "
                      "1 to 2147483647, not '{}'\n")
        for args, expected in [
                (["{f}", "0"], replicates.format("0")),
                (["{f}", "000"], replicates.format("000")),
                (["{f}", "-2"], replicates.format("-2")),
                (["{f}", "1.5"], replicates.format("1.5")),
                (["{f}", "three"], replicates.format("three")),
                (["{f}", ""], replicates.format("")),
                (["{f}", "+3"], replicates.format("+3")),
                (["{f}", "3 "], replicates.format("3 ")),
                (["{f}", "2147483648"], replicates.format("2147483648")),
                (["{f}", "0002147483648"], replicates.format("0002147483648")),
                (["{f}", "99999999999"], replicates.format("99999999999")),
                (["{f}", "9" * 30], replicates.format("9" * 30)),
                (["{f}", "1", "2"], "doe-sim-batch: too many arguments\n" + usage),
                (["--", "{f}", "1", "-2"],
                 "doe-sim-batch: too many arguments\n" + usage),
                # The first thing wrong is the one reported.
                (["{f}", "1", "2", "--cod"],
                 "doe-sim-batch: too many arguments\n" + usage),
                (["--cod", "{f}", "1", "2"],
                 "doe-sim-batch: unknown option '--cod'\n" + usage),
                (["--sep=|", "{f}", "0"],
                 "doe-sim-batch: --sep must be , ';' or tab, not '|'\n" + usage),
                (["{f}.missing", "0"], replicates.format("0")),
                ([], "doe-sim-batch: no design file given\n" + usage),
                (["--cod", "{f}"], "doe-sim-batch: unknown option '--cod'\n" + usage),
                (["-c", "{f}"], "doe-sim-batch: unknown option '-c'\n" + usage),
                (["--sep=|", "{f}"],
                 "doe-sim-batch: --sep must be , ';' or tab, not '|'\n" + usage),
                (["--sep=", "{f}"],
                 "doe-sim-batch: --sep needs a separator: , ';' or tab\n" + usage),
                (["{f}", "--sep"],
                 "doe-sim-batch: --sep needs a separator: , ';' or tab\n" + usage),
                (["{f}.missing"], "doe-sim-batch: {f}.missing: cannot open it: "
                 "No such file or directory\n"),
                (["/"], "doe-sim-batch: /: cannot read it: Is a directory\n"),
                (["--second=-1", "{f}"], second.format("-1")),
                (["--second=1.5", "{f}"], second.format("1.5")),
                (["--second=1e3", "{f}"], second.format("1e3")),
                (["--second=+5", "{f}"], second.format("+5")),
                (["--second= 5", "{f}"], second.format(" 5")),
                (["--second=", "{f}"], second.format("")),
                (["--second=9007199254740993", "{f}"],
                 second.format("9007199254740993")),
                (["--second=" + "9" * 30, "{f}"], second.format("9" * 30)),
                (["{f}", "--second"], second.format(""))]:
            self.refuse(args, b"20,-10,16,0\n", args, expected)


class HelpTest(unittest.TestCase):

    def test_help(self):
        for option in ["--help", "-h"]:
            out, err, code = batch([option, "no-such-file.csv"])
            self.assertEqual((code, err), (0, b""), option)
            text = out.decode()
            self.assertTrue(text.startswith("usage: doe-sim-batch "), text)
            for part in ["--coded", "--sep=SEP", "--second=N", "--help",
                         "2147483647",
                         "Exit status:", "\n  0  ", "\n  2  "]:
                self.assertIn(part, text, option)
            # It gives no negative answer: status 1 is not one of its own.
            self.assertNotIn("\n  1  ", text, option)


class SecondTest(unittest.TestCase):
    """--second=N seeds as the clock at second N does, and says nothing."""

    def test_a_second_given_is_the_clocks_second(self):
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        design = os.path.join(SOURCE, "examples/l9.csv")
        pinned = dialogue_test.run_at(MOMENT, "", 60, [BATCH, design, "3"])
        assert_ran(self, pinned[2], pinned[1], second=PINNED_SECOND)
        # The clock, pinned elsewhere or not, is not read.
        for args in [["--second=%d" % PINNED_SECOND, design, "3"],
                     [design, "3", "--second", str(PINNED_SECOND)]]:
            self.assertEqual(batch(args), (pinned[0], b"", 0), args)
            self.assertEqual(dialogue_test.run_at(
                "2001-01-01 00:00:00", "", 60, [BATCH, *args]),
                (pinned[0], b"", 0), args)

    def test_the_low_32_bits_seed(self):
        design = os.path.join(SOURCE, "examples/l9.csv")

        def at(second):
            out, err, code = batch(["--second=" + second, design, "2"])
            self.assertEqual((code, err), (0, b""), second)
            return out

        self.assertEqual(at(str(2**32 + 1234567)), at("1234567"))
        self.assertEqual(at(str(2**53)), at("0"))
        self.assertEqual(at("0000001234567"), at("1234567"))
        self.assertNotEqual(at("1234568"), at("1234567"))
        self.assertNotEqual(at(str(2**32 - 1)), at("0"))

    def test_seconds_beyond_31_bits(self):
        # At 2^31, bit 31 set (a negative number in 32 signed bits), and
        # past 2^32, the clock's second is named whole, and the batch and
        # --second seed with its low 32 bits as doe-sim does then.
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        design = os.path.join(SOURCE, "examples/l9.csv")
        for moment, second in [("2038-01-19 03:14:08", 2**31),
                               ("2106-02-07 06:28:17", 2**32 + 1)]:
            expected = [y.encode() for y in doe_sim_performances(L9, 2, moment)]
            out, err, code = dialogue_test.run_at(moment, "", 60,
                                                  [BATCH, design, "2"])
            assert_ran(self, code, err, moment, second)
            self.assertEqual([line.rsplit(b",", 1)[1]
                              for line in out.splitlines()[1:]], expected, moment)
            self.assertEqual(batch(["--second=%d" % second, design, "2"]),
                             (out, b"", 0), moment)


class LevelTableTest(unittest.TestCase):

    def test_help_lists_the_programs_levels(self):
        # The levels and codes the help lists are the program's, in its
        # order.
        with open(os.path.join(SOURCE, "src/factors.cpp")) as f:
            source = f.read()
        program = {name: [float(x) for x in values.split(",")]
                   for name, values in re.findall(
                       r"const double ([A-D])\[3\] = \{([^}]*)\};", source)}
        self.assertEqual(sorted(program), ["A", "B", "C", "D"])
        out, _, code = batch(["--help"])
        self.assertEqual(code, 0)
        script = {name: [float(x) for x in values.split(",")]
                  for name, values in re.findall(
                      r"^  ([A-D])  (.*)$", out.decode(), re.M)}
        self.assertEqual(script, program)


class RunTest(unittest.TestCase):

    def test_l9_three_replicates(self):
        out, err, code = batch([os.path.join(SOURCE, "examples/l9.csv"), "3"])
        assert_ran(self, code, err)
        text = out.decode()
        self.assertTrue(text.startswith(",".join(HEADER) + "\n"))
        table = list(csv.reader(io.StringIO(text)))[1:]
        self.assertEqual([[float(x) for x in row[:6]] for row in table],
                         expected_levels(L9, 3))
        for row in table:
            # Written as doe-sim writes it, and about where the row's
            # noise-free response lies: six standard deviations of A's
            # noise either way.
            self.assertTrue(dialogue_test.is_performance(row[6].encode()), row)
            a, b, c, d = (float(x) for x in row[2:6])
            self.assertLess(abs(float(row[6]) - (a * a + b + c ** 0.5 + d)),
                            6 * 1.34 * a, row)

    def test_one_invocation_with_the_reply_sheet(self):
        # With the clock pinned, the batch prints what the L9 sheet prints.
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        with open(os.path.join(SOURCE, "examples/l9.txt")) as f:
            sheet = dialogue_test.run_at(MOMENT, f.read())[0]
        out, err, code = dialogue_test.run_at(
            MOMENT, "", 60, [BATCH, os.path.join(SOURCE, "examples/l9.csv"), "3"])
        assert_ran(self, code, err, second=PINNED_SECOND)
        performances = [line.rsplit(",", 1)[1]
                        for line in out.decode().splitlines()[1:]]
        self.assertEqual(performances, [y.decode() for y in
                                        dialogue_test.RESULT_LINE.findall(sheet)])

    def test_many_runs_are_the_runs_doe_sim_makes(self):
        # Sixty rows a thousand times each: more results than one block of
        # output holds. Every byte is what doe-sim's performances at the
        # same second make, row after row and replicate after replicate.
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        rng = random.Random(4)
        levels = [(20, 30, 40), (-10, -5, 0), (16, 37, 95), (0, -3, -7)]
        rows = [tuple(rng.choice(f) for f in levels) for _ in range(60)]
        replicates = 1000
        expected = doe_sim_performances(rows, replicates)
        for sep in [",", ";"]:
            design = "".join(sep.join(map(str, r)) + "\n" for r in rows)
            out, err, code = dialogue_test.run_at(
                MOMENT, design, 60, [BATCH, "-", str(replicates)])
            assert_ran(self, code, err, sep, PINNED_SECOND)
            lines = [sep.join(HEADER)]
            runs = iter(expected)
            for e, row in enumerate(rows, 1):
                for r in range(1, replicates + 1):
                    y = next(runs)
                    lines.append(sep.join([str(e), str(r), *map(str, row),
                                           y.replace(".", ",") if sep == ";"
                                           else y]))
            self.assertEqual(out.decode(), "\n".join(lines) + "\n", sep)

    def test_default_is_one_replicate(self):
        out, err, code = batch([os.path.join(SOURCE, "examples/l9.csv")])
        assert_ran(self, code, err)
        self.assertEqual([line.split(b",")[:2] for line in out.splitlines()[1:]],
                         [[str(i).encode(), b"1"] for i in range(1, 10)])

    def test_design_from_standard_input_or_a_pipe(self):
        with open(os.path.join(SOURCE, "tests/fixtures/excel-de.csv"), "rb") as f:
            out, err, code = batch(["-", "2"], stdin=f.read())
        assert_ran(self, code, err)
        _, table = read_comma_decimal(out.decode())
        self.assertEqual([row[:6] for row in table], expected_levels(L9, 2))
        out, err, code = batch(["--", "-"], stdin=b"A,B,C,D\n30,-5,37,-3\n")
        assert_ran(self, code, err)
        self.assertEqual(out.splitlines()[1].rsplit(b",", 1)[0], b"1,1,30,-5,37,-3")
        # bash's <(...) names a pipe, not a regular file.
        proc = subprocess.run(
            ["bash", "-c", 'exec "$0" <(printf "A;B;C;D\\n40;0;37;0\\n") 2',
             BATCH], capture_output=True, timeout=60)
        assert_ran(self, proc.returncode, proc.stderr)
        self.assertEqual([line.rsplit(b";", 1)[0] for line in proc.stdout.splitlines()[1:]],
                         [b"1;1;40;0;37;0", b"1;2;40;0;37;0"])

    def test_reader_that_stops_early(self):
        # head has all it wants: not a word from the batch beyond its
        # second, and it stops at once, even with the most replicates it
        # takes.
        design = os.path.join(SOURCE, "examples/l9.csv")
        for replicates in ["100000", "2147483647"]:
            proc = subprocess.run(
                ["sh", "-c", '"$0" "$1" "$2" | head -n 3', BATCH, design,
                 replicates], capture_output=True, timeout=60)
            assert_ran(self, proc.returncode, proc.stderr, replicates)
            lines = proc.stdout.splitlines()
            self.assertEqual(len(lines), 3, replicates)
            for r, line in enumerate(lines[1:], 1):
                prefix = b"1,%d,20,-10,16,0," % r
                self.assertTrue(line.startswith(prefix) and
                                dialogue_test.is_performance(line[len(prefix):]),
                                line)
        # Where the reader's end is a failed write rather than a signal,
        # the batch ends quietly as well, with status 2.
        for restore_signals, status in [(True, -signal.SIGPIPE), (False, 2)]:
            proc = subprocess.Popen([BATCH, design, "2147483647"],
                                    stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE,
                                    restore_signals=restore_signals)
            self.assertEqual(proc.stdout.readline(), b",".join(
                h.encode() for h in HEADER) + b"\n")
            proc.stdout.close()
            self.assertEqual(proc.wait(timeout=60), status)
            self.assertIsNotNone(seeded(proc.stderr.read()))
            proc.stderr.close()

    def test_output_that_cannot_be_written(self):
        with open("/dev/full", "wb") as full:
            proc = subprocess.run(
                [BATCH, os.path.join(SOURCE, "examples/l9.csv"), "3"],
                stdout=full, stderr=subprocess.PIPE, timeout=60)
        first, rest = proc.stderr.split(b"\n", 1)
        self.assertIsNotNone(seeded(first + b"\n"), proc.stderr)
        self.assertEqual((proc.returncode, rest), (
            2, b"doe-sim-batch: cannot write the results: "
            + os.strerror(errno.ENOSPC).encode() + b"\n"))

    def test_large_design(self):
        # Twenty thousand rows, far more than fit in an environment string.
        rng = random.Random(9)
        levels = [(20, 30, 40), (-10, -5, 0), (16, 37, 95), (0, -3, -7)]
        rows = [tuple(rng.choice(f) for f in levels) for _ in range(20000)]
        design = "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in rows)
        out, err, code = batch(["-"], stdin=design.encode())
        assert_ran(self, code, err)
        table = list(csv.reader(io.StringIO(out.decode())))[1:]
        self.assertEqual([[float(x) for x in row[:6]] for row in table],
                         expected_levels(rows, 1))



class RandomOrderTest(unittest.TestCase):

    def run_at(self, second, design, replicates, options=()):
        """The runs [(experiment, replicate, levels, performance)] doe-sim-batch
        makes of design (text) at second."""
        out, err, code = batch([*options, "--second=%d" % second, "-",
                                str(replicates)], design.encode())
        self.assertEqual((code, err), (0, b""))
        return [(int(r[0]), int(r[1]), tuple(r[2:6]), r[6])
                for r in list(csv.reader(io.StringIO(out.decode())))[1:]]

    def test_the_runs_in_an_order_drawn_from_the_second(self):
        design = "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in L9)
        in_order = self.run_at(1797327000, design, 3)
        shuffled = self.run_at(1797327000, design, 3, ["--random-order"])
        # Every row its replicates times, each run its own experiment in the
        # order made; not the design's order; the same again at the second.
        self.assertEqual(sorted(r[2] for r in shuffled), sorted(r[2] for r in in_order))
        self.assertEqual([r[:2] for r in shuffled], [(e, 1) for e in range(1, 28)])
        self.assertNotEqual([r[2] for r in shuffled], [r[2] for r in in_order])
        self.assertEqual(self.run_at(1797327000, design, 3, ["--random-order"]), shuffled)
        self.assertNotEqual([r[2] for r in self.run_at(1797327001, design, 3,
                                                       ["--random-order"])],
                            [r[2] for r in shuffled])
        # The order takes nothing of the noise: the runs are those of a
        # design of the rows in that order, at the same second.
        as_made = "A,B,C,D\n" + "".join(",".join(r[2]) + "\n" for r in shuffled)
        self.assertEqual([r[3] for r in self.run_at(1797327000, as_made, 1)],
                         [r[3] for r in shuffled])

    def test_every_row_keeps_its_replicates_at_every_size(self):
        # Designs of 1 to 40 rows and the full factorial's 81 (odd and even
        # counts, powers of two and their neighbours), each row a
        # configuration of its own: in random order, every row is run its
        # replicates' times, and nothing else.
        full = [(a, b, c, d) for a in (20, 30, 40) for b in (-10, -5, 0)
                for c in (16, 37, 95) for d in (-7, -3, 0)]
        for rows in list(range(1, 41)) + [81]:
            design = "A,B,C,D\n" + "".join(
                ",".join(map(str, r)) + "\n" for r in full[:rows])
            shuffled = self.run_at(1797327000 + rows, design, 2,
                                   ["--random-order"])
            made = sorted(tuple(map(int, r[2])) for r in shuffled)
            self.assertEqual(made, sorted(full[:rows] * 2), "%d rows" % rows)

    def test_every_order_is_as_likely(self):
        # Three rows once each at 1,200 seconds: each of the 6 orders within
        # 3.9 standard deviations (50) of its 200.
        design = "A,B,C,D\n20,-10,16,0\n30,-10,16,0\n40,-10,16,0\n"
        counts = {}
        for second in range(1200):
            order = tuple(r[2][0] for r in self.run_at(second, design, 1,
                                                       ["--random-order"]))
            counts[order] = counts.get(order, 0) + 1
        self.assertEqual(len(counts), 6, counts)
        for order, count in counts.items():
            self.assertLess(abs(count - 200), 50, (order, counts))


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    BATCH = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    dialogue_test.BINARY = BINARY
    unittest.main()
