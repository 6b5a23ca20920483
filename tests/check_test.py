#!/usr/bin/env python3
"""Runs doe-sim-check as an instructor does: on results written by
doe-sim-batch at given seconds and under a pinned clock, and by doe-sim
itself in a session at a pinned clock; on those results edited; on files
it cannot check; with its arguments. Every test compares all of standard
output, standard error and the exit status.

Usage: check_test.py PATH-TO-DOE-SIM PATH-TO-DOE-SIM-BATCH PATH-TO-DOE-SIM-CHECK
                     PATH-TO-DOE-SIM-ANALYZE SOURCE-DIR
"""

import os
import re
import decimal
import subprocess
import sys
import tempfile
import unittest

import batch_test
import dialogue_test
import scratch

BINARY = BATCH = CHECK = ANALYZE = SOURCE = None
MOMENT = batch_test.MOMENT
PINNED_SECOND = batch_test.PINNED_SECOND
L9 = batch_test.L9
HEADER = "experiment,replicate,A,B,C,D,performance"
L9_TEXT = "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in L9)


def check(args, stdin=b""):
    """Runs doe-sim-check on args; returns (stdout, stderr, exit status) as
    str, str, int."""
    proc = subprocess.run([CHECK, *args], input=stdin, capture_output=True,
                          timeout=120)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


def batch_at(second, rows, replicates=1, options=()):
    """The results doe-sim-batch writes for rows at second (str)."""
    design = "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in rows)
    proc = subprocess.run([BATCH, *options, "--second=%d" % second, "-",
                           str(replicates)], input=design.encode(),
                          capture_output=True, timeout=120)
    assert (proc.returncode, proc.stderr) == (0, b""), proc.stderr
    return proc.stdout.decode()


def performances(results):
    """The last column of each run, as written."""
    return [line.rsplit(",", 1)[1] for line in results.splitlines()[1:]]


def at(second, given):
    """The second as a verdict gives it, given or from the file's name."""
    return f"{second} ({'given' if given else 'from its name'})"


def genuine(name, runs, second, given=False):
    return (f"{name}: genuine: {runs} runs, all as simulated at second "
            f"{at(second, given)}\n")


def differs(name, line, experiment, replicate, found, simulated, matched,
            second, given=False):
    before = f"the {matched} runs before it match"
    if matched == 1:
        before = "the 1 run before it matches"
    if matched == 0:
        before = "it is the first run"
    return (f"{name}: not genuine: line {line} (experiment {experiment}, "
            f"replicate {replicate}) has {found} where the simulation at "
            f"second {at(second, given)} gives {simulated}; {before}\n")


class Folder(scratch.Folder):
    """A scratch folder for results files."""


class GenuineTest(Folder):

    def test_batch_results_at_three_seconds_in_every_separator(self):
        # A folder of submissions in one call, each second from its name.
        names = []
        for second in [0, 1797327000, 2**32 + 1234567]:
            for sep in [",", ";", "tab"]:
                results = batch_at(second, L9, 3, ["--sep=" + sep])
                tag = {",": "comma", ";": "semicolon", "tab": "tab"}[sep]
                names.append(self.save(f"{tag}_doe-sim-{second} (1).csv",
                                       results))
        self.assertEqual(
            check(sorted(names)),
            ("".join(genuine(n, 27, n.split("doe-sim-")[1].split(" ")[0])
                     for n in sorted(names)), "", 0))
        # Given, the second is the one for every file, whatever the names.
        out, err, code = check(["--second=1797327000", *sorted(names)])
        self.assertEqual((err, code), ("", 1))
        for name, line in zip(sorted(names), out.splitlines()):
            self.assertTrue(line.startswith(name + ": "), line)
            self.assertEqual("second 1797327000" in line, True, line)
            self.assertEqual(": genuine: " in line, "-1797327000 " in name, line)

    def test_results_in_a_random_order(self):
        results = batch_at(1797327000, L9, 3, ["--random-order"])
        self.save("random_doe-sim-1797327000.csv", results)
        self.assertEqual(check(["random_doe-sim-1797327000.csv"]),
                         (genuine("random_doe-sim-1797327000.csv", 27, 1797327000), "", 0))

    def test_the_second_the_batch_says_is_the_one_it_used(self):
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        out, err, code = dialogue_test.run_at(
            MOMENT, "", 60, [BATCH, os.path.join(SOURCE, "examples/l9.csv"), "3"])
        second = batch_test.seeded(err)
        self.assertEqual((code, second), (0, PINNED_SECOND), err)
        self.save("results.csv", out)
        self.assertEqual(check(["--second=%d" % second, "results.csv"]),
                         (genuine("results.csv", 27, second, True), "", 0))
        first = performances(out.decode())[0]
        other = performances(batch_at(second + 1, L9, 3))[0]
        self.assertEqual(
            check(["--second=%d" % (second + 1), "results.csv"]),
            (differs("results.csv", 2, 1, 1, first, other, 0, second + 1, True),
             "", 1))

    def test_a_session_of_doe_sim_at_a_pinned_clock(self):
        # The transcript of doe-sim itself, made into the table the page
        # keeps: experiment counts the configurations entered, replicate
        # the runs of each. A refused level is asked again; the third
        # experiment repeats the second's configuration.
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        experiments = [((30, -5, 37, -3), 3), ((20, 0, 95, -7), 1),
                       ((40, -10, 16, 0), 2), ((40, -10, 16, 0), 4)]
        replies = "30 -5 37 -3\n1\n1\n0\n1\n20 0 35 95 -7\n0\n1\n" \
                  "40 -10 16 0\n1\n0\n1\n40 -10 16 0\n1\n1\n1\n0\n0\n"
        transcript, err, code = dialogue_test.run_at(MOMENT, replies)
        self.assertEqual((err, code), (b"", 0))
        self.assertIn(b"not valid for factor C", transcript)
        found = [y.decode() for y in
                 dialogue_test.RESULT_LINE.findall(transcript)]
        self.assertEqual(len(found), 10)
        rows = []
        for e, (levels, runs) in enumerate(experiments, 1):
            for r in range(1, runs + 1):
                rows.append([e, r, *levels])
        for sep, point in [(",", "."), (";", ","), ("\t", ".")]:
            table = sep.join(HEADER.split(",")) + "\n" + "".join(
                sep.join(map(str, row)) + sep + y.replace(".", point) + "\n"
                for row, y in zip(rows, found))
            name = self.save(f"doe-sim-{PINNED_SECOND}.csv", table)
            self.assertEqual(check([name]),
                             (genuine(name, 10, PINNED_SECOND), "", 0), sep)

    def test_doe_sim_at_a_second_with_bit_31_set(self):
        # doe-sim's own performances at 2038-01-19 03:14:08 UTC, second
        # 2^31, checked against the second named and given.
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        second = 2**31
        rows = L9[:3]
        found = batch_test.doe_sim_performances(rows, 2, "2038-01-19 03:14:08")
        runs = [(e, r, row) for e, row in enumerate(rows, 1) for r in (1, 2)]
        table = HEADER + "\n" + "".join(
            f"{e},{r},{','.join(map(str, row))},{y}\n"
            for (e, r, row), y in zip(runs, found))
        name = self.save(f"doe-sim-{second}.csv", table)
        for args in [[name], ["--second=%d" % second, name]]:
            self.assertEqual(check(args), (genuine(name, 6, second,
                                                   len(args) == 2), "", 0),
                             args)


class RoundedTest(Folder):
    """Results saved by a spreadsheet as it shows them, rounded to fewer
    decimals than doe-sim prints, a half either way: genuine, and said to
    be rounded; a cell beyond its own rounding is not."""

    SECOND = 1797327000

    def rounded(self, decimals, rounding, separator=","):
        """The L9 three times at SECOND, each performance rounded from its
        printed text by Python's decimal module; and the rows as written."""
        results = batch_at(self.SECOND, L9, 3)
        lines = []
        for line in results.splitlines()[1:]:
            head, y = line.rsplit(",", 1)
            places = decimal.Decimal(1).scaleb(-decimals[len(lines) % len(decimals)])
            text = str(decimal.Decimal(y).quantize(places, rounding=rounding))
            if separator == ";":
                head, text = head.replace(",", ";"), text.replace(".", ",")
            lines.append(f"{head}{separator}{text}\n")
        header = results.splitlines()[0].replace(",", separator)
        return header + "\n", lines

    def test_rounded_as_shown(self):
        up, even = decimal.ROUND_HALF_UP, decimal.ROUND_HALF_EVEN
        for decimals, rounding, separator, said in [
                ([2], up, ",", "rounded to 2 decimals"),
                ([1], even, ",", "rounded to 1 decimal"),
                ([2], even, ";", "rounded to 2 decimals"),
                ([2, 1, 3], up, ",", "rounded to 1 decimal"),
                # A column too narrow for decimals: whole numbers.
                ([0], up, ",", "rounded to 0 decimals"),
                ([0], even, ";", "rounded to 0 decimals"),
                ([3], up, ",", None)]:
            header, lines = self.rounded(decimals, rounding, separator)
            name = self.save(f"r{decimals}{separator}_doe-sim-{self.SECOND}.csv",
                             header + "".join(lines))
            verdict = genuine(name, 27, self.SECOND)
            if said:
                verdict = verdict.replace(": genuine:", f": genuine ({said}):")
            self.assertEqual(check([name]), (verdict, "", 0), name)

    def test_beyond_its_own_rounding(self):
        header, lines = self.rounded([2], decimal.ROUND_HALF_UP)
        y = performances(batch_at(self.SECOND, L9, 3))
        for case, line, cell in [
                ("a digit changed", 13, lambda t: t[:-1] + str((int(t[-1]) + 1) % 10)),
                ("no decimals", 8, lambda t: str(round(float(t)))),
                ("a decimal more than doe-sim prints", 5, lambda t: t + "01")]:
            edited = list(lines)
            head, text = edited[line - 2].rstrip("\n").rsplit(",", 1)
            found = cell(y[line - 2] if case.startswith("a decimal") else text)
            edited[line - 2] = f"{head},{found}\n"
            name = self.save(f"{case}_doe-sim-{self.SECOND}.csv",
                             header + "".join(edited))
            experiment, replicate = (line - 2) // 3 + 1, (line - 2) % 3 + 1
            self.assertEqual(check([name]), (differs(
                name, line, experiment, replicate, found, y[line - 2],
                line - 2, self.SECOND), "", 1), case)

    def test_whole_numbers_that_differ(self):
        # Every performance a whole number: one that is not the simulated
        # one rounded cannot tell an edit from the rounding, and is no
        # verdict of not genuine. A performance with decimals after it
        # shows the column was not rounded: the first whole number that
        # is no printed run is where the runs differ.
        header, lines = self.rounded([0], decimal.ROUND_HALF_UP)
        y = performances(batch_at(self.SECOND, L9, 3))
        for case, line, cells, expected in [
                ("changed by 3", 8, {8: lambda t: str(int(t) + 3)},
                 lambda name, found: (
                     f"{name}, line 8: cannot be checked: its performances are "
                     f"whole numbers, as a narrow spreadsheet column rounds "
                     f"them, and {found} is not {y[6]} rounded: save the results "
                     f"with their decimals and check them again\n", "", 2)),
                ("decimals after them", 5, {20: lambda t: y[18]},
                 lambda name, found: (differs(
                     name, 2, 1, 1, lines[0].rsplit(",", 1)[1].strip(), y[0], 0,
                     self.SECOND), "", 1)),
                ("a changed one, then decimals", 8,
                 {8: lambda t: str(int(t) + 3), 20: lambda t: y[18]},
                 lambda name, found: (differs(
                     name, 2, 1, 1, lines[0].rsplit(",", 1)[1].strip(), y[0], 0,
                     self.SECOND), "", 1))]:
            edited = list(lines)
            found = None
            for at, cell in cells.items():
                head, text = edited[at - 2].rstrip("\n").rsplit(",", 1)
                edited[at - 2] = f"{head},{cell(text)}\n"
                found = found or cell(text)
            name = self.save(f"{case}_doe-sim-{self.SECOND}.csv",
                             header + "".join(edited))
            self.assertEqual(check([name]), expected(name, found), case)


class NotGenuineTest(Folder):
    """Results edited after the run: the first run that differs, with the
    file's performance and the one doe-sim-batch gives there."""

    SECOND = 1797327000

    def lines(self):
        return batch_at(self.SECOND, L9).splitlines(keepends=True)

    def test_edited_removed_added_and_swapped_runs(self):
        y = performances(batch_at(self.SECOND, L9))
        config = [",".join(map(str, r)) for r in L9]
        extra = (30, -5, 37, -3)
        cases = []

        # The sixth run's performance edited, as a spreadsheet keeps it.
        lines = self.lines()
        lines[6] = f"6,1,{config[5]},1001.5\n"
        cases.append(("edited", lines, differs(
            "edited_doe-sim-%d.csv" % self.SECOND, 7, 6, 1, "1001.5", y[5], 5,
            self.SECOND), 1))

        # The fourth experiment taken away and the rest renumbered: the
        # fifth configuration, run fourth, gives another performance.
        lines = self.lines()
        del lines[4]
        for i in range(4, len(lines)):
            lines[i] = f"{i},1," + lines[i].split(",", 2)[2]
        fourth = performances(batch_at(self.SECOND, L9[:3] + L9[4:5]))[3]
        cases.append(("removed", lines, differs(
            "removed_doe-sim-%d.csv" % self.SECOND, 5, 4, 1, y[4], fourth, 3,
            self.SECOND), 1))

        # A run added after the fourth experiment, the rest renumbered.
        lines = self.lines()
        lines.insert(5, "5,1,30,-5,37,-3,912.25\n")
        for i in range(6, len(lines)):
            lines[i] = f"{i},1," + lines[i].split(",", 2)[2]
        fifth = performances(batch_at(self.SECOND, L9[:4] + [extra]))[4]
        cases.append(("added", lines, differs(
            "added_doe-sim-%d.csv" % self.SECOND, 6, 5, 1, "912.25", fifth, 4,
            self.SECOND), 1))

        # A run added at the end: the runs before it are all genuine.
        lines = self.lines() + ["10,1,30,-5,37,-3,912.5\n"]
        tenth = performances(batch_at(self.SECOND, L9 + [extra]))[9]
        cases.append(("appended", lines, differs(
            "appended_doe-sim-%d.csv" % self.SECOND, 11, 10, 1, "912.5",
            tenth, 9, self.SECOND), 1))

        # The performances of the third and fourth runs swapped.
        lines = self.lines()
        lines[3], lines[4] = (lines[3].rsplit(",", 1)[0] + "," + y[3] + "\n",
                              lines[4].rsplit(",", 1)[0] + "," + y[2] + "\n")
        cases.append(("swapped", lines, differs(
            "swapped_doe-sim-%d.csv" % self.SECOND, 4, 3, 1, y[3], y[2], 2,
            self.SECOND), 1))

        # The third and fourth rows swapped whole: out of run order.
        lines = self.lines()
        lines[3], lines[4] = lines[4], lines[3]
        cases.append(("reordered", lines,
                      f"reordered_doe-sim-{self.SECOND}.csv, line 4: cannot be "
                      "checked: expected experiment 2, replicate 2, or experiment 3, "
                      "replicate 1 (the runs in "
                      "the order they were made), found experiment 4, "
                      "replicate 1\n", 2))

        names = []
        for tag, lines, expected, _ in cases:
            names.append(self.save(f"{tag}_doe-sim-{self.SECOND}.csv",
                                   "".join(lines)))
            self.assertEqual(check([names[-1]])[0], expected, tag)
        # One call: every file, each with its line; the highest status.
        self.assertEqual(check(names), ("".join(c[2] for c in cases), "", 2))
        self.assertEqual(check(names[:-1]),
                         ("".join(c[2] for c in cases[:-1]), "", 1))
        # The highest status whatever file comes last.
        good = self.save(f"genuine_doe-sim-{self.SECOND}.csv",
                         batch_at(self.SECOND, L9))
        verdicts = {name: c[2] for name, c in zip(names, cases)}
        verdicts[good] = genuine(good, 9, self.SECOND)
        for files, status in [(names[::-1], 2), ([names[0], good], 1),
                              ([names[-1], good], 2)]:
            out = "".join(verdicts[name] for name in files)
            self.assertEqual(check(files), (out, "", status), files)


class CannotCheckTest(Folder):

    def test_files_that_cannot_be_checked_among_genuine_ones(self):
        good = batch_at(1797327000, L9[:2])
        run = batch_at(5, L9[:1]).splitlines(keepends=True)[1]
        os.mkdir("folder_doe-sim-5")
        files = [
            ("doe-sim-1797327000.csv", good, ": genuine: 2 runs, all as "
             "simulated at second 1797327000 (from its name)"),
            ("missing_doe-sim-5.csv", None,
             ": cannot be checked: cannot open it: No such file or directory"),
            ("folder_doe-sim-5", None,
             ": cannot be checked: cannot read it: Is a directory"),
            ("results.csv", good, ": cannot be checked: no second: give "
             "--second=N, or keep doe-sim-SECOND in its name"),
            ("doe-sim-9007199254740993.csv", good, ": cannot be checked: the "
             "second in its name, 9007199254740993, is more than "
             "9007199254740992 (2^53)"),
            ("empty_doe-sim-5.csv", HEADER + "\n",
             ": cannot be checked: no runs, only the header"),
            ("column_doe-sim-5.csv",
             "experiment,replicate,A,B,C,D\n20,-10,16,0\n",
             ", line 1: cannot be checked: the header has no column performance "
             "(expected experiment,replicate,A,B,C,D,performance)"),
            ("level_doe-sim-5.csv", HEADER + "\n1,1,25,-10,16,0,400\n",
             ', line 2: cannot be checked: "25" is not a level of factor A '
             "(20, 30, 40)"),
            ("word_doe-sim-5.csv", HEADER + "\n1,1,20,-10,16,0,four hundred\n",
             ', line 2: cannot be checked: the performance "four hundred" is not '
             "a number"),
            ("gap_doe-sim-5.csv", HEADER + "\n" + run + run.replace("1,1", "1,3"),
             ", line 3: cannot be checked: expected experiment 1, replicate 2, or "
             "experiment 2, replicate 1 (the runs in the order they were "
             "made), found experiment 1, replicate 3"),
            ("binary_doe-sim-5.xlsx", b"PK\x03\x04\x14\x00\x06\x00",
             ", line 1: cannot be checked: a zero byte: this is not a text file "
             "(save it as CSV)"),
        ]
        for name, content, _ in files:
            if content is not None:
                self.save(name, content)
        expected = "".join(name + verdict + "\n" for name, _, verdict in files)
        self.assertEqual(check([f[0] for f in files]), (expected, "", 2))

    def test_standard_input(self):
        good = batch_at(42, L9[:1])
        self.assertEqual(check(["--second=42", "-"], good.encode()), (
            "standard input: genuine: 1 run, as simulated at second 42 (given)\n",
            "", 0))
        self.assertEqual(check(["-"], good.encode()), (
            "standard input: cannot be checked: no second: give --second=N, or "
            "keep doe-sim-SECOND in its name\n", "", 2))

    def test_a_long_file_is_read_a_row_at_a_time(self):
        # 900,000 runs are checked in about the memory of nine.
        if not os.access("/usr/bin/time", os.X_OK):
            self.skipTest("needs GNU time (/usr/bin/time)")
        peaks = {}
        for name, replicates in [("short", 1), ("long", 100000)]:
            path = f"{name}_doe-sim-1797327000.csv"
            with open(path, "wb") as f:
                subprocess.run([BATCH, "--second=1797327000",
                                os.path.join(SOURCE, "examples/l9.csv"),
                                str(replicates)], stdout=f, check=True,
                               timeout=120)
            with tempfile.NamedTemporaryFile(mode="r") as report:
                proc = subprocess.run(
                    ["/usr/bin/time", "-q", "-f", "%M", "-o", report.name,
                     CHECK, path], capture_output=True, timeout=120)
                peaks[name] = int(report.read().split()[-1])
            self.assertEqual(
                (proc.stdout.decode(), proc.stderr, proc.returncode),
                (genuine(path, 9 * replicates, 1797327000), b"", 0))
        print(f"peak memory: {peaks['short']} KiB for 9 runs, "
              f"{peaks['long']} KiB for 900,000", file=sys.stderr)
        self.assertLess(peaks["long"] - peaks["short"], 1024)


class OtherFilesTest(Folder):
    """The other files the programs write or read, given by mistake: each
    named for what it is, with or without a second, and not checked."""

    DESIGN = ("this is a design, not results: run it (doe-sim-batch, or Run a "
              "design in the web page), then check the results it gives")
    EFFECTS = ("this is a table of effects (doe-sim-analyze --csv=effects), not "
               "results: check the results it was made from")
    EXPERIMENTS = ("this is a table of experiments (doe-sim-analyze "
                   "--csv=experiments), not results: check the results it was "
                   "made from")
    PREDICTION = ("this is a table of predictions (doe-sim-analyze "
                  "--csv=prediction), not results: check the results it was "
                  "made from")
    TRANSCRIPT = ("this is a transcript of doe-sim's dialogue, not results: "
                  "check the CSV of the session's runs (Download CSV in the web "
                  "page)")

    def analyzed(self, results, table):
        proc = subprocess.run([ANALYZE, "--csv=" + table, "-"],
                              input=results.encode(), capture_output=True,
                              timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        return proc.stdout.decode()

    def test_named_for_what_they_are(self):
        results = batch_at(5, L9)
        semicolons = batch_at(5, L9, 1, ["--sep=;"])
        transcript, err, code = dialogue_test.run(
            "20 -10 16 0\n1\n0\n40 0 95 -7\n0\n0\n")
        self.assertEqual((err, code), (b"", 0))
        transcript = transcript.decode()
        with open(os.path.join(SOURCE, "examples/l9-coded.csv")) as f:
            coded = f.read()
        files = [
            ("l9.csv", L9_TEXT, self.DESIGN),
            ("coded_doe-sim-5.csv", coded, self.DESIGN),
            ("bare_doe-sim-5.csv", "20;-5;37;-3\n40;0;16;0\n", self.DESIGN),
            ("r_doe-sim-5.csv",
             '"","A","B","C","D"\n"1",20,-10,16,0\n', self.DESIGN),
            ("effects_doe-sim-5.csv", self.analyzed(results, "effects"),
             self.EFFECTS),
            ("effects;.csv", self.analyzed(semicolons, "effects"), self.EFFECTS),
            ("experiments_doe-sim-5.csv",
             self.analyzed(results, "experiments"), self.EXPERIMENTS),
            ("prediction;.csv", self.analyzed(semicolons, "prediction"),
             self.PREDICTION),
            ("transcript_doe-sim-5.txt", transcript, self.TRANSCRIPT),
            ("session.txt", "$ doe-sim\r\n" + transcript.replace(
                "\t", "  ").replace("\n", "\r\n"), self.TRANSCRIPT),
            # Not a design, though it names the factors: results with a
            # header of their own, which is what is wrong with them.
            ("renamed_doe-sim-5.csv",
             "run,rep,A,B,C,D,performance\n" + results.split("\n", 1)[1],
             ", line 1: cannot be checked: column 1 of the header is \"run\", "
             "not experiment (expected experiment,replicate,A,B,C,D,"
             "performance)"),
            ("results_doe-sim-5.csv", results,
             ": genuine: 9 runs, all as simulated at second 5 (from its name)"),
        ]
        for name, content, _ in files:
            self.save(name, content)
        expected = "".join(
            name + (verdict if verdict[0] in ",:" else ": " + verdict) + "\n"
            for name, _, verdict in files)
        self.assertEqual(check([f[0] for f in files]), (expected, "", 2))
        # Given a second, the same; from standard input, the same after
        # its name.
        self.assertEqual(check(["--second=5", "l9.csv", "effects;.csv"]), (
            f"l9.csv: {self.DESIGN}\neffects;.csv: {self.EFFECTS}\n", "", 2))
        self.assertEqual(check(["-"], transcript.encode()), (
            f"standard input: {self.TRANSCRIPT}\n", "", 2))


class ArgumentsTest(Folder):

    def test_arguments(self):
        usage = "usage: doe-sim-check [--second=N] FILE...\n"
        second = ("doe-sim-check: --second must be a whole number from 0 to "
                  "9007199254740992 (2^53), not '{}'\n" + usage)
        self.save("-x_doe-sim-7.csv", batch_at(7, L9[:1]))
        one = "-x_doe-sim-7.csv: genuine: 1 run, as simulated at second 7 ({})\n"
        for args, expected in [
                ([], ("", "doe-sim-check: no results file given\n" + usage, 2)),
                (["--second=1.5", "f.csv"], ("", second.format("1.5"), 2)),
                (["--second=-1", "f.csv"], ("", second.format("-1"), 2)),
                (["--second=9007199254740993", "f.csv"],
                 ("", second.format("9007199254740993"), 2)),
                (["f.csv", "--second"], ("", second.format(""), 2)),
                (["--secnd=5", "f.csv"],
                 ("", "doe-sim-check: unknown option '--secnd=5'\n" + usage, 2)),
                (["--", "-x_doe-sim-7.csv"],
                 (one.format("from its name"), "", 0)),
                (["--second", "7", "--", "-x_doe-sim-7.csv"],
                 (one.format("given"), "", 0)),
                (["--second=0000007", "--", "-x_doe-sim-7.csv"],
                 (one.format("given"), "", 0))]:
            self.assertEqual(check(args), expected, args)

    def test_help(self):
        for option in ["--help", "-h"]:
            out, err, code = check([option, "f.csv"])
            self.assertEqual((err, code), ("", 0), option)
            self.assertTrue(out.startswith("usage: doe-sim-check "), out)
            for part in ["--second=N", "doe-sim-", "Exit status:", "\n  0  ",
                         "\n  1  ", "\n  2  "]:
                self.assertIn(part, out, option)

    def test_verdicts_that_cannot_be_written(self):
        self.save("doe-sim-7.csv", batch_at(7, L9[:1]))
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([CHECK, "doe-sim-7.csv"], stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr.decode()), (
            2, "doe-sim-check: cannot write the verdicts: "
            + os.strerror(28) + "\n"))


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    BATCH = os.path.abspath(sys.argv.pop(1))
    CHECK = os.path.abspath(sys.argv.pop(1))
    ANALYZE = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    dialogue_test.BINARY = BINARY
    batch_test.BATCH = BATCH
    unittest.main()
