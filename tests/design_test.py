#!/usr/bin/env python3
"""Runs a whole design: the L9 array of examples/ and its reply sheet
through doe-sim. (doe-sim-batch is tested in batch_test.py.)

Usage: design_test.py PATH-TO-DOE-SIM EXAMPLES-DIR
"""

import csv
import itertools
import json
import os
import re
import subprocess
import sys
import unittest

import dialogue_test
from dialogue_test import ANOTHER, PROMPTS, REPEAT, RESULT, split_results

BINARY = EXAMPLES = None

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


def built_in_designs():
    """examples/designs.json: the built-in designs, in their order."""
    with open(os.path.join(EXAMPLES, "designs.json"), encoding="utf-8") as f:
        return json.load(f)


class BuiltInDesignsTest(unittest.TestCase):
    """The built-in designs, as examples/designs.json lists them for the
    pages and the install."""

    def test_each_is_a_design_of_the_levels(self):
        designs = built_in_designs()
        self.assertTrue(designs)
        for key in ["name", "file", "label", "held"]:
            values = [design[key] for design in designs]
            self.assertEqual(len(set(values)), len(values), key)
        for design in designs:
            with open(os.path.join(EXAMPLES, design["file"]), newline="") as f:
                table = list(csv.reader(f))
            self.assertEqual(table[0], ["A", "B", "C", "D"], design["file"])
            self.assertTrue(table[1:], design["file"])
            for row in table[1:]:
                for value, factor in zip(row, "ABCD"):
                    self.assertIn(float(value), LEVELS[factor], (design["file"], row))

    def test_the_manual_names_each_as_the_page_offers_it(self):
        # man/doe-sim.1's Run a design: each design's label in bold, then
        # what it holds, ending with its file in italics.
        with open(os.path.join(EXAMPLES, "..", "man", "doe-sim.1"), encoding="utf-8") as f:
            manual = f.read()
        start = manual.index("choice has the built-in designs\n")
        part = manual[start:manual.index("or takes a design file", start)]
        listed = list(zip(re.findall(r"^\.B (.+)$", part, re.M),
                          [name.replace("\\-", "-")
                           for name in re.findall(r"^\.IR (\S+) \),?$", part, re.M)]))
        self.assertEqual(listed, [(design["label"], design["file"])
                                  for design in built_in_designs()])


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    EXAMPLES = os.path.abspath(sys.argv.pop(1))
    dialogue_test.BINARY = BINARY
    unittest.main()
