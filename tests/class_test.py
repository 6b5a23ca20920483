#!/usr/bin/env python3
"""Runs doe-sim-class as an instructor does: assign on rosters in several
scripts and separators, again on its own output; grade on a class's files
as a course site hands them over, made by doe-sim-batch at the students'
seconds and by doe-sim itself under a pinned clock: a student's own data,
a classmate's copy, an edited run, a renamed file, a prefix of a session,
a missing student, files of nobody's; and on rosters and arguments it must
refuse. Every test compares standard output (read back with Python's csv
module), standard error and the exit status.

Usage: class_test.py DOE-SIM DOE-SIM-BATCH DOE-SIM-CHECK DOE-SIM-CLASS SOURCE-DIR
"""

import csv
import errno
import io
import os
import re
import resource
import signal
import subprocess
import sys
import time
import unittest

import scratch
import urllib.parse

import batch_test
import dialogue_test

BINARY = BATCH = CHECK = CLASS = SOURCE = None
L9 = batch_test.L9
MOMENT = batch_test.MOMENT
PINNED_SECOND = batch_test.PINNED_SECOND
YEAR = 365 * 24 * 60 * 60
GRADES_HEADER = ["name", "second", "file", "verdict", "runs", "complete"]
USAGE = ("usage: doe-sim-class assign [--page=URL] [-o FILE] ROSTER\n"
         "       doe-sim-class grade [--design=FILE [--replicates=N]] ROSTER "
         "FILE...\n")


def relative(page):
    """What assign says when the links it writes open page, relative."""
    return ("doe-sim-class: the links are relative (%s): they open only "
            "beside the page, not from a mail; give the page's address as the "
            "students will open it (--page=URL)\n" % page)


def run(args, stdin=b""):
    """Runs doe-sim-class on args; returns (stdout, stderr, exit status) as
    str, str, int."""
    proc = subprocess.run([CLASS, *args], input=stdin, capture_output=True,
                          timeout=120)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


def table(text, delimiter=","):
    """The rows of CSV text, as Python's csv module reads them."""
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))


def batch_at(second, rows=L9, replicates=3):
    """The results doe-sim-batch writes for rows at second (str)."""
    design = "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in rows)
    proc = subprocess.run([BATCH, "--second=%d" % second, "-",
                           str(replicates)], input=design.encode(),
                          capture_output=True, timeout=120)
    assert (proc.returncode, proc.stderr) == (0, b""), proc.stderr
    return proc.stdout.decode()


def performances(results):
    return [line.rsplit(",", 1)[1] for line in results.splitlines()[1:]]


def session_at_pinned_clock():
    """A doe-sim session under the pinned clock, made into the table the
    web page keeps (experiment counting the configurations entered,
    replicate the runs of each), and its number of runs."""
    experiments = [((30, -5, 37, -3), 3), ((20, 0, 95, -7), 1),
                   ((40, -10, 16, 0), 2)]
    replies = "30 -5 37 -3\n1\n1\n0\n1\n20 0 95 -7\n0\n1\n40 -10 16 0\n1\n0\n0\n"
    transcript, err, code = dialogue_test.run_at(MOMENT, replies)
    assert (err, code) == (b"", 0), (err, code)
    found = [y.decode() for y in dialogue_test.RESULT_LINE.findall(transcript)]
    assert len(found) == 6, transcript
    rows = [[e, r, *levels] for e, (levels, runs) in enumerate(experiments, 1)
            for r in range(1, runs + 1)]
    text = "experiment,replicate,A,B,C,D,performance\n" + "".join(
        ",".join(map(str, row)) + "," + y + "\n" for row, y in zip(rows, found))
    return text, len(found)


unittest.TestCase.maxDiff = None


class Folder(scratch.Folder):
    """A scratch folder for rosters and files handed in."""


class AssignTest(Folder):

    NAMES = ["Ann Lee", "Zoë Ünal-Šimek", "Αλέξης Παππάς", "Иван Петров",
             "王芳", "O'Neil, Pat", "Ana María & José"]

    def assign(self, args, stdin=b""):
        before = int(time.time())
        out, err, code = run(["assign", *args], stdin)
        after = int(time.time())
        # Said of links without a page's full address, as without --page.
        pages = re.findall(r'([^\s,;"]*)#second=', out)
        relative_pages = [p for p in pages if "://" not in p]
        said = relative(relative_pages[0]) if relative_pages else ""
        self.assertEqual((err, code), (said, 0))
        return out, before, after

    def test_each_student_a_second_of_their_own_and_a_link(self):
        roster = "name,email\n" + "".join(
            '"%s",s%d@example.org\n' % (name, i)
            for i, name in enumerate(self.NAMES))
        self.save("roster.csv", roster)
        out, before, after = self.assign(["roster.csv"])
        rows = table(out)
        self.assertEqual(rows[0], ["name", "email", "second", "link"])
        self.assertEqual([r[:2] for r in rows[1:]],
                         [[n, "s%d@example.org" % i]
                          for i, n in enumerate(self.NAMES)])
        seconds = [int(r[2]) for r in rows[1:]]
        for second in seconds:
            # A clock second of the year before.
            self.assertTrue(before - YEAR <= second < after, second)
        self.assertEqual(len({s % 2**32 for s in seconds}), len(self.NAMES))
        for name, second, link in [(r[0], int(r[2]), r[3]) for r in rows[1:]]:
            self.assertEqual(link, "doe-sim.html#second=%d&name=%s" % (
                second, urllib.parse.quote(name.encode(), safe="")))
            fragment = urllib.parse.parse_qs(urllib.parse.urlsplit(link).fragment)
            self.assertEqual(fragment, {"second": [str(second)], "name": [name]})

        # Again on its own output: nobody's second changes; a student added
        # without one gets a new one, a second someone had is kept.
        again, _, _ = self.assign(["--page=https://example.org/doe/doe-sim.html",
                                   "-"], out.encode())
        self.assertEqual([r[:3] for r in table(again)], [r[:3] for r in rows])
        self.assertEqual(table(again)[1][3], "https://example.org/doe/doe-sim.html"
                         "#second=%d&name=Ann%%20Lee" % seconds[0])
        # Without --page, each link keeps its page.
        self.save("again.csv", again)
        self.assertEqual(self.assign(["again.csv"])[0], again)
        grown = again + "New Student,new@example.org,,\nOld Hand,old@example.org,%d,\n" % (
            2**32 + 17)
        self.save("grown.csv", grown)
        more, _, _ = self.assign(["grown.csv"])
        more_rows = table(more)
        self.assertEqual([r[:3] for r in more_rows[:-2]], [r[:3] for r in rows])
        self.assertEqual(more_rows[-1][2], str(2**32 + 17))
        new = int(more_rows[-2][2])
        self.assertNotIn(new % 2**32, {s % 2**32 for s in seconds + [17]})
        # The students added, without a link, get the page by default.
        self.assertEqual([r[3].split("#")[0] for r in more_rows[1:]],
                         ["https://example.org/doe/doe-sim.html"] * len(self.NAMES)
                         + ["doe-sim.html"] * 2)

    def test_the_roster_written_to_a_file_whole_or_not_at_all(self):
        self.save("roster.csv", "name,group\nAnn Lee,A\nBo,B\n")
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(run(["assign", "-o", "class.csv", "roster.csv"]),
                         ("", relative("doe-sim.html"), 0))
        self.assertEqual(os.stat("class.csv").st_mode & 0o777, 0o666 & ~mask)
        with open("class.csv", encoding="utf-8") as f:
            written = f.read()
        self.assertEqual([r[:2] for r in table(written)],
                         [["name", "group"], ["Ann Lee", "A"], ["Bo", "B"]])
        self.assertEqual(run(["assign", "class.csv"]),
                         (written, relative("doe-sim.html"), 0))
        # Over the roster it reads, in place: run again, it is the same,
        # keeping the file's permissions, and leaving nothing beside it.
        os.chmod("class.csv", 0o640)
        for args in [["-o", "class.csv"], ["--output=class.csv"],
                     ["--output", "class.csv"]]:
            self.assertEqual(run(["assign", *args, "class.csv"]), ("", relative("doe-sim.html"), 0),
                             args)
            with open("class.csv", encoding="utf-8") as f:
                self.assertEqual(f.read(), written, args)
            self.assertEqual(os.stat("class.csv").st_mode & 0o777, 0o640, args)
            self.assertEqual(sorted(os.listdir()), ["class.csv", "roster.csv"],
                             args)
        # With a student added.
        self.save("class.csv", written + "Cy,C,,\n")
        self.assertEqual(run(["assign", "-o", "class.csv", "class.csv"]),
                         ("", relative("doe-sim.html"), 0))
        with open("class.csv", encoding="utf-8") as f:
            rows = table(f.read())
        self.assertEqual(rows[:3], table(written))
        self.assertEqual(rows[3][:2], ["Cy", "C"])
        self.assertRegex(rows[3][2], r"^\d+$")

    def test_a_roster_that_cannot_be_written_is_left_as_it_was(self):
        self.save("class.csv", "name,second,link\nAnn Lee,5,x.html\nBo,6,\n")
        os.mkdir("folder")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (32, 32))

        for target, error, limit in [
                ("none/class.csv", errno.ENOENT, None),
                ("folder", errno.EISDIR, None),
                ("class.csv", errno.EFBIG, small_files)]:
            proc = subprocess.run([CLASS, "assign", "-o", target, "class.csv"],
                                  capture_output=True, preexec_fn=limit,
                                  timeout=60)
            self.assertEqual(
                (proc.stdout, proc.stderr.decode(), proc.returncode),
                (b"", relative("x.html") +
                 "doe-sim-class: %s: cannot write it: %s\n" % (
                     target, os.strerror(error)), 2), target)
            self.assertEqual(sorted(os.listdir()), ["class.csv", "folder"],
                             target)
            self.assertEqual(os.listdir("folder"), [], target)
            with open("class.csv", encoding="utf-8") as f:
                self.assertEqual(f.read(), "name,second,link\nAnn Lee,5,x.html\n"
                                 "Bo,6,\n", target)

    def test_standard_output_that_is_the_roster_is_refused(self):
        roster = "name,second,link\nAnn Lee,5,x.html\nBo,6,\n"
        refused = ("doe-sim-class: standard output is the roster class.csv: "
                   "write it with -o class.csv\n")
        # As the shell opens it: > empties it before the program starts,
        # >> appends to it; and another file, which is written.
        for args, stdin, stdout, mode, err, left in [
                (["class.csv"], None, "class.csv", "wb", refused, ""),
                (["class.csv"], None, "class.csv", "ab", refused, roster),
                (["-"], "class.csv", "class.csv", "ab",
                 "doe-sim-class: standard output is the roster on standard "
                 "input: write it with -o FILE\n", roster),
                (["class.csv"], None, "out.csv", "wb", relative("x.html"),
                 roster)]:
            self.save("class.csv", roster)
            with open(stdout, mode) as out, open(stdin or os.devnull, "rb") as inp:
                proc = subprocess.run([CLASS, "assign", *args], stdin=inp,
                                      stdout=out, stderr=subprocess.PIPE,
                                      timeout=60)
            self.assertEqual((proc.stderr.decode(), proc.returncode),
                             (err, 2 if err != relative("x.html") else 0),
                             (args, stdout, mode))
            with open("class.csv", encoding="utf-8") as f:
                self.assertEqual(f.read(), left, (args, stdout, mode))
        with open("out.csv", encoding="utf-8") as f:
            self.assertEqual(f.read(), run(["assign", "class.csv"])[0])

    def test_two_hundred_students_draw_different_seconds_each_time(self):
        roster = "name\n" + "".join("Student %d\n" % i for i in range(200))
        self.save("roster.csv", roster)
        first = [int(r[1]) for r in table(self.assign(["roster.csv"])[0])[1:]]
        second = [int(r[1]) for r in table(self.assign(["roster.csv"])[0])[1:]]
        self.assertEqual(len({s % 2**32 for s in first}), 200)
        # Random, not a function of the roster: two draws of 200 from a
        # year of seconds share very few (expected 0.001).
        self.assertLess(len(set(first) & set(second)), 3)

    def test_the_rosters_separator_quotes_and_byte_order_mark_are_kept(self):
        # Tabs, as cells pasted from a spreadsheet.
        self.save("tabs.tsv", "Name\tGroup\nLee, Ann\tA 1\nBo\t\"B\t2\"\n")
        out, _, _ = self.assign(["tabs.tsv"])
        rows = table(out, "\t")
        self.assertEqual(rows[0], ["Name", "Group", "second", "link"])
        self.assertEqual([r[:2] for r in rows[1:]], [["Lee, Ann", "A 1"],
                                                     ["Bo", "B\t2"]])
        # Excel's "CSV UTF-8" in a comma-decimal language: a byte-order
        # mark, semicolons, CR LF.
        self.save("excel.csv", "\ufeffName;Group\r\n\"Lee; Ann\";A\r\n"
                  "Bo;\"B \"\"2\"\"\"\r\n")
        out, _, _ = self.assign(["excel.csv"])
        self.assertTrue(out.startswith("\ufeffName;Group;second;link\n"), out)
        rows = table(out[1:], ";")
        self.assertEqual([r[:2] for r in rows[1:]], [["Lee; Ann", "A"],
                                                     ["Bo", 'B "2"']])
        self.assertTrue(rows[1][3].endswith("&name=Lee%3B%20Ann"), rows[1])
        # Each reads back as it was written.
        for name in ["tabs.tsv", "excel.csv"]:
            out, _, _ = self.assign([name])
            self.save("again", out)
            self.assertEqual(self.assign(["again"])[0], out, name)

    def test_rosters_that_cannot_be_used(self):
        bad_second = ("the second \"{}\" is not a whole number from 0 to "
                      "9007199254740992 (2^53)")
        for name, roster, messages in [
                ("noname.csv", "email,group\na@x,A\n",
                 ["noname.csv, line 1: the header has no column of names: "
                  "name, student, full name, or first name and last name (its "
                  "columns: \"email\", \"group\")"]),
                ("duplicates.csv", "name,group\nAnn Lee,A\nBo,B\nlee ann,C\n"
                 "Bo,D\n",
                 ["duplicates.csv, line 4: the name \"lee ann\" is the same in "
                  "a path as the name \"Ann Lee\" on line 2: make the names "
                  "unique or give each student an id (a column id)",
                  "duplicates.csv, line 5: the name \"Bo\" is also on line 3: "
                  "make the names unique or give each student an id (a column "
                  "id)"]),
                ("empty.csv", "name,group\nAnn,A\n,B\n",
                 ["empty.csv, line 3: the name is empty"]),
                ("seconds.csv", "name,second\nAnn,12x\nBo,5\nCy,%d\n" % (2**32 + 5),
                 ["seconds.csv, line 2: " + bad_second.format("12x"),
                  "seconds.csv, line 4: the second 4294967301 draws the same "
                  "noise as 5 on line 3 (the same low 32 bits)"]),
                ("cp1252.csv", b"name\nGr\xf6\xdfe\n",
                 ["cp1252.csv, line 2: the name is not UTF-8 text (save the "
                  "roster as CSV UTF-8)"]),
                ("header.csv", "name\n",
                 ["header.csv: no students in the roster, only its header"])]:
            self.save(name, roster)
            self.assertEqual(
                run(["assign", name]),
                ("", "".join("doe-sim-class: " + m + "\n" for m in messages), 2),
                name)
        self.assertEqual(run(["assign", "missing.csv"]), (
            "", "doe-sim-class: missing.csv: cannot open it: No such file or "
            "directory\n", 2))
        many = "name\n" + "".join("-\n" for _ in range(12))
        out, err, code = run(["assign", "-"], many.encode())
        self.assertEqual((out, code), ("", 2))
        self.assertEqual(err.splitlines()[-1],
                         "doe-sim-class: standard input: 2 more problems not shown")
        self.assertEqual(len(err.splitlines()), 11)


class GradeTest(Folder):
    """A class of seven, with seconds past 2^32 and names in several
    scripts, and the files a course site hands over."""

    ANN, ZOE, ALEXIS, IVAN, WANG, MARTA, PABLO, KOFI, OLA, LENA = (
        "Ann Lee", "Zoë Ünal", "Αλέξης Παππάς", "Иван Петров", "王芳",
        "Marta Nowak", "Pablo Núñez", "Kofi Mensah", "Ola Berg",
        "Lena Fischer")

    def roster(self, names):
        seconds = {self.ANN: 2**32 + 1797300001, self.ZOE: 1797300002,
                   self.ALEXIS: 2**33 + 1797300003, self.IVAN: 1797300004,
                   self.WANG: 2**40 + 1797300005, self.MARTA: 1797300006,
                   self.PABLO: 1797300007, self.KOFI: 1797300008,
                   # The pinned clock's noise, 2^32 seconds on.
                   self.OLA: 2**32 + PINNED_SECOND, self.LENA: 1797300009}
        self.seconds = seconds
        text = "name,id,second,link\n" + "".join(
            "%s,%s,%d,doe-sim.html\n" % (n, "u%d" % i, seconds[n])
            for i, n in enumerate(names))
        return self.save("class.csv", text)

    def grade(self, args):
        out, err, code = run(["grade", *args])
        return table(out), err, code

    def test_a_class_graded(self):
        everyone = [self.ANN, self.ZOE, self.ALEXIS, self.IVAN, self.WANG,
                    self.MARTA, self.PABLO, self.KOFI, self.OLA, self.LENA]
        roster = self.roster(everyone)
        s = self.seconds
        design = os.path.join(SOURCE, "examples/l9.csv")
        ann = batch_at(s[self.ANN])
        files = []

        def hand_in(path, text):
            files.append(self.save(path, text))
            return path

        # Ann's own data, complete, in her folder as a course site names it;
        # and an earlier, partial file of hers.
        ann_path = hand_in("sub/Ann Lee_101_assignsubmission_file_/"
                           "doe-sim-%d.csv" % s[self.ANN], ann)
        ann_partial = hand_in("sub/Ann Lee_101_assignsubmission_file_/"
                              "doe-sim-%d (1).csv" % s[self.ANN],
                              "".join(ann.splitlines(keepends=True)[:10]))
        # Zoë hands in a copy of Ann's, named after Ann: her folder names
        # her first.
        zoe_path = hand_in("sub/Zoë Ünal_102_assignsubmission_file_/"
                           "Ann Lee_doe-sim-%d.csv" % s[self.ANN], ann)
        # Alexis edits a run (experiment 4, replicate 2, line 12).
        alexis = batch_at(s[self.ALEXIS]).splitlines(keepends=True)
        simulated = alexis[11].rsplit(",", 1)[1].strip()
        alexis[11] = alexis[11].rsplit(",", 1)[0] + ",1001.5\n"
        alexis_path = hand_in("sub/Αλέξης Παππάς_103/doe-sim-%d.csv"
                              % s[self.ALEXIS], "".join(alexis))
        # Ivan's file, renamed to Marta's second, in a folder of no name.
        ivan_path = hand_in("sub/misc/doe-sim-%d.csv" % s[self.MARTA],
                            batch_at(s[self.IVAN]))
        # Wang hands in the first 13 runs, by the id in the file's name.
        wang_path = hand_in("sub/u4_doe-sim-%d.csv" % s[self.WANG],
                            "".join(batch_at(s[self.WANG]).splitlines(
                                keepends=True)[:14]))
        # Pablo ran the page at the clock, not at his link.
        clock = 1797327007
        pablo_path = hand_in("sub/Pablo Núñez_106/doe-sim-%d.csv" % clock,
                             batch_at(clock))
        # Kofi's file edited, in a folder of no name: the second in its
        # name is his, but a name's second is no evidence of who handed it
        # in, and a file nobody is known to have handed in lowers nobody's
        # grade: a row of its own.
        kofi = batch_at(s[self.KOFI]).splitlines(keepends=True)
        kofi_simulated = kofi[1].rsplit(",", 1)[1].strip()
        kofi[1] = kofi[1].rsplit(",", 1)[0] + ",400\n"
        kofi_path = hand_in("sub/other/doe-sim-%d.csv" % s[self.KOFI],
                            "".join(kofi))
        # Lena ran the page at the clock too, and edited a run: her runs are
        # not genuine at the second in its name either.
        lena = batch_at(clock + 2).splitlines(keepends=True)
        lena[1] = lena[1].rsplit(",", 1)[0] + ",400\n"
        lena_path = hand_in("sub/Lena Fischer_108/doe-sim-%d.csv" % (clock + 2),
                            "".join(lena))
        # Nobody's: a file at another second, and one that is no results.
        stray_path = hand_in("sub/doe-sim-12345.csv", batch_at(12345))
        junk_path = hand_in("sub/notes.csv", "hello\n")
        # Ola's terminal session, at the pinned clock.
        pinned = dialogue_test.faketime_works()
        if pinned:
            session, session_runs = session_at_pinned_clock()
            ola_path = hand_in("sub/ola berg/session.csv", session)

        rows, err, code = self.grade(["--design=" + design, "--replicates=3",
                                      roster, *files])
        first_pablo_at_his = performances(batch_at(s[self.PABLO], L9[:1], 1))[0]
        expected = [
            GRADES_HEADER,
            [self.ANN, str(s[self.ANN]), ann_path, "genuine", "27", "yes"],
            # A copy is never complete for the one who handed it in.
            [self.ZOE, str(s[self.ZOE]), zoe_path,
             "another student's data: its path names Zoë Ünal; its runs are "
             "Ann Lee's (second %d)" % s[self.ANN], "27", ""],
            [self.ALEXIS, str(s[self.ALEXIS]), alexis_path,
             "not genuine: line 12 (experiment 4, replicate 2) has 1001.5 "
             "where the simulation at second %d gives %s; the 10 runs before "
             "it match" % (s[self.ALEXIS], simulated), "10", ""],
            [self.IVAN, str(s[self.IVAN]), ivan_path, "genuine", "27", "yes"],
            [self.WANG, str(s[self.WANG]), wang_path, "genuine", "13",
             "5 of the 9 configurations are short: 30, -5, 95, 0 has 1 of "
             "its 3 runs; 30, 0, 16, -3 has none of its 3 runs; 40, -10, 95, "
             "-3 has none of its 3 runs; and 2 more"],
            [self.MARTA, str(s[self.MARTA]), "", "no file", "", ""],
            [self.PABLO, str(s[self.PABLO]), pablo_path,
             "not genuine: line 2 (experiment 1, replicate 1) has %s where the "
             "simulation at second %d gives %s; it is the first run; its runs "
             "are genuine at second %d, the one in its name" % (
                 performances(batch_at(clock))[0], s[self.PABLO],
                 first_pablo_at_his, clock), "0", ""],
            [self.KOFI, str(s[self.KOFI]), "", "no file", "", ""],
            [self.OLA, str(s[self.OLA]), "", "no file", "", ""],
            [self.LENA, str(s[self.LENA]), lena_path,
             "not genuine: line 2 (experiment 1, replicate 1) has 400 where "
             "the simulation at second %d gives %s; it is the first run" % (
                 s[self.LENA],
                 performances(batch_at(s[self.LENA], L9[:1], 1))[0]), "0", ""],
            [self.ANN, str(s[self.ANN]), ann_partial, "genuine", "9",
             "6 of the 9 configurations are short: 30, -10, 37, -7 has none "
             "of its 3 runs; 30, -5, 95, 0 has none of its 3 runs; 30, 0, 16, "
             "-3 has none of its 3 runs; and 3 more"],
            ["", str(s[self.KOFI]), kofi_path,
             "not genuine: line 2 (experiment 1, replicate 1) has 400 where "
             "the simulation at second %d gives %s; it is the first run" % (
                 s[self.KOFI], kofi_simulated), "0", ""],
            ["", "12345", stray_path, "genuine", "27", "yes"],
            ["", "", junk_path, "cannot be checked: line 1: column 1 of the "
             "header is \"hello\", not experiment (expected experiment,"
             "replicate,A,B,C,D,performance)", "0", ""],
        ]
        if pinned:
            expected[9] = [self.OLA, str(s[self.OLA]), ola_path, "genuine",
                           str(session_runs),
                           "9 of the 9 configurations are short: 20, -10, "
                           "16, 0 has none of its 3 runs; 20, -5, 37, -3 has "
                           "none of its 3 runs; 20, 0, 95, -7 has 1 of its 3 "
                           "runs; and 6 more"]
        # Each student's id follows, as the roster has it.
        ids = {n: "u%d" % i for i, n in enumerate(everyone)}
        expected = [expected[0] + ["id"]] + [
            row + [ids[row[0]] if row[0] else ""] for row in expected[1:]]
        self.assertEqual((rows, err, code), (expected, "", 1))

        # A verdict of not genuine is doe-sim-check's at that second,
        # which the grade gives in its own column rather than say it was
        # given.
        for row in [rows[3], rows[7], rows[10], rows[12]]:
            proc = subprocess.run([CHECK, "--second=" + row[1], row[2]],
                                  capture_output=True, text=True, timeout=60)
            said = proc.stdout.replace(
                "second %s (given)" % row[1], "second " + row[1])
            self.assertEqual(said, row[2] + ": " + row[3].split(
                "; its runs are genuine at second")[0] + "\n")

        # Without a design: nothing said of completeness, and Ann's file
        # with more runs is the one.
        rows, err, code = self.grade([roster, *reversed(files)])
        self.assertEqual([r[5] for r in rows[1:]], [""] * (len(rows) - 1))
        self.assertEqual(([r[2:5] for r in rows if r[0] == self.ANN], code), (
            [[ann_path, "genuine", "27"], [ann_partial, "genuine", "9"]], 1))
        # After the students' rows, the students' other files, then the files
        # that are nobody's, each in the order given.
        self.assertEqual([r[:3] for r in rows[1 + len(everyone):]], [
            [self.ANN, str(s[self.ANN]), ann_partial], ["", "", junk_path],
            ["", "12345", stray_path], ["", str(s[self.KOFI]), kofi_path]])
        # A student's row is their best file; of equals, the first given.
        folder = "sub/Ann Lee_101_assignsubmission_file_/"
        ann_copy = self.save(folder + "doe-sim-%d (2).csv" % s[self.ANN], ann)
        ann_longer = self.save(folder + "doe-sim-%d (3).csv" % s[self.ANN],
                               batch_at(s[self.ANN], L9[:8], 4))
        edited = ann.splitlines(keepends=True)
        edited[11] = edited[11].rsplit(",", 1)[0] + ",1001.5\n"
        ann_edited = self.save(folder + "doe-sim-%d (4).csv" % s[self.ANN],
                               "".join(edited))
        ann_ivans = self.save(folder + "doe-sim-%d.csv" % s[self.IVAN],
                              batch_at(s[self.IVAN]))
        for case, handed, chosen in [
                ("of equals, the first given", [ann_partial, ann_copy, ann_path],
                 [[ann_copy, "genuine"], [ann_partial, "genuine"],
                  [ann_path, "genuine"]]),
                ("complete, above a longer file that is not",
                 [ann_longer, ann_path],
                 [[ann_path, "genuine"], [ann_longer, "genuine"]]),
                ("another student's data, above not genuine",
                 [ann_edited, ann_ivans],
                 [[ann_ivans, "another student's data"],
                  [ann_edited, "not genuine"]])]:
            rows, err, code = self.grade(["--design=" + design, "--replicates=3",
                                          roster, *handed])
            self.assertEqual([[r[2], r[3].split(":")[0]] for r in rows
                              if r[0] == self.ANN], chosen, case)
        # The passing students alone pass.
        roster = self.roster([self.ANN, self.IVAN, self.WANG])
        rows, err, code = self.grade([roster, ann_path, ivan_path, wang_path])
        self.assertEqual(([r[3] for r in rows[1:]], err, code),
                         (["genuine"] * 3, "", 0))
        # With the design, Wang's 13 runs are not enough.
        rows, err, code = self.grade(["--design", design, "--replicates", "3",
                                      roster, ann_path, ivan_path, wang_path])
        self.assertEqual(([r[5] for r in rows[1:]], err, code), (
            ["yes", "yes", "5 of the 9 configurations are short: 30, -5, 95, "
             "0 has 1 of its 3 runs; 30, 0, 16, -3 has none of its 3 runs; 40, "
             "-10, 95, -3 has none of its 3 runs; and 2 more"], "", 1))
        rows, err, code = self.grade(["--design=" + design, roster, ann_path,
                                      ivan_path, wang_path])
        self.assertEqual(([r[5] for r in rows[1:]], err, code), (
            ["yes", "yes", "4 of the 9 configurations are short: 30, 0, 16, "
             "-3 has none of its 1 run; 40, -10, 95, -3 has none of its 1 run; "
             "40, -5, 16, -7 has none of its 1 run; and 1 more"], "", 1))
        # A student who has not passed, before those who have: the class
        # has not passed either.
        for names, handed, first in [
                ([self.WANG, self.ANN, self.IVAN], [wang_path, ann_path, ivan_path],
                 ["genuine", "5 of the 9 configurations are short: 30, -5, "
                  "95, 0 has 1 of its 3 runs; 30, 0, 16, -3 has none of its 3 "
                  "runs; 40, -10, 95, -3 has none of its 3 runs; and 2 more"]),
                ([self.MARTA, self.ANN, self.IVAN], [ann_path, ivan_path],
                 ["no file", ""])]:
            roster = self.roster(names)
            rows, err, code = self.grade(["--design=" + design, "--replicates=3",
                                          roster, *handed])
            self.assertEqual(([r[3:6:2] for r in rows[1:]], err, code), (
                [first, ["genuine", "yes"], ["genuine", "yes"]], "", 1), names)

    def test_from_roster_to_grades(self):
        # As the README tells it: assign, students run their links (here
        # doe-sim-batch at their seconds), grade.
        self.save("roster.tsv", "name\tgroup\nAnn Lee\tA\nΑλέξης Παππάς\tB\n"
                  "王芳\tA\n")
        out, err, code = run(["assign", "roster.tsv"])
        self.assertEqual((err, code), (relative("doe-sim.html"), 0))
        self.save("class.tsv", out)
        files = []
        for name, _, second, _ in table(out, "\t")[1:]:
            files.append(self.save("sub/%s_1/doe-sim-%s.csv" % (name, second),
                                   batch_at(int(second), L9, 2)))
        design = os.path.join(SOURCE, "examples/l9-coded.csv")
        out, err, code = run(["grade", "--design=" + design, "--replicates=2",
                              "class.tsv", *files])
        rows = table(out, "\t")
        # The roster's other columns follow, for the gradebook.
        self.assertEqual((rows[0], err, code),
                         (GRADES_HEADER + ["group"], "", 0))
        self.assertEqual([r[3:6] for r in rows[1:]],
                         [["genuine", "18", "yes"]] * 3)

    def test_complete_whatever_the_order_of_the_runs(self):
        # Good practice: the L9 in a random order, or run in three passes,
        # holds the design as well as row by row does; a pass short does not.
        roster = self.roster([self.ANN, self.IVAN, self.WANG])
        s = self.seconds
        shuffled = [L9[i] for i in (4, 0, 8, 2, 6, 1, 7, 3, 5)]
        files = [self.save("Ann Lee.csv", batch_at(s[self.ANN], shuffled, 3)),
                 self.save("Ivan Petrov.csv", batch_at(s[self.IVAN], L9 * 3, 1)),
                 self.save("Wang Fang.csv",
                           batch_at(s[self.WANG], L9 * 2 + L9[:7], 1))]
        design = os.path.join(SOURCE, "examples/l9.csv")
        rows, err, code = self.grade(["--design=" + design, "--replicates=3",
                                      roster, *files])
        self.assertEqual(([r[3:6] for r in rows[1:]], err, code), (
            [["genuine", "27", "yes"], ["genuine", "27", "yes"],
             ["genuine", "25", "2 of the 9 configurations are short: 40, -5, "
              "16, -7 has 2 of its 3 runs; 40, 0, 37, 0 has 2 of its 3 runs"]],
            "", 1))

    def test_runs_genuine_at_two_seconds_go_by_the_name(self):
        # The L9's first row gives 403.757 at both seconds: a one-run file
        # is the student's whose second its name gives, then the first's.
        roster = self.save("two.csv", "name,second\nAnn,1797300321\n"
                           "Bo,1797300626\n")
        one_run = batch_at(1797300321, L9[:1], 1)
        self.assertEqual(batch_at(1797300626, L9[:1], 1), one_run)
        named = self.save("sub/doe-sim-1797300626.csv", one_run)
        plain = self.save("sub/results.csv", one_run)
        for path, owner in [(named, "Bo"), (plain, "Ann")]:
            rows, err, code = self.grade([roster, path])
            self.assertEqual(
                ([r[:4] for r in rows[1:] if r[2]], err),
                ([[owner, "1797300626" if owner == "Bo" else "1797300321",
                   path, "genuine"]], ""), path)

    def test_folders_of_hand_ins(self):
        # A folder is searched, at any depth, in the order of its paths;
        # files not named .csv, .tsv or .txt are counted, each with a row
        # that says what to do, and hidden ones (a Mac's .DS_Store and ._
        # forks) passed over.
        roster = self.roster([self.ANN, self.IVAN, self.WANG])
        s = self.seconds
        ann = self.save("export/Ann Lee_101_assignsubmission_file_/lab/"
                        "doe-sim-%d.csv" % s[self.ANN], batch_at(s[self.ANN]))
        ivan = self.save("export/Ivan Petrov.CSV", batch_at(s[self.IVAN]))
        self.save("export/Ivan Petrov_report.pdf", "%PDF-1.4\n")
        self.save("export/.DS_Store", "\0\0")
        self.save("export/__MACOSX/._Ivan Petrov.CSV", "\0\0")
        self.save("export/.hidden/Wang Fang.csv", batch_at(s[self.WANG]))
        wang = self.save("flat/Wang Fang.txt", batch_at(s[self.WANG]))
        rows, err, code = self.grade([roster, "export", "flat/"])
        self.assertEqual(([r[:4] for r in rows[1:]], err, code), (
            [[self.ANN, str(s[self.ANN]), ann, "genuine"],
             [self.IVAN, str(s[self.IVAN]), ivan, "genuine"],
             [self.WANG, str(s[self.WANG]), wang, "genuine"],
             ["", "", "export/Ivan Petrov_report.pdf", "cannot be checked: a "
              "document (.pdf), not results: hand in the results as CSV"]],
            "doe-sim-class: export: 1 file not named .csv, .tsv or .txt: see "
            "its row in the grades\n", 0))
        # An empty folder: nobody has a file.
        os.makedirs("empty")
        rows, err, code = self.grade([roster, "empty"])
        self.assertEqual(([r[3] for r in rows[1:]], err, code),
                         (["no file"] * 3, "", 1))

    def test_files_that_are_not_results_are_named_for_what_they_are(self):
        # As doe-sim-check names them: a design, the analysis's tables, a
        # transcript of the dialogue.
        roster = self.roster([self.ANN, self.MARTA, self.LENA])
        self.save("in/Ann Lee.csv", "A,B,C,D\n20,-10,16,0\n")
        self.save("in/Marta Nowak.csv", "factor,level,mean,sn\nA,20,400,30\n")
        transcript = subprocess.run([BINARY], input=b"20\n-10\n16\n0\n0\n0\n",
                                    capture_output=True, timeout=60).stdout
        self.save("in/Lena Fischer.txt", transcript)
        rows, _, _ = self.grade([roster, "in"])
        checked = []
        for path in ["in/Ann Lee.csv", "in/Marta Nowak.csv", "in/Lena Fischer.txt"]:
            out = subprocess.run([CHECK, "--second=1", path], capture_output=True,
                                 text=True, timeout=60).stdout
            checked.append("cannot be checked: " + out.split(": ", 1)[1].rstrip("\n"))
        self.assertEqual([r[3] for r in rows[1:]], checked)
        self.assertEqual([c.split(",")[0] for c in checked], [
            "cannot be checked: this is a design", "cannot be checked: this is a table of effects "
            "(doe-sim-analyze --csv=effects)", "cannot be checked: this is a transcript of doe-sim's "
            "dialogue"])

    def test_who_handed_a_file_in_as_course_sites_lay_files_out(self):
        # A gradebook's export, with its points row and ids, given seconds
        # by assign. "Ann" is one student, "Lee, Ann" another; two students
        # share the name Cy Ng.
        self.save("export.csv",
                  "Student,ID,SIS Login ID,Section,Lab 3\n"
                  "    Points Possible,,,,10\n"
                  "\"Lee, Ann\",1,alee,S1,\n"
                  "Ann,3,ann3,S1,\n"
                  "Bo Ma,2,bma,S2,\n"
                  "Cy Ng,4,cng,S2,\n"
                  "Cy Ng,5,cng2,S2,\n")
        out, err, code = run(["assign", "export.csv"])
        self.assertEqual((err, code), (relative("doe-sim.html"), 0))
        self.assertEqual(table(out)[1][:5],
                         ["Points Possible", "", "", "", "10"])
        roster = self.save("class.csv", out)
        seconds = {("%s (ID %s)" % (r[0], r[1]) if r[0] == "Cy Ng" else r[0]):
                   int(r[5]) for r in table(out)[2:]}
        lee, ann, bo = (batch_at(seconds[n]) for n in ["Lee, Ann", "Ann", "Bo Ma"])
        cy_5 = batch_at(seconds["Cy Ng (ID 5)"])
        edited = bo.splitlines(keepends=True)
        edited[6] = edited[6].rsplit(",", 1)[0] + ",999\n"

        def others(holder, by):
            return ("another student's data: its path names %s; its runs are "
                    "%s's (second %d)" % (by, holder, seconds[holder]))

        # Each file alone: its path, its runs, and each student's verdict
        # that has a file.
        for case, (path, text, verdicts) in enumerate([
                # A name or a number that is not a student's whole name is no
                # evidence: the data decides.
                ("lab 3 final.csv", lee, {"Lee, Ann": "genuine"}),
                ("Lee_Ann.csv", lee, {"Lee, Ann": "genuine"}),
                ("Ann_results.csv", bo, {"Bo Ma": "genuine"}),
                ("3/lab.csv", lee, {"Lee, Ann": "genuine"}),
                # An edited copy whose path names nobody is said of the
                # file alone, never of the student whose runs it holds.
                ("final.csv", "".join(edited),
                 {"": "not genuine: its path names nobody for certain; its "
                  "runs are Bo Ma's (second %d), 5 of them, then a changed "
                  "value on line 7" % seconds["Bo Ma"]}),
                # The whole name, or a course site's layout, names who
                # handed it in.
                ("ann lee/lab.csv", bo, {"Lee, Ann": others("Bo Ma", "Lee, Ann")}),
                ("Ann Lee_55_assignsubmission_file_/doe-sim.csv", bo,
                 {"Lee, Ann": others("Bo Ma", "Lee, Ann")}),
                ("mabo_2_9001_lab.csv", bo, {"Bo Ma": "genuine"}),
                ("leeann_1_9002_lab.csv", ann,
                 {"Lee, Ann": others("Ann", "Lee, Ann")}),
                ("Lab 3_ann3_attempt_2026-12-01-10-00-00_lab.csv", lee,
                 {"Ann": others("Lee, Ann", "Ann")}),
                ("12-34 - Bo Ma - Dec 1, 2026 1000 AM - x.csv", bo,
                 {"Bo Ma": "genuine"}),
                ("Bo Ma - lab 3.csv", bo, {"Bo Ma": "genuine"}),
                # Two of one name: the id tells them apart, or the data does.
                ("Cy Ng/lab.csv", cy_5, {"Cy Ng (ID 5)": "genuine"}),
                ("ngcy_4_9003_lab.csv", cy_5,
                 {"Cy Ng (ID 4)": others("Cy Ng (ID 5)", "Cy Ng (ID 4)")}),
        ]):
            file = self.save(os.path.join("case%d" % case, path), text)
            rows, err, code = self.grade([roster, file])
            labels = ["%s (ID %s)" % (r[0], r[6]) if r[0] == "Cy Ng" else r[0]
                      for r in rows[1:]]
            found = {label: r[3] for label, r in zip(labels, rows[1:]) if r[2]}
            self.assertEqual(set(found), set(verdicts), path)
            for name, verdict in verdicts.items():
                self.assertTrue(found[name].startswith(verdict),
                                (path, found[name]))
                self.assertEqual(err, "", path)

        # Only the folder named, and what is in it, may name a student: not
        # the instructor's folders above it, here one named as Ann is.
        self.save("Ann/subs/Bo Ma/lab.csv", lee)
        for folder in ["Ann/subs", os.path.abspath("Ann/subs") + "/"]:
            rows, err, code = self.grade([roster, folder])
            self.assertEqual([(r[0], r[3]) for r in rows[1:] if r[2]],
                             [("Bo Ma", others("Lee, Ann", "Bo Ma"))], folder)
        file = os.path.abspath("Ann/subs/Bo Ma/lab.csv")
        rows, err, code = self.grade([roster, file])
        self.assertEqual([(r[0], r[3]) for r in rows[1:] if r[2]],
                         [("Bo Ma", others("Lee, Ann", "Bo Ma"))])

    def test_rounded_by_a_spreadsheet(self):
        # Re-saved as shown, two decimals, under a name that names nobody:
        # found by its runs, genuine and said to be rounded.
        roster = self.roster([self.ANN, self.IVAN])
        s = self.seconds
        lines = batch_at(s[self.IVAN]).splitlines(keepends=True)
        rounded = [lines[0]] + ["%s,%.2f\n" % (l.rsplit(",", 1)[0],
                                               float(l.rsplit(",", 1)[1]))
                                for l in lines[1:]]
        kept = self.save("sub/lab 3 final.csv", "".join(rounded))
        rows, err, code = self.grade(["--design=" + os.path.join(
            SOURCE, "examples/l9.csv"), "--replicates=3", roster, kept])
        self.assertEqual(([r[:6] for r in rows[1:]], err), (
            [[self.ANN, str(s[self.ANN]), "", "no file", "", ""],
             [self.IVAN, str(s[self.IVAN]), kept,
              "genuine (rounded to 2 decimals)", "27", "yes"]], ""))

    def test_rosters_designs_and_arguments_refused(self):
        self.save("good.csv", "name,second\nAnn,5\n")
        self.save("results.csv", batch_at(5, L9[:1], 1))
        self.save("nosecond.csv", "name\nAnn\n")
        self.save("empty-second.csv", "name,second\nAnn,5\nBo,\n")
        self.save("bad.csv", "A,B,C,D\n25,-10,16,0\n")
        # The grades with the roster's separator and byte-order mark.
        self.save("excel.csv", "\ufeffname;second\r\nAnn;5\r\n")
        for roster, grades in [
                ("good.csv", "name,second,file,verdict,runs,complete\n"
                 "Ann,5,results.csv,genuine,1,\n"),
                ("excel.csv", "\ufeffname;second;file;verdict;runs;complete\n"
                 "Ann;5;results.csv;genuine;1;\n")]:
            self.assertEqual(run(["grade", roster, "results.csv"]),
                             (grades, "", 0), roster)
        for args, message in [
                ([], "no command given: assign or grade"),
                (["mark", "good.csv"], "unknown command 'mark': assign or grade"),
                (["grade"], "no roster given"),
                (["grade", "good.csv"], "no results file given"),
                (["assign", "good.csv", "x.csv"],
                 "too many arguments: assign takes one roster"),
                (["assign", "--design=x.csv", "good.csv"],
                 "--design is an option of grade, not assign"),
                (["grade", "--page=x.html", "good.csv", "results.csv"],
                 "--page is an option of assign, not grade"),
                (["grade", "-o", "grades.csv", "good.csv", "results.csv"],
                 "-o is an option of assign, not grade"),
                (["assign", "good.csv", "-o"],
                 "-o needs the file to write the roster to"),
                (["assign", "--output=", "good.csv"],
                 "-o needs the file to write the roster to"),
                (["assign", "--page=x.html#second=5", "good.csv"],
                 "--page must be the page's address, without a #, not "
                 "'x.html#second=5'"),
                (["grade", "--replicates=3", "good.csv", "results.csv"],
                 "--replicates needs --design"),
                (["grade", "--design=bad.csv", "--replicates=0", "good.csv",
                  "results.csv"],
                 "--replicates must be a whole number from 1 to 2147483647, "
                 "not '0'"),
                (["grade", "--seconds=5", "good.csv", "results.csv"],
                 "unknown option '--seconds=5'")]:
            self.assertEqual(run(args), ("", "doe-sim-class: " + message +
                                         "\n" + USAGE, 2), args)
        for args, messages in [
                (["nosecond.csv"], ["nosecond.csv, line 1: the header has no "
                                    "column second: grade the roster "
                                    "doe-sim-class assign wrote"]),
                (["empty-second.csv"], ["empty-second.csv, line 3: no second "
                                        "for \"Bo\" (doe-sim-class assign "
                                        "gives one)"]),
                (["--design=bad.csv", "good.csv"],
                 ["bad.csv, line 2: \"25\" is not a level of factor A (20, 30, "
                  "40)"]),
                (["--design=none.csv", "good.csv"],
                 ["none.csv: cannot open it: No such file or directory"])]:
            self.assertEqual(
                run(["grade", *args, "results.csv"]),
                ("", "".join("doe-sim-class: " + m + "\n" for m in messages), 2),
                args)

    def test_help(self):
        for args in [["--help"], ["grade", "-h"]]:
            out, err, code = run(args)
            self.assertEqual((err, code), ("", 0), args)
            self.assertTrue(out.startswith(USAGE), out)
            for part in ["--page=URL", "--design=FILE", "--replicates=N",
                         "Exit status:", "\n  0  ", "\n  1  ", "\n  2  "]:
                self.assertIn(part, out, args)
            # The columns as grade writes its header.
            self.save("class.csv", "name,second\nAnn,5\n")
            self.save("results.csv", batch_at(5, L9[:1], 1))
            grades, _, _ = run(["grade", "class.csv", "results.csv"])
            self.assertIn("no student's): " + grades.splitlines()[0] + ". The\n", out, args)

    def test_grades_that_cannot_be_written(self):
        self.save("good.csv", "name,second\nAnn,5\n")
        self.save("results.csv", batch_at(5, L9[:1], 1))
        for args, what in [(["assign", "--page=https://example.org/doe-sim.html",
                             "good.csv"], "roster"),
                           (["grade", "good.csv", "results.csv"], "grades")]:
            with open("/dev/full", "wb") as full:
                proc = subprocess.run([CLASS, *args], stdout=full,
                                      stderr=subprocess.PIPE, timeout=60)
            self.assertEqual((proc.returncode, proc.stderr.decode()), (
                2, "doe-sim-class: cannot write the %s: %s\n" % (
                    what, os.strerror(28))))


def hand_in_cases():
    """The table of hand-in situations, tests/hand_in_cases.json."""
    import json
    with open(os.path.join(SOURCE, "tests", "hand_in_cases.json"),
              encoding="utf-8") as f:
        return json.load(f)


def hand_in_file(spec, seconds):
    """The bytes of a hand-in as the table gives it (see its about)."""
    if isinstance(spec, str):
        return spec.encode()
    lines = batch_at(seconds[spec["at"]],
                     L9[:spec.get("rows", len(L9))]).splitlines()
    if "round" in spec:
        lines[1:] = ["%s,%.*f" % (line.rsplit(",", 1)[0], spec["round"],
                                  float(line.rsplit(",", 1)[1]))
                     for line in lines[1:]]
    if "edit" in spec:
        line, value = spec["edit"]
        lines[line - 1] = lines[line - 1].rsplit(",", 1)[0] + "," + value
    if "header" in spec:
        lines[0] = spec["header"]
    return ("\n".join(lines) + "\n").encode()


def hand_in_text(text, seconds):
    """text with the table's {key} seconds and {y:key:line} performances."""
    import re

    def performance(match):
        lines = batch_at(seconds[match.group(1)]).splitlines()
        return lines[int(match.group(2)) - 1].rsplit(",", 1)[1]

    text = re.sub(r"\{y:(\w+):(\d+)\}", performance, text)
    return re.sub(r"\{(\w+)\}", lambda m: str(seconds[m.group(1)]), text)


def hand_in_zip(case, files):
    """The zip of a case's files (name: bytes), as the table gives it."""
    import zipfile
    buffer = io.BytesIO()
    damaged = case.get("damage", [None])[0]
    methods = case.get("methods", {})
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name, data, zipfile.ZIP_STORED if name == damaged
                       else methods.get(name, zipfile.ZIP_DEFLATED))
    data = buffer.getvalue()
    if case.get("cp437"):
        # Written under names of ASCII of the same lengths, then given
        # theirs: zipfile marks every other name UTF-8.
        buffer = io.BytesIO()
        stored = {}
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            for number, (name, text) in enumerate(files.items()):
                raw = name.encode("cp437")
                placeholder = ("~%d~" % number).ljust(len(raw), "~")
                stored[placeholder.encode()] = raw
                z.writestr(placeholder, text)
        data = buffer.getvalue()
        for placeholder, raw in stored.items():
            data = data.replace(placeholder, raw)
    if damaged is not None:
        line = files[damaged].split(b"\n")[case["damage"][1] - 1]
        changed = line[:-1] + str((int(line[-1:]) + 1) % 10).encode()
        at = data.index(line)
        data = data[:at] + changed + data[at + len(line):]
    return data


class HandInCasesTest(Folder):
    """Each hand-in situation of the table gets the grades it must: the
    files as a folder, and as the zip the course site gives."""

    def test_each_situation_gets_its_verdicts(self):
        table_ = hand_in_cases()
        seconds = table_["seconds"]
        for number, case in enumerate(table_["cases"]):
            with self.subTest(case["name"]):
                folder = "case%d" % number
                roster = hand_in_text(case["roster"], seconds).encode(
                    "utf-16" if case.get("utf16") else "utf-8")
                files = {name: hand_in_file(spec, seconds)
                         for name, spec in case["files"].items()}
                self.save(os.path.join(folder, "roster.csv"), roster)
                self.save(os.path.join(folder, "zipped", "roster.csv"), roster)
                self.save(os.path.join(folder, "zipped", "hand-ins.zip"),
                          hand_in_zip(case, files))
                if not case.get("zip"):
                    for name, data in files.items():
                        self.save(os.path.join(folder, "hand-ins.zip", name), data)
                args = ["grade", "roster.csv", "hand-ins.zip"]
                if case.get("design"):
                    args[1:1] = ["--design=" + os.path.join(SOURCE, "examples/l9.csv"),
                                 "--replicates=3"]
                graded = []
                for where in [[], ["zipped"]][:1 if case.get("folder") else 2]:
                    if where == [] and case.get("zip"):
                        continue
                    proc = subprocess.run([CLASS, *args],
                                          cwd=os.path.join(folder, *where),
                                          capture_output=True, timeout=120)
                    if b"without zip support" in proc.stderr:
                        continue
                    graded.append(proc)
                self.assertTrue(graded)
                expected = [[hand_in_text(cell, seconds) for cell in row]
                            for row in case["grades"]]
                for row in expected:
                    row[2] = "hand-ins.zip/" + row[2] if row[2] else ""
                for proc in graded:
                    rows = table(proc.stdout.decode())
                    if expected:
                        self.assertEqual(rows[0][:6], GRADES_HEADER)
                    self.assertEqual([r[:6] for r in rows[1:]], expected)
                    self.assertEqual(proc.stderr.decode(),
                                     hand_in_text(case.get("said", ""), seconds))
                    self.assertEqual(proc.returncode, case.get("status", 1))
                    self.assertEqual(proc.stdout, graded[0].stdout)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    BATCH = os.path.abspath(sys.argv.pop(1))
    CHECK = os.path.abspath(sys.argv.pop(1))
    CLASS = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    dialogue_test.BINARY = BINARY
    batch_test.BATCH = BATCH
    unittest.main()
