#!/usr/bin/env python3
"""Checks that the committed answer key is what the tool prints, and that its
figures agree with the process's known behaviour.

Usage: answer_key_test.py PATH-TO-answer_key PATH-TO-answer-key.md
                          PATH-TO-doe-sim-batch PATH-TO-doe-sim-analyze
"""

import functools
import math
import os
import statistics
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = DOC = BATCH = ANALYZE = None
EXAMPLES = None
L9_ROWS = set()  # the rows of examples/l9.csv, as "20,-10,16,0"

# The experiments of the robustness section: (name, design, replicates).
PLANS = [("L9 x 3", "l9.csv", 3), ("L9 x 10", "l9.csv", 10),
         ("Full factorial x 3", "full-factorial.csv", 3)]
# The unbalanced experiment of the table of intervals, and that table's
# rows of counts.
UNBALANCED = "L9 x 3, row 9 left out"
INTERVAL_ROWS = ["covers the true mean", "lies below it", "lies above it",
                 "no interval"]
RATIO_INTERVAL_ROWS = ["covers the average S/N"] + INTERVAL_ROWS[1:]
VERDICT_ROWS = ["within", "outside", "outside: the mean", "outside: the S/N",
                "no verdict"]

ROW = re.compile(r"^\| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) \| (\S+) "
                 r"\| (\S+) \|$", re.M)
# A count of the sessions with its share: "342 of 400 (85.5%)".
SHARE = re.compile(r"^(\d+) of (\d+) \((\d+\.\d)%\)$")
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
            got_free, _, got_mean, got_sd, got_sn = self.rows[config]
            self.assertAlmostEqual(got_free, noise_free, delta=0.0005, msg=config)
            self.assertAlmostEqual(got_mean, mean, delta=0.5, msg=config)
            self.assertAlmostEqual(got_sd, sd, delta=0.5, msg=config)
            # The S/N doe-sim-analyze analyses unless told otherwise: of
            # the variance only.
            self.assertAlmostEqual(got_sn, -10 * math.log10(got_sd ** 2), delta=0.01,
                                   msg=config)

    def test_true_means_are_the_models(self):
        # The process's mean, worked out here by another rule (the
        # trapezoid rule over the deviate of C, in steps of 1/2000 sd out
        # to 12 sd) from the noise src/run.cpp draws, to the key's three
        # decimals.
        for config, (noise_free, true_mean, _, _, _) in self.rows.items():
            self.assertAlmostEqual(true_mean, true_mean_of(config), delta=0.0006,
                                   msg=config)
            a, b, c, d = config
            self.assertAlmostEqual(noise_free, a * a + b + math.sqrt(c) + d,
                                   delta=0.0006, msg=config)

    def test_simulated_means_agree_with_the_true_means(self):
        # Each configuration's mean of 200,000 runs lies within four of its
        # standard errors (the SD over the root of 200,000: 0.24 to 0.48)
        # of the true mean, give or take the rounding of the figures
        # printed; the noise-free response, short of it by about sd(A)^2,
        # does not at A = 20.
        for config, (noise_free, true_mean, mean, sd, _) in self.rows.items():
            tolerance = 4 * sd / math.sqrt(200000)
            self.assertLessEqual(abs(mean - true_mean), tolerance + 0.0055, config)
            if config[0] == 20:
                self.assertGreater(abs(mean - noise_free), tolerance + 0.0055, config)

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
            self.assertAlmostEqual(float(mean), statistics.mean(r[2] for r in rows),
                                   delta=0.006, msg=(factor, level))
            self.assertAlmostEqual(float(sn), statistics.mean(r[4] for r in rows),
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
        # 1200, B by 10, D by 7 and C by sqrt(95) - 4; A's level changes
        # the spread, C's a little (the square root of a noisy C spreads
        # less at 95), and B and D shift every run alike, the spread
        # unchanged.
        self.assertEqual([(d[0], d[2]) for d in deltas],
                         [("A", "1"), ("B", "2"), ("C", "4"), ("D", "3")])
        self.assertEqual([d[4] for d in deltas][:3], ["1", "3", "2"])
        self.assertEqual(deltas[1][3:], deltas[3][3:])

    def test_two_step_answer(self):
        # As doe-sim-analyze reads it: over millions of runs A's effect on
        # the spread stands out, A = 20 spreading least, and C's, a
        # hundredth of a decibel, too, but only A's is beyond the margin
        # of a negligible effect; B and D leave the spread as it is; B,
        # whose effect on the mean is real and the most sure, adjusts the
        # mean.
        answer = self.committed.split("## Two-step answer")[1].split("\n## ")[0]
        self.assertRegex(answer, r"1\. Levels of highest S/N: A = 20, B = \S+, C = 95, "
                                 r"D = \S+\.")
        self.assertRegex(answer, r"- A \(delta \S+ dB\): real\n")
        self.assertRegex(answer, r"- C \(delta \S+ dB\): real but small\n")
        for factor in "BD":
            self.assertRegex(answer, r"- %s \(delta 0\.00 dB\): small\n" % factor)
        self.assertRegex(answer, r"2\. Adjustment factor: B, whose effect on the mean "
                                 r"\(delta 10\.00\) is\n   real while its effect on the "
                                 r"S/N is small \(at most 0\.\d\d dB\)\.")

    def robustness_tables(self):
        """{(plan, table, row): count} of the robustness section's tables,
        table 0 to 5 in the order of the key (4 the intervals, with the
        unbalanced experiment as a plan of its own, 5 the confirmations),
        and the seconds it names. Each count is given with its share of
        the sessions, which is checked here."""
        section = self.committed.split("## What a student's session can tell")[1]
        first, last = map(int, re.search(r"seconds (\d+) to (\d+)", section).groups())
        sessions = last - first + 1
        names = [p[0] for p in PLANS]

        def count(cell):
            share = SHARE.match(cell)
            self.assertIsNotNone(share, cell)
            n, of, percent = share.groups()
            self.assertEqual(int(of), sessions, cell)
            self.assertEqual(percent, "%.1f" % (100 * int(n) / sessions), cell)
            return int(n)

        counts = {}
        for table, part in enumerate(section.split("\n### ")[1:8]):
            for line in part.splitlines():
                cells = [c.strip() for c in line.strip("|").split("|")]
                if not line.startswith("| ") or not SHARE.match(cells[-1]):
                    continue
                if table == 0:  # factor, level, a count per plan
                    row, values = tuple(cells[:2]), cells[2:]
                    for name, value in zip(names, values):
                        counts[(name, 0, row)] = count(value)
                elif table == 1:  # factor, real and pooled per plan
                    for i, name in enumerate(names):
                        counts[(name, 1, (cells[0], "real"))] = count(cells[1 + 2 * i])
                        counts[(name, 1, (cells[0], "pooled"))] = count(cells[2 + 2 * i])
                else:
                    columns = names + [UNBALANCED] if table in (4, 5) else names
                    self.assertEqual(len(cells), 1 + len(columns), line)
                    for name, value in zip(columns, cells[1:]):
                        counts[(name, table, cells[0])] = count(value)
        return counts, range(first, last + 1)

    def test_each_session_counted_once(self):
        counts, seconds = self.robustness_tables()
        sessions = len(seconds)
        self.assertEqual(sessions, 400)
        for name, _, _ in PLANS:
            no_sn = counts[(name, 0, ("no S/N", ""))]
            for factor in "ABCD":
                self.assertEqual(sum(v for (n, t, row), v in counts.items()
                                     if n == name and t == 0 and row[0] == factor)
                                 + no_sn, sessions, (name, factor))
                self.assertLessEqual(counts[(name, 1, (factor, "real"))]
                                     + counts[(name, 1, (factor, "pooled"))], sessions)
            self.assertEqual(sum(counts[(name, 2, row)]
                                 for row in ["A", "B", "C", "D", "none", "no S/N"]),
                             sessions, name)
            self.assertEqual(counts[(name, 2, "no S/N")], no_sn, name)
            self.assertEqual(sum(counts[(name, 6, row)]
                                 for row in ["within", "outside", "no verdict"]),
                             sessions, name)
            # An outside verdict has a figure outside, the mean or the S/N.
            outside = counts[(name, 6, "outside")]
            self.assertLessEqual(counts[(name, 6, "outside: the mean")], outside, name)
            self.assertLessEqual(counts[(name, 6, "outside: the S/N")], outside, name)
            self.assertGreaterEqual(counts[(name, 6, "outside: the mean")]
                                    + counts[(name, 6, "outside: the S/N")], outside, name)
        for name in [p[0] for p in PLANS] + [UNBALANCED]:
            self.assertEqual(sum(counts[(name, 4, row)] for row in INTERVAL_ROWS),
                             sessions, name)
            self.assertEqual(sum(counts[(name, 5, row)] for row in RATIO_INTERVAL_ROWS),
                             sessions, name)

    def test_interval_and_confirmation_tables_name_what_they_measure(self):
        # The tables of the truth's verdicts are there, with the second of
        # the confirmations and the row the unbalanced experiment lacks.
        section = self.committed.split("### The interval for the mean at step 1's levels")[1]
        self.assertIn("row 9 of `examples/l9.csv`", flat(section))
        self.assertIn("Row 9 is A = 40, B = 0, C = 37, D = 0.", flat(section))
        self.assertIn("`--second=S+1000000`", flat(section))
        counts, _ = self.robustness_tables()
        for name in [p[0] for p in PLANS] + [UNBALANCED]:
            for row in INTERVAL_ROWS:
                self.assertIn((name, 4, row), counts)
            for row in RATIO_INTERVAL_ROWS:
                self.assertIn((name, 5, row), counts)

    def test_sessions_read_as_doe_sim_analyze_reads_them(self):
        # Every session of every experiment, made by doe-sim-batch at its
        # second and read by doe-sim-analyze, gives the counts of the key;
        # its prediction's interval for the mean, judged here by the true
        # mean, the coverage of the key; and so for the L9 x 3 without the
        # runs of its ninth experiment.
        counts, seconds = self.robustness_tables()
        with tempfile.TemporaryDirectory() as folder:
            self.read_as_the_programs_read(counts, seconds, folder)

    def read_as_the_programs_read(self, counts, seconds, folder):
        for name, design, replicates in PLANS:
            seen = {}
            def see(key):
                seen[key] = seen.get(key, 0) + 1
            cover = Cover()
            lost = Cover()
            verdicts = dict.fromkeys(VERDICT_ROWS, 0)
            unjudged = 0  # sessions whose levels of step 1 are a row of the design
            for second in seconds:
                results = batch(second, design, replicates)
                report = analyze_results(results)
                cover.add(report)
                if design == "l9.csv":
                    levels = re.search(r"Levels of highest S/N: A = (\S+), B = (\S+), "
                                       r"C = (\S+), D = (\S+)", report).groups()
                    if ",".join(levels) in L9_ROWS:
                        unjudged += 1
                    else:
                        for row in judged(confirmed(folder, results, levels, second,
                                                    replicates)):
                            verdicts[row] += 1
                if name == PLANS[0][0]:
                    lost.add(analyze_results(b"".join(
                        line for line in results.splitlines(True)
                        if not line.startswith(b"9,"))))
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
                        r"([ABCD])'s effect on S/N \(\S+ dB\) is (real|not shown "
                        r"at [\d,]+ runs \(pooled\))", reading):
                    see((1, (factor, "real" if what == "real" else "pooled")))
                adjustment = re.search(r"2\. (?:Adjustment factor: ([ABCD]),|No "
                                       r"factor is yet shown)", reading).group(1)
                see((2, adjustment or "none"))
            self.assertEqual({k: v for k, v in seen.items()},
                             {(t, row): v for (n, t, row), v in counts.items()
                              if n == name and t < 4 and v > 0}, name)
            for plan, intervals in [(name, cover)] + (
                    [(UNBALANCED, lost)] if name == PLANS[0][0] else []):
                for row, sure in intervals.sure.items():
                    self.assertGreaterEqual(counts[(plan, 4, row)], sure, (plan, row))
                    self.assertLessEqual(counts[(plan, 4, row)], sure + intervals.close,
                                         (plan, row))
            # doe-sim-analyze takes a confirmation only at levels that are
            # none of the design's rows: the key's counts are those of the
            # others, and of the unjudged some.
            if design == "l9.csv":
                self.assertLess(unjudged, len(seconds) // 4, name)
                for row, sure in verdicts.items():
                    self.assertGreaterEqual(counts[(name, 6, row)], sure, (name, row))
                    self.assertLessEqual(counts[(name, 6, row)], sure + unjudged,
                                         (name, row))

    def test_one_session_as_the_programs_give_it(self):
        # The tool's own tables and prediction of a session are
        # doe-sim-analyze's, to the last figure, of doe-sim-batch's results
        # at that second; and its confirmation is doe-sim-analyze
        # --design's of those results followed by doe-sim-batch's runs at
        # the levels of step 1, at the second plus 1,000,000, numbered the
        # experiment after the design's. The sessions' step 1 picks levels
        # that are none of the L9's rows, which alone doe-sim-analyze takes
        # as a confirmation.
        for name, design, replicates, second in [
                ("L9 x 3", "l9.csv", 3, 1797100123),
                ("L9 x 10", "l9.csv", 10, 1797100000),
                ("L9 x 3", "l9.csv", 3, 1797100399),
                ("Full factorial x 3", "full-factorial.csv", 3, 1797100123)]:
            path = os.path.join(EXAMPLES, design)
            session = subprocess.run(
                [TOOL, "--second=%d" % second, path, str(replicates)],
                capture_output=True, text=True, check=True, timeout=60).stdout
            self.assertIn("Analysis of variance of the S/N", session)
            tables, confirmation = session.split("\nConfirmation at ")
            results = batch(second, design, replicates)
            self.assertIn(tables, analyze_results(results), name)
            if design != "l9.csv":
                continue
            levels = re.search(r"Levels of highest S/N: A = (\S+), B = (\S+), "
                               r"C = (\S+), D = (\S+)", tables).groups()
            self.assertNotIn(",".join(levels), L9_ROWS, (name, second))
            with tempfile.TemporaryDirectory() as folder:
                report = confirmed(folder, results, levels, second, replicates)
            self.assertTrue(report.endswith(session), (name, second))
            self.assertIn("Confirmation at " + confirmation, report)


def batch(second, design, replicates):
    """doe-sim-batch's results at second."""
    return subprocess.run(
        [BATCH, "--second=%d" % second, os.path.join(EXAMPLES, design),
         str(replicates)], capture_output=True, check=True, timeout=60).stdout


def analyze_results(results):
    """doe-sim-analyze's report of results."""
    return subprocess.run([ANALYZE, "-"], input=results, capture_output=True,
                          check=True, timeout=60).stdout.decode()


@functools.lru_cache(maxsize=None)
def confirmed(folder, results, levels, second, replicates):
    """doe-sim-analyze --design=examples/l9.csv's report of results (an L9
    session's at second) followed by a confirmation at levels: the
    replicates runs doe-sim-batch makes of a design of that one row (made
    in folder) at second + 1,000,000, numbered experiment 10."""
    one_row = os.path.join(folder, "one-row.csv")
    with open(one_row, "w", encoding="utf-8") as f:
        f.write("A,B,C,D\n%s\n" % ",".join(levels))
    runs = subprocess.run(
        [BATCH, "--second=%d" % (second + 1000000), one_row, str(replicates)],
        capture_output=True, check=True, timeout=60).stdout.splitlines(True)[1:]
    assert len(runs) == replicates, runs
    return subprocess.run(
        [ANALYZE, "--design=" + os.path.join(EXAMPLES, "l9.csv"), "-"],
        input=results + b"".join(b"10," + run.split(b",", 1)[1] for run in runs),
        capture_output=True, check=True, timeout=60).stdout.decode()


@functools.lru_cache(maxsize=None)
def noise():
    """The standard deviation of the noise on each factor's setting, A to
    D, as src/run.cpp has it."""
    with open(os.path.join(os.path.dirname(EXAMPLES), "src", "run.cpp"),
              encoding="utf-8") as f:
        found = re.search(r"noise\[4\] = \{([^}]*)\}", f.read())
    return [float(x) for x in found.group(1).split(",")]


@functools.lru_cache(maxsize=None)
def true_mean_of(config):
    """The process's mean at config: A^2 + sd(A)^2 + B + E[sqrt(max(0,
    C'))] + D, the expectation by the trapezoid rule over C's deviate."""
    a, b, c, d = config
    sd = noise()
    steps = 48000  # over -12 to 12 sd
    h = 24 / steps
    root = 0
    for i in range(steps + 1):
        z = -12 + i * h
        weight = 0.5 if i in (0, steps) else 1
        root += weight * math.sqrt(max(0.0, c + sd[2] * z)) * math.exp(-z * z / 2)
    root *= h / math.sqrt(2 * math.pi)
    return a * a + sd[0] ** 2 + b + root + d


def judged(report):
    """The rows of the key's table of confirmations that the confirmation
    of report counts in."""
    text = report.split("\nConfirmation at ")[1]
    verdict = text.strip().splitlines()[-1]
    rows = ["within" if verdict.startswith("within:") else
            "outside" if verdict.startswith("outside:") else "no verdict"]
    if re.search(r"^- mean: .*: outside$", text, re.M):
        rows.append("outside: the mean")
    if re.search(r"^- S/N: .*: outside$", text, re.M):
        rows.append("outside: the S/N")
    return rows


class Cover:
    """How the intervals for the mean of doe-sim-analyze's predictions fare
    against the true mean: sure, a count for each row of the key's table,
    and close, the intervals whose ends lie too near the true mean to tell
    from their six printed digits."""

    def __init__(self):
        self.sure = dict.fromkeys(INTERVAL_ROWS, 0)
        self.close = 0

    def add(self, report):
        found = re.search(r"Prediction at A = (\S+), B = (\S+), C = (\S+), "
                          r"D = (\S+?) .*?^- mean: (.*?) \(", report, re.M | re.S)
        figures = re.match(r"(\S+) \+/- (\S+)$", found.group(5))
        if not figures:
            self.sure["no interval"] += 1
            return
        truth = true_mean_of(tuple(float(x) for x in found.groups()[:4]))
        mean, half = map(float, figures.groups())
        if abs(abs(truth - mean) - half) < 1e-5 * (abs(mean) + half):
            self.close += 1
        elif mean + half < truth:
            self.sure["lies below it"] += 1
        elif mean - half > truth:
            self.sure["lies above it"] += 1
        else:
            self.sure["covers the true mean"] += 1


def flat(text):
    """text with its lines joined and spaces squeezed."""
    return " ".join(text.split())


if __name__ == "__main__":
    TOOL, DOC, BATCH, ANALYZE = (sys.argv.pop(1) for _ in range(4))
    EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(DOC)), "..", "examples")
    with open(os.path.join(EXAMPLES, "l9.csv"), encoding="utf-8") as design:
        L9_ROWS = set(design.read().split()[1:])
    unittest.main()
