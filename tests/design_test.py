#!/usr/bin/env python3
"""Runs whole designs: the L9 reply sheet through doe-sim, and doe-sim-batch
over design files, good and bad.

Usage: design_test.py PATH-TO-DOE-SIM PATH-TO-DOE-SIM-BATCH EXAMPLES-DIR
"""

import csv
import io
import itertools
import os
import subprocess
import sys
import tempfile
import unittest

import dialogue_test
from dialogue_test import ANOTHER, PROMPTS, REPEAT, RESULT, split_results

BINARY = BATCH = EXAMPLES = None

LEVELS = {"A": (20, 30, 40), "B": (-10, -5, 0), "C": (16, 37, 95),
          "D": (0, -3, -7)}
# Six standard deviations of a run's performance either way, by A's level.
SPREAD = {20: 6 * 27, 30: 6 * 40, 40: 6 * 54}


def noise_free(a, b, c, d):
    return a * a + b + c ** 0.5 + d


def l9_rows():
    with open(os.path.join(EXAMPLES, "l9.csv"), newline="") as f:
        table = list(csv.reader(f))
    return table[0], [tuple(float(x) for x in row) for row in table[1:]]


def batch(args, env_extra=None):
    """Runs doe-sim-batch on args with the built doe-sim; returns (stdout,
    stderr, exit status)."""
    env = dict(os.environ, DOE_SIM=BINARY)
    env.update(env_extra or {})
    proc = subprocess.run([BATCH, *args], capture_output=True, text=True,
                          env=env, timeout=60)
    return proc.stdout, proc.stderr, proc.returncode


class L9SheetTest(unittest.TestCase):

    def test_design_is_an_orthogonal_array_of_the_levels(self):
        header, rows = l9_rows()
        self.assertEqual(header, ["A", "B", "C", "D"])
        self.assertEqual(len(rows), 9)
        for i, j in itertools.combinations(range(4), 2):
            pairs = {(row[i], row[j]) for row in rows}
            self.assertEqual(len(pairs), 9, f"columns {i} and {j}")
        for column, factor in enumerate("ABCD"):
            self.assertEqual(sorted({row[column] for row in rows}),
                             sorted(LEVELS[factor]))

    def test_reply_sheet_runs_each_row_three_times(self):
        with open(os.path.join(EXAMPLES, "l9.txt"), "rb") as f:
            replies = f.read()
        proc = subprocess.run([BINARY], input=replies, capture_output=True,
                              timeout=20)
        text, values = split_results(proc.stdout)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertEqual(text, (PROMPTS + (RESULT + REPEAT) * 3 + ANOTHER) * 9)
        # The sheet's rows are the design's rows, in order.
        lines = replies.decode().splitlines()
        _, rows = l9_rows()
        self.assertEqual([tuple(float(x) for x in line.split())
                          for line in lines if " " in line], rows)
        for i, y in enumerate(values):
            row = rows[i // 3]
            self.assertLess(abs(y - noise_free(*row)), SPREAD[row[0]], (row, y))


class BatchTest(unittest.TestCase):

    def test_l9_three_replicates(self):
        out, err, code = batch([os.path.join(EXAMPLES, "l9.csv"), "3"])
        self.assertEqual((code, err), (0, ""))
        table = list(csv.reader(io.StringIO(out)))
        self.assertEqual(table[0], ["experiment", "replicate", "A", "B", "C",
                                    "D", "performance"])
        _, rows = l9_rows()
        self.assertEqual(len(table), 1 + 27)
        for i, line in enumerate(table[1:]):
            experiment, replicate = i // 3 + 1, i % 3 + 1
            self.assertEqual(line[:2], [str(experiment), str(replicate)])
            row = rows[experiment - 1]
            self.assertEqual(line[2:6], ["%g" % x for x in row])
            y = float(line[6])
            self.assertEqual(format(y, "g"), line[6])
            self.assertLess(abs(y - noise_free(*row)), SPREAD[row[0]], line)

    def test_one_invocation_with_the_reply_sheet(self):
        # With the clock pinned, the batch prints what the L9 sheet prints.
        if not dialogue_test.faketime_works():
            self.skipTest("faketime cannot pin the clock here")
        with open(os.path.join(EXAMPLES, "l9.txt")) as f:
            sheet = dialogue_test.run_at("2026-12-15 09:30:00", f.read())[0]
        out, err, code = dialogue_test.run_at(
            "2026-12-15 09:30:00", "", 60,
            [BATCH, os.path.join(EXAMPLES, "l9.csv"), "3"], DOE_SIM=BINARY)
        self.assertEqual(code, 0, err)
        performances = [line.rsplit(",", 1)[1]
                        for line in out.decode().splitlines()[1:]]
        self.assertEqual(performances, [y.decode() for y in
                                        dialogue_test.RESULT_LINE.findall(sheet)])

    def test_default_is_one_replicate_and_doe_sim_is_found_on_path(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.symlink(BINARY, os.path.join(tmp, "doe-sim"))
            env = {k: v for k, v in os.environ.items() if k != "DOE_SIM"}
            env["PATH"] = tmp + os.pathsep + env["PATH"]
            proc = subprocess.run([BATCH, os.path.join(EXAMPLES, "l9.csv")],
                                  capture_output=True, text=True, env=env,
                                  timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        self.assertEqual([line.split(",")[:2] for line in proc.stdout.splitlines()[1:]],
                         [[str(i), "1"] for i in range(1, 10)])

    def test_other_spellings_in_a_design(self):
        # A spreadsheet's byte-order mark and CR LF, spaces, blank lines,
        # and other forms of the same numbers.
        design = "\ufeffA, B, C, D\r\n\r\n 3e1 , -5.0,37,-3\r\n40,+0,95.,-7\r\n"
        with tempfile.NamedTemporaryFile("w", suffix=".csv", encoding="utf-8",
                                         delete=False) as f:
            f.write(design)
        try:
            out, err, code = batch([f.name, "2"])
        finally:
            os.unlink(f.name)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([line.rsplit(",", 1)[0] for line in out.splitlines()[1:]],
                         ["1,1,30,-5,37,-3", "1,2,30,-5,37,-3",
                          "2,1,40,0,95,-7", "2,2,40,0,95,-7"])

    def test_bad_design_runs_nothing(self):
        with tempfile.TemporaryDirectory() as tmp:
            # A simulator that only notes that it was started.
            marker = os.path.join(tmp, "started")
            spy = os.path.join(tmp, "spy")
            with open(spy, "w") as f:
                f.write(f"#!/bin/sh\ntouch '{marker}'\ncat >/dev/null\n")
            os.chmod(spy, 0o755)
            good = "20,-10,16,0\n"
            for content, args, message in [
                    ("A,B,C,D\n" + good + "35,-5,37,-3\n", [],
                     'line 3: "35" is not a level of factor A'),
                    (good + "20,30,16,0\n", [], '"30" is not a level of factor B'),
                    (good + "20,-10,-7,0\n", [], '"-7" is not a level of factor C'),
                    (good + "20,-10,16,95\n", [], '"95" is not a level of factor D'),
                    (good + "20,-10,16,abc\n", [], '"abc" is not a level of factor D'),
                    (good + "20,,16,0\n", [], '"" is not a level of factor B'),
                    (good + "20,-10,16\n", [], "line 2: expected 4 columns"),
                    (good + "20,-10,16,0,0\n", [], "line 2: expected 4 columns"),
                    (good + "20;-10;16;0\n", [], "line 2: expected 4 columns"),
                    ("A,B,C,D\n", [], "no experiments"),
                    (good, ["0"], "REPLICATES must be a positive whole number"),
                    (good, ["-2"], "REPLICATES must be a positive whole number"),
                    (good, ["1.5"], "REPLICATES must be a positive whole number"),
                    (good, ["three"], "REPLICATES must be a positive whole number"),
                    (good, ["1", "2"], "usage:")]:
                design = os.path.join(tmp, "design.csv")
                with open(design, "w") as f:
                    f.write(content)
                out, err, code = batch([design, *args], {"DOE_SIM": spy})
                self.assertEqual((code, out), (2, ""), (content, args))
                self.assertIn(message, err, (content, args))
                self.assertFalse(os.path.exists(marker), (content, args))
            out, err, code = batch([os.path.join(tmp, "missing.csv")])
            self.assertEqual((code, out), (2, ""))
            self.assertIn("cannot read design file", err)

    def test_simulator_that_fails(self):
        design = os.path.join(EXAMPLES, "l9.csv")
        for simulator, message in [("false", "ended with status 1"),
                                   ("no-such-doe-sim", "cannot find")]:
            _, err, code = batch([design], {"DOE_SIM": simulator})
            self.assertEqual(code, 1, simulator)
            self.assertIn(message, err)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    BATCH = os.path.abspath(sys.argv.pop(1))
    EXAMPLES = os.path.abspath(sys.argv.pop(1))
    dialogue_test.BINARY = BINARY
    unittest.main()
