#!/usr/bin/env python3
"""Checks that the committed answer key is what the tool prints, and that its
figures agree with the process's known behaviour.

Usage: answer_key_test.py PATH-TO-answer_key PATH-TO-answer-key.md
"""

import math
import statistics
import re
import subprocess
import sys
import unittest

TOOL = DOC = None

ROW = re.compile(r"^\| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \|$",
                 re.M)
LEVEL_ROW = re.compile(r"^\| ([ABCD]) \| (\S+) \| (\S+) \| (\S+) \|$", re.M)
DELTA_ROW = re.compile(r"^\| ([ABCD]) \| (\S+) \| (\d) \| (\S+) \| (\d) \|$", re.M)


class AnswerKeyTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(DOC, encoding="utf-8") as f:
            cls.committed = f.read()
        cls.rows = {tuple(float(x) for x in m.groups()[:4]):
                    [float(x) for x in m.groups()[4:]]
                    for m in ROW.finditer(cls.committed)}

    def test_committed_key_is_what_the_tool_prints(self):
        printed = subprocess.run([TOOL], capture_output=True, text=True,
                                 check=True, timeout=600).stdout
        self.assertEqual(printed, self.committed,
                         "doc/answer-key.md is stale: rebuild the answer-key target")

    def test_every_configuration_once(self):
        self.assertEqual(len(self.rows), 81)
        self.assertEqual({k[0] for k in self.rows}, {20, 30, 40})
        self.assertEqual({k[3] for k in self.rows}, {0, -3, -7})

    def test_figures_agree_with_the_process(self):
        # (configuration, noise-free, mean, SD), means and SDs within 0.5.
        for config, noise_free, mean, sd in [
                ((20, -10, 16, 0), 394, 394.4, 26.8),
                ((40, 0, 95, -7), 1602.747, 1603.2, 53.6),
                ((30, -5, 37, -3), 898.083, 898.5, 40.2)]:
            got_free, got_mean, got_sd, got_sn = self.rows[config]
            self.assertAlmostEqual(got_free, noise_free, delta=0.0005, msg=config)
            self.assertAlmostEqual(got_mean, mean, delta=0.5, msg=config)
            self.assertAlmostEqual(got_sd, sd, delta=0.5, msg=config)
            self.assertAlmostEqual(got_sn, 10 * math.log10(
                got_mean ** 2 / got_sd ** 2), delta=0.01, msg=config)

    def test_best_configurations(self):
        best = self.committed.split("## Best configurations")[1]
        self.assertIn("Largest mean: 1610.2", best)
        self.assertIn("- A = 40, B = 0, C = 95, D = 0", best.split("Smallest")[0])
        # The spread comes from A: the smallest is at A = 20, whatever B and D.
        smallest = best.split("Smallest standard deviation")[1].split("Largest")[0]
        self.assertNotIn("A = 30", smallest)
        self.assertNotIn("A = 40", smallest)

    def test_response_tables_average_the_rows(self):
        # Each level's mean and S/N are the averages of the 27 rows at that
        # level, from the rows as printed (to within their rounding).
        responses = self.committed.split("## Response tables")[1]
        levels = LEVEL_ROW.findall(responses)
        self.assertEqual(len(levels), 12)
        for factor, level, mean, sn in levels:
            f = "ABCD".index(factor)
            rows = [v for k, v in self.rows.items() if k[f] == float(level)]
            self.assertEqual(len(rows), 27, (factor, level))
            self.assertAlmostEqual(float(mean), statistics.mean(r[1] for r in rows),
                                   delta=0.006, msg=(factor, level))
            self.assertAlmostEqual(float(sn), statistics.mean(r[3] for r in rows),
                                   delta=0.006, msg=(factor, level))
        # Levels in the order of the factor table.
        self.assertEqual([l for f, l, _, _ in levels],
                         ["20", "30", "40", "-10", "-5", "0", "16", "37", "95",
                          "0", "-3", "-7"])
        by_factor = {}
        for factor, level, mean, sn in levels:
            by_factor.setdefault(factor, []).append((float(mean), float(sn)))
        deltas = DELTA_ROW.findall(responses)
        self.assertEqual([d[0] for d in deltas], list("ABCD"))
        for factor, mean_delta, mean_rank, sn_delta, sn_rank in deltas:
            means = [m for m, _ in by_factor[factor]]
            sns = [s for _, s in by_factor[factor]]
            self.assertAlmostEqual(float(mean_delta), max(means) - min(means),
                                   delta=0.011, msg=factor)
            self.assertAlmostEqual(float(sn_delta), max(sns) - min(sns),
                                   delta=0.011, msg=factor)
        # The model: the mean is A^2 + B + sqrt(C) + D, so A moves it by
        # 1200, B by 10, D by 7 and C by sqrt(95) - 4; only A's level
        # changes the spread relative to the mean.
        self.assertEqual([(d[0], d[2], d[4]) for d in deltas],
                         [("A", "1", "1"), ("B", "2", "2"), ("C", "4", "4"),
                          ("D", "3", "3")])

    def test_two_step_answer(self):
        answer = self.committed.split("## Two-step answer")[1]
        self.assertIn("1. Levels of highest S/N: A = 40, B = 0, C = 95, D = 0.",
                      answer)
        self.assertIn("2. Adjustment factor: B.", answer)


if __name__ == "__main__":
    TOOL, DOC = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
