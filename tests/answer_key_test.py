#!/usr/bin/env python3
"""Checks that the committed answer key is what the tool prints, and that its
figures agree with the process's known behaviour.

Usage: answer_key_test.py PATH-TO-answer_key PATH-TO-answer-key.md
                          PATH-TO-doe-sim-batch PATH-TO-doe-sim-analyze
"""

import math
import os
import statistics
import re
import subprocess
import sys
import unittest

TOOL = DOC = BATCH = ANALYZE = None
EXAMPLES = None

# The experiments of the robustness section: (name, design, replicates).
PLANS = [("L9 x 3", "l9.csv", 3), ("L9 x 10", "l9.csv", 10),
         ("Full factorial x 3", "full-factorial.csv", 3)]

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
        responses = self.committed.split("## Response tables")[1].split("\n## ")[0]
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
        # As doe-sim-analyze reads it: over millions of runs every S/N
        # effect stands out of the noise, B's tenth of a decibel too, so no
        # factor moves the mean without moving the S/N.
        answer = self.committed.split("## Two-step answer")[1].split("\n## ")[0]
        self.assertIn("1. Levels of highest S/N: A = 40, B = 0, C = 95, D = 0.",
                      answer)
        for factor in "ABCD":
            self.assertRegex(answer, r"- %s \(delta \S+ dB\): real\n" % factor)
        self.assertIn("2. No adjustment factor: the factors that move the mean "
                      "beyond the\n   noise (A, B, C and D)", answer)

    def robustness_tables(self):
        """{(plan, table, row): count} of the robustness section's tables,
        table 0 to 3 in the order of the key, and the seconds it names."""
        section = self.committed.split("## What a student's session can tell")[1]
        first, last = map(int, re.search(r"seconds (\d+) to (\d+)", section).groups())
        names = [p[0] for p in PLANS]
        counts = {}
        for table, part in enumerate(section.split("\n### ")[1:5]):
            for line in part.splitlines():
                cells = [c.strip() for c in line.strip("|").split("|")]
                if not line.startswith("| ") or not cells[-1].isdigit():
                    continue
                if table == 0:  # factor, level, a count per plan
                    row, values = tuple(cells[:2]), cells[2:]
                    for name, value in zip(names, values):
                        counts[(name, 0, row)] = int(value)
                elif table == 1:  # factor, real and pooled per plan
                    for i, name in enumerate(names):
                        counts[(name, 1, (cells[0], "real"))] = int(cells[1 + 2 * i])
                        counts[(name, 1, (cells[0], "pooled"))] = int(cells[2 + 2 * i])
                else:
                    for name, value in zip(names, cells[1:]):
                        counts[(name, table, cells[0])] = int(value)
        return counts, range(first, last + 1)

    def test_each_session_counted_once(self):
        counts, seconds = self.robustness_tables()
        self.assertEqual(len(seconds), 200)
        for name, _, _ in PLANS:
            no_sn = counts[(name, 0, ("no S/N", ""))]
            for factor in "ABCD":
                self.assertEqual(sum(v for (n, t, row), v in counts.items()
                                     if n == name and t == 0 and row[0] == factor)
                                 + no_sn, 200, (name, factor))
                self.assertLessEqual(counts[(name, 1, (factor, "real"))]
                                     + counts[(name, 1, (factor, "pooled"))], 200)
            self.assertEqual(sum(counts[(name, 2, row)]
                                 for row in ["A", "B", "C", "D", "none", "no S/N"]),
                             200, name)
            self.assertEqual(counts[(name, 2, "no S/N")], no_sn, name)

    def test_sessions_read_as_doe_sim_analyze_reads_them(self):
        # Every session of every experiment, made by doe-sim-batch at its
        # second and read by doe-sim-analyze, gives the counts of the key.
        counts, seconds = self.robustness_tables()
        for name, design, replicates in PLANS:
            seen = {}
            def see(key):
                seen[key] = seen.get(key, 0) + 1
            for second in seconds:
                report = analyze(second, design, replicates)
                for factor, p in re.findall(
                        r"^([ABCD]) +\d+ +\S+ +\S+ +\S+ +(\S+) +\S+$",
                        report.split("Analysis of variance of the means")[1]
                        .split("\n\n")[0], re.M):
                    if float(p) < 0.05:
                        see((3, factor))
                reading = flat(report.partition("Two-step reading")[2])
                if not reading:
                    see((0, ("no S/N", "")))
                    see((2, "no S/N"))
                    continue
                levels = re.search(r"Levels of highest S/N: A = (\S+), B = (\S+), "
                                   r"C = (\S+), D = (\S+) ", reading).groups()
                for factor, level in zip("ABCD", levels):
                    see((0, (factor, level)))
                for factor, what in re.findall(
                        r"([ABCD])'s effect on S/N \(\S+ dB\) is (real|within "
                        r"the noise \(pooled\))", reading):
                    see((1, (factor, "real" if what == "real" else "pooled")))
                adjustment = re.search(r"2\. (?:Adjustment factor: ([ABCD]),|No "
                                       r"adjustment factor)", reading).group(1)
                see((2, adjustment or "none"))
            self.assertEqual({k: v for k, v in seen.items()},
                             {(t, row): v for (n, t, row), v in counts.items()
                              if n == name and v > 0}, name)

    def test_one_session_as_the_programs_give_it(self):
        # The tool's own tables of a session are doe-sim-analyze's, to the
        # last figure, of doe-sim-batch's results at that second.
        for name, design, replicates in PLANS:
            second = "1797100123"
            tables = subprocess.run(
                [TOOL, "--second=" + second, os.path.join(EXAMPLES, design),
                 str(replicates)], capture_output=True, text=True, check=True,
                timeout=60).stdout
            self.assertIn("Analysis of variance of the S/N", tables)
            self.assertIn(tables, analyze(int(second), design, replicates), name)


def analyze(second, design, replicates):
    """doe-sim-analyze's report of doe-sim-batch's results at second."""
    results = subprocess.run(
        [BATCH, "--second=%d" % second, os.path.join(EXAMPLES, design),
         str(replicates)], capture_output=True, check=True, timeout=60).stdout
    return subprocess.run([ANALYZE, "-"], input=results, capture_output=True,
                          check=True, timeout=60).stdout.decode()


def flat(text):
    """text with its lines joined and spaces squeezed."""
    return " ".join(text.split())


if __name__ == "__main__":
    TOOL, DOC, BATCH, ANALYZE = (sys.argv.pop(1) for _ in range(4))
    EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(DOC)), "..", "examples")
    unittest.main()
