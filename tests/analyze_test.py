#!/usr/bin/env python3
"""Runs doe-sim-analyze as a student does: on results written by
doe-sim-batch in each separator, on small results files whose figures are
worked out here by hand or with Python's statistics module, on files it
cannot analyse, and with its arguments. Every test compares standard
output, standard error and the exit status.

Usage: analyze_test.py PATH-TO-DOE-SIM-BATCH PATH-TO-DOE-SIM-ANALYZE SOURCE-DIR
"""

import csv
import io
import math
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import unittest

import scratch

BATCH = ANALYZE = SOURCE = None
HEADER = "experiment,replicate,A,B,C,D,performance"
LEVELS = [(20, 30, 40), (-10, -5, 0), (16, 37, 95), (0, -3, -7)]
L9 = [(20, -10, 16, 0), (20, -5, 37, -3), (20, 0, 95, -7),
      (30, -10, 37, -7), (30, -5, 95, 0), (30, 0, 16, -3),
      (40, -10, 95, -3), (40, -5, 16, -7), (40, 0, 37, 0)]
KINDS = ["nominal", "variance", "smaller", "larger"]
FULL = [(a, b, c, d) for a in LEVELS[0] for b in LEVELS[1] for c in LEVELS[2]
        for d in LEVELS[3]]
USAGE = ("usage: doe-sim-analyze [--sn=KIND]\n"
         "                       [--csv=experiments|effects|anova|prediction|reading]\n"
         "                       [--at=LEVELS] [--from=LEVELS] [--design=FILE]\n"
         "                       [--confirm=FILE] [--negligible=DB] [--target=T]\n"
         "                       FILE...\n")


def analyze(args, stdin=b""):
    """Runs doe-sim-analyze on args; returns (stdout, stderr, exit status)
    as str, str, int."""
    proc = subprocess.run([ANALYZE, *args], input=stdin, capture_output=True,
                          timeout=120)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


def batch_at(second, rows, replicates, sep=","):
    """The results doe-sim-batch writes for rows at second (str)."""
    design = "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in rows)
    proc = subprocess.run([BATCH, "--sep=" + sep, "--second=%d" % second, "-",
                           str(replicates)], input=design.encode(),
                          capture_output=True, timeout=120)
    assert (proc.returncode, proc.stderr) == (0, b""), proc.stderr
    return proc.stdout.decode()


def results(experiments):
    """A results table of [(configuration, [performances])], numbered 1, 2, ...
    with commas."""
    lines = [HEADER]
    for e, (config, ys) in enumerate(experiments, 1):
        for r, y in enumerate(ys, 1):
            lines.append(",".join(map(str, (e, r, *config, y))))
    return "\n".join(lines) + "\n"


# The figures, worked out independently of the program: Python's
# statistics module (exact rational arithmetic, then rounded once) and the
# textbook formulas.

def runs_of(text, sep=","):
    """[(experiment, configuration, [performances])] of a results table, an
    experiment being consecutive rows with one number."""
    experiments = []
    for row in list(csv.reader(io.StringIO(text), delimiter=sep))[1:]:
        if sep == ";":
            row = [field.replace(",", ".") for field in row]
        e, config, y = int(row[0]), tuple(float(x) for x in row[2:6]), float(row[6])
        if experiments and experiments[-1][0] == e:
            experiments[-1][2].append(y)
        else:
            experiments.append((e, config, [y]))
    return experiments


def ratio(kind, ys):
    """The S/N of kind, in dB, or None where it is undefined."""
    n = len(ys)
    try:
        if kind == "nominal":
            return 10 * math.log10(statistics.mean(ys) ** 2 / statistics.variance(ys))
        if kind == "variance":
            return -10 * math.log10(statistics.variance(ys))
        if kind == "smaller":
            return -10 * math.log10(sum(y * y for y in ys) / n)
        return -10 * math.log10(sum(1 / (y * y) for y in ys) / n)
    except (statistics.StatisticsError, ValueError, ZeroDivisionError):
        return None


def level_averages(experiments, kind):
    """{(factor, level): (average of means or None, average of S/N or None)}."""
    table = {}
    for f, levels in enumerate(LEVELS):
        for level in levels:
            at = [ys for _, config, ys in experiments if config[f] == level]
            ratios = [r for r in (ratio(kind, ys) for ys in at) if r is not None]
            table["ABCD"[f], level] = (
                statistics.mean(statistics.mean(ys) for ys in at) if at else None,
                statistics.mean(ratios) if ratios else None)
    return table


def near(shown, exact):
    """Whether shown is exact with six significant digits, give or take one
    unit in the sixth digit (the program's sums are rounded on the way)."""
    if exact is None or shown == "":
        return shown == "" and exact is None
    if exact == 0:
        return float(shown) == 0
    unit = 10 ** (math.floor(math.log10(abs(exact))) - 5)
    return abs(float(shown) - exact) <= unit


def flat(text):
    """text with its lines joined and spaces squeezed: sentences as said,
    however they are wrapped."""
    return " ".join(text.split())


def number(text, sep):
    return text.replace(",", ".") if sep == ";" else text


def design_file(rows):
    """A design file of rows, with a header."""
    return "A,B,C,D\n" + "".join(",".join(map(str, r)) + "\n" for r in rows)


# A figure as the report writes it, and a configuration as it names one.
FIGURE = r"(-?[0-9.]+(?:e[-+][0-9]+)?)"
AT = r"A = (\S+), B = (\S+), C = (\S+), D = ([^ ,]+)"


def reported_predictions(report):
    """What the text report says of the prediction and the confirmations,
    as rows of --csv=prediction would: [kind, response, A, B, C, D, runs,
    value, low, high, observed, verdict], each figure as the report writes
    it, "" where it has none; an interval the report writes +/- a
    half-width has its ends as the pair (value, half-width)."""
    text = flat(report)
    at = re.search("Prediction at " + AT, text).groups()
    mean = re.search(r" - mean: (?:none|%s(?: \+/- %s)?)" % (FIGURE, FIGURE), text)
    sn = re.search(r" - S/N: (?:none|%s dB(?:, from %s to %s dB)?)" % (FIGURE, FIGURE, FIGURE),
                   text)
    value, half = (g or "" for g in mean.groups())
    rows = [["prediction", "mean", *at, "", value, *([(value, half)] * 2 if half else
                                                     ["", ""]), "", ""],
            ["prediction", "sn", *at, "", *(g or "" for g in sn.groups()), "", ""]]
    for block in text.split(" Confirmation at ")[1:]:
        head = re.match(AT + r" \(experiment \d+, (\d+) runs?\)", block).groups()
        figures = re.search(
            r" - mean: %s; (?:no prediction here|predicted %s(?:, with no error df to "
            r"give it an interval| \+/- %s(?:: (within|outside))?))"
            % (FIGURE, FIGURE, FIGURE), block).groups()
        observed, value, half, verdict = (g or "" for g in figures)
        rows.append(["confirmation", "mean", *head, value,
                     *([(value, half)] * 2 if half else ["", ""]), observed, verdict])
        figures = re.search(
            r" - S/N: (?:none \([^)]*\)|%s dB); (?:no prediction here|predicted %s dB"
            r"(?: \([^)]*\))?(?:, with no error df to give it an interval|, from %s to "
            r"%s dB(?:: (within|outside))?)?)" % (FIGURE, FIGURE, FIGURE, FIGURE),
            block).groups()
        observed, value, low, high, verdict = (g or "" for g in figures)
        rows.append(["confirmation", "sn", *head, value, low, high, observed, verdict])
    return rows


def shown_unit(shown):
    """A unit in the sixth significant digit of a figure as shown."""
    value = float(shown)
    return 0 if value == 0 else 10 ** (math.floor(math.log10(abs(value))) - 5)


class Folder(scratch.Folder):
    """A scratch folder for results files."""

    def assertTablesMatch(self, name, text, kind, sep=","):
        """The program's experiments and effects for the results file called
        name, of content text, are the figures worked out here."""
        experiments = runs_of(text, sep)
        out_sep = ";" if sep == ";" else ","
        out, err, code = analyze(["--sn=" + kind, "--csv=experiments", name])
        self.assertEqual((err, code), ("", 0), (name, kind))
        rows = list(csv.reader(io.StringIO(out), delimiter=out_sep))
        self.assertEqual(rows[0], "experiment A B C D runs mean sd sn".split())
        self.assertEqual(len(rows), 1 + len(experiments))
        for row, (e, config, ys) in zip(rows[1:], experiments):
            where = (name, kind, e)
            self.assertEqual([int(row[0])] + [float(x) for x in row[1:5]]
                             + [int(row[5])], [e, *config, len(ys)], where)
            sd = statistics.stdev(ys) if len(ys) > 1 else None
            for shown, exact in zip(row[6:], [statistics.mean(ys), sd,
                                              ratio(kind, ys)]):
                self.assertTrue(near(number(shown, sep), exact),
                                (where, shown, exact))
        out, err, code = analyze(["--sn=" + kind, "--csv=effects", name])
        self.assertEqual((err, code), ("", 0), (name, kind))
        rows = list(csv.reader(io.StringIO(out), delimiter=out_sep))
        self.assertEqual(rows[0], ["factor", "level", "mean", "sn"])
        averages = level_averages(experiments, kind)
        self.assertEqual([(r[0], float(r[1])) for r in rows[1:]],
                         list(averages), (name, kind))
        for row, (mean, sn) in zip(rows[1:], averages.values()):
            self.assertTrue(near(number(row[2], sep), mean), (name, kind, row, mean))
            self.assertTrue(near(number(row[3], sep), sn), (name, kind, row, sn))
        return out


# Experiments whose figures are known by hand: performances, then mean,
# sd and the S/N of each kind as doe-sim prints them, "" where undefined.
BY_HAND = [
    ((20, -10, 16, 0), [1, 2, 3], "2", "1", "6.0206", "0", "-6.69007", "3.43228"),
    ((30, -5, 37, -3), [4], "4", "", "", "", "-12.0412", "12.0412"),
    ((30, 0, 95, -7), [5, 5], "5", "0", "", "", "-13.9794", "13.9794"),
    ((40, -10, 37, 0), [-1, 1], "0", "1.41421", "", "-3.0103", "0", "0"),
    ((40, -5, 95, -3), [0, 2], "1", "1.41421", "-3.0103", "-3.0103", "-3.0103", ""),
    ((40, 0, 16, -7), [0, 0], "0", "0", "", "", "", ""),
]


class FiguresTest(Folder):

    def test_each_kind_by_hand_with_what_is_undefined_left_empty(self):
        text = results([(config, ys) for config, ys, *_ in BY_HAND])
        self.save("hand.csv", text)
        for k, kind in enumerate(KINDS):
            expected = "experiment,A,B,C,D,runs,mean,sd,sn\n" + "".join(
                "%d,%s,%d,%s,%s,%s\n" % (e, ",".join(map(str, config)), len(ys),
                                         mean, sd, sns[k])
                for e, (config, ys, mean, sd, *sns) in enumerate(BY_HAND, 1))
            self.assertEqual(analyze(["--sn=" + kind, "--csv=experiments",
                                      "hand.csv"]), (expected, "", 0), kind)
            # The level averages leave the undefined S/N out; a level whose
            # experiments have none has none.
            self.assertTablesMatch("hand.csv", text, kind)
        out, _, _ = analyze(["--csv=effects", "hand.csv"])
        self.assertIn("\nA,30,4.5,\n", out)
        self.assertIn("\nA,40,0.333333,-3.0103\n", out)

    def test_batch_results_in_each_separator(self):
        # The same runs, written with commas, semicolons and decimal commas,
        # and tabs, give the same figures; CSV comes out separated as the
        # results were (tabs give commas).
        effects = {}
        for sep, name in [(",", "comma"), (";", "semicolon"), ("tab", "tab")]:
            text = batch_at(1797327000, L9, 3, sep)
            self.save(name + ".csv", text)
            for kind in KINDS:
                effects[name, kind] = self.assertTablesMatch(
                    name + ".csv", text, kind, "\t" if sep == "tab" else sep)
        for kind in KINDS:
            self.assertEqual(effects["comma", kind], effects["tab", kind])
            self.assertEqual(
                effects["semicolon", kind],
                effects["comma", kind].replace(",", ";").replace(".", ","))
        self.assertIn(";", effects["semicolon", "nominal"])
        self.assertIn(",", effects["semicolon", "nominal"].split("\n")[1])

    def test_many_runs_of_one_configuration_keep_their_accuracy(self):
        # Runs around a large mean with a small spread: a sum of squares
        # would lose the spread; the figures stay those of the runs.
        ys = [1e6 + (i % 7) * 0.001 for i in range(20000)]
        text = results([((20, -10, 16, 0), ys), ((30, -5, 37, -3), ys[:3])])
        self.save("close.csv", text)
        self.assertTablesMatch("close.csv", text, "nominal")


class ReportTest(Folder):
    """The analysis for a person, whole."""

    def test_l9_at_a_second(self):
        self.save("l9-results.csv", batch_at(1797327000, L9, 3))
        self.assertEqual(analyze(["l9-results.csv"]), (L9_REPORT, "", 0))

    def test_confirmation_runs_outside_the_design(self):
        # The L9 run three times and then twice more at two configurations
        # it has not, the runs of each woven in among the L9's: with the
        # design named (of levels or of codes), the report is the L9's
        # alone, then each confirmation, in the order it came.
        l9 = batch_at(1797327000, L9, 3)
        extra = batch_at(1797327001, [(40, -10, 95, 0), (30, -10, 95, 0)], 2)
        header, *rows = l9.splitlines(keepends=True)
        first, second = [row.split(",", 1)[1] for row in extra.splitlines(True)[1:3]], \
            [row.split(",", 1)[1] for row in extra.splitlines(True)[3:5]]
        woven = (rows[:4] + ["11," + second[0]] + rows[4:20] + ["10," + first[0],
                 "10," + first[1]] + rows[20:] + ["11," + second[1]])
        self.save("l9.csv", l9)
        self.save("woven.csv", header + "".join(woven))
        self.save("design.csv", "A,B,C,D\n" + "".join(
            ",".join(map(str, r)) + "\n" for r in L9))
        self.save("coded.csv", "".join(
            ",".join(str(LEVELS[f].index(level) + 1) for f, level in enumerate(r)) + "\n"
            for r in L9))
        alone, _, _ = analyze(["l9.csv"])
        for design in ["design.csv", "coded.csv"]:
            out, err, code = analyze(["--design=" + design, "woven.csv"])
            self.assertEqual((err, code), ("", 0), design)
            blocks = out.split("\n\nConfirmation at ")
            self.assertEqual(blocks[0] + "\n", alone.replace("l9.csv", "woven.csv"), design)
            self.assertEqual([block.split(" (")[0] for block in blocks[1:]],
                             ["A = 30, B = -10, C = 95, D = 0",
                              "A = 40, B = -10, C = 95, D = 0"], design)
            self.assertIn("(experiment 11, 2 runs)", blocks[1])
            for args in [["--csv=effects"], ["--csv=anova"]]:
                self.assertEqual(analyze(args + ["--design=" + design, "woven.csv"]),
                                 analyze(args + ["l9.csv"]), (design, args))
        # Without the design, every run is in the tables.
        self.assertIn("woven.csv: 31 runs in 11 experiments",
                      analyze(["woven.csv"])[0])

    def test_missing_figures_and_an_unbalanced_design(self):
        self.save("hand.csv", results([(c, ys) for c, ys, *_ in BY_HAND]))
        self.assertEqual(analyze(["hand.csv"]), (HAND_REPORT, "", 0))

    def test_what_an_unbalanced_design_mixes(self):
        # Each note for its own way of being unbalanced; a balanced design
        # has none.
        full = [(a, b, c, d) for a in LEVELS[0] for b in LEVELS[1]
                for c in LEVELS[2] for d in LEVELS[3]]
        heading = ("The design is not balanced, so the level averages mix the "
                   "effects of the factors:\n")
        for name, design, notes in [
                ("L9", [(r, 2) for r in L9], None),
                ("full factorial", [(r, 2) for r in full], None),
                ("L9 and a confirmation run",
                 [(r, 2) for r in L9 + [(40, -10, 16, 0)]],
                 "- A's levels 20, 30, 40 come in 3, 3 and 4 experiments\n"
                 "- B's levels -10, -5, 0 come in 4, 3 and 3 experiments\n"
                 "- C's levels 16, 37, 95 come in 4, 3 and 3 experiments\n"
                 "- D's levels 0, -3, -7 come in 4, 3 and 3 experiments\n"),
                # Runs at a configuration of the L9 are more of its runs.
                ("L9 and its last row again", [(r, 2) for r in L9 + [L9[8]]],
                 "- the experiments have from 2 to 4 runs, so their means and "
                 "S/N are not equally sure; fewer than 4: " + ", ".join(
                     "experiment %d (2 runs)" % e for e in range(1, 9)) + "\n"),
                ("one factor at a time", [((20, -10, 16, 0), 2),
                                          ((30, -10, 16, 0), 2),
                                          ((40, -10, 16, 0), 2)],
                 "- B was run at -10 only, so its effect does not show\n"
                 "- C was run at 16 only, so its effect does not show\n"
                 "- D was run at 0 only, so its effect does not show\n"),
                ("levels even, pairs not", [(r, 2) for r in
                                            [(20, -10, 16, 0), (30, -5, 37, -3),
                                             (40, 0, 95, -7)]],
                 "- the pairs of levels do not come together equally often: "
                 "A with B, A with C, A with D, B with C, B with D, C with D\n"),
                ("replicates not equal", [(r, 2 + (i == 4)) for i, r in enumerate(L9)],
                 "- the experiments have from 2 to 3 runs, so their means and "
                 "S/N are not equally sure; fewer than 3: " + ", ".join(
                     "experiment %d (2 runs)" % e for e in [1, 2, 3, 4, 6, 7, 8, 9])
                 + "\n")]:
            text = batch_at(7, [r for r, _ in design], 3)
            lines = text.splitlines(keepends=True)
            kept = [lines[0]]
            for e, (_, runs) in enumerate(design, 1):
                kept += lines[1 + 3 * (e - 1):1 + 3 * (e - 1) + runs]
            self.save("design.csv", "".join(kept))
            out, err, code = analyze(["design.csv"])
            self.assertEqual((err, code), ("", 0), name)
            if name == "one factor at a time":
                # B, C and D have one level each: no delta, no rank.
                self.assertRegex(out, r"\ndelta +[0-9.]+ +- +- +-\nrank +1 +- +- +-\n")
            if notes is None:
                self.assertNotIn("not balanced", out, name)
            else:
                paragraph = out[out.index("The design is not balanced"):]
                self.assertEqual(flat(paragraph.split("\n\n")[0]),
                                 flat(heading + notes), name)

    def test_two_step_reading(self):
        # Runs made up so that A sets the spread and B, C and D move the
        # mean by 30, 20 and 10 with the same spread: B is the adjustment
        # factor. With C's S/N delta made large too, B still is; with
        # every S/N delta large, none is.
        def make(spread_of, copies=333):
            experiments = []
            for config in L9:
                a, b, c, d = (LEVELS[f].index(config[f]) for f in range(4))
                mean = 1000 + 30 * b + 20 * c + 10 * d
                # B, C and D widen the spread a little, so that their
                # first levels have the highest S/N.
                s = spread_of(a, b, c, d) * mean * (1 + 0.001 * (b + c + d))
                # Enough runs that an S/N strays by a tenth of a decibel or
                # so, and an effect below 1 dB can be shown small.
                experiments.append((config, [mean - s, mean, mean + s] * copies))
            return results(experiments)

        adjustment = (r"2\. Adjustment factor: B, whose effect on the mean \(60\) "
                      r"is real \(p [<=] [0-9.]+\) while its effect on S/N is "
                      r"small \(at most [0-9.]+ dB\); set the others as in step 1, "
                      r"and B to bring the mean onto its target Prediction at ")
        for name, spread_of, kinds, real in [
                ("A sets the spread", lambda a, b, c, d: 0.01 * (1 + a),
                 {"nominal": "A = 20, B = -10, C = 16, D = 0",
                  "variance": "A = 20, B = -10, C = 16, D = 0"}, "A"),
                ("A and C", lambda a, b, c, d: 0.01 * (1 + a) * (1 + 0.5 * c),
                 {"nominal": "A = 20, B = -10, C = 16, D = 0"}, "AC")]:
            self.save("made.csv", make(spread_of))
            for kind, best in kinds.items():
                out, err, code = analyze(["--sn=" + kind, "made.csv"])
                self.assertEqual((err, code), ("", 0), (name, kind))
                self.assertIn("Two-step reading (an effect is real where p < 0.05, "
                              "small where its 95% bound\nis within 1 dB):\n"
                              "1. Levels of highest S/N: " + best + "\n", out,
                              (name, kind))
                for factor in "ABCD":
                    claim = (r"- %s's effect on S/N \([0-9.]+ dB\) is " % factor +
                             (r"real \(p < 0\.0001\) -" if factor in real else
                              r"(real \(p [<=] [0-9.]+\) but )?small \(at most [0-9.]+ "
                              r"dB, within the 1 dB margin\): any level will do for the "
                              r"S/N; choose by cost [-2]"))
                    self.assertRegex(flat(out), claim, (name, kind, factor))
                self.assertRegex(flat(out), adjustment, (name, kind))
        # Every S/N delta large, and the spread with it: nothing stands out.
        self.save("made.csv", make(lambda a, b, c, d: 0.01 * (1 + a + b + c + d), 1))
        out, _, _ = analyze(["--sn=nominal", "made.csv"])
        self.assertIn(" 2. No factor is yet shown to be an adjustment factor, one whose "
                      "effect on the mean is real and on the S/N small: no factor moves "
                      "the mean beyond the noise Prediction at ", flat(out))
        # B moves the mean and the spread alike: no adjustment factor.
        self.save("made.csv", make(lambda a, b, c, d: 0.01 * (1 + 3 * b), 1))
        out, _, _ = analyze(["--sn=nominal", "made.csv"])
        self.assertIn(" 2. No factor is yet shown to be an adjustment factor, one whose "
                      "effect on the mean is real and on the S/N small: the factors that "
                      "move the mean beyond the noise (B) move the S/N beyond it too "
                      "Prediction at ", flat(out))
        # Smaller- and larger-the-better have no second step.
        for kind in ["smaller", "larger"]:
            out, _, _ = analyze(["--sn=" + kind, "made.csv"])
            self.assertRegex(flat(out), r" Levels of highest S/N \(an effect is real "
                             r"where p < 0\.05, small where its 95% bound is within 1 "
                             r"dB\): A = \S+, B = \S+, C = \S+, D = \S+"
                             r"( - [ABCD]'s effect on S/N [^-]+){4} Prediction at ")
            self.assertNotIn("Two-step", out)
        # Without a single S/N there is no reading at all.
        self.save("once.csv", batch_at(7, L9, 1))
        out, _, _ = analyze(["once.csv"])
        self.assertIn("\n\nNo experiment has an S/N (a single run, or no spread)."
                      "\n\nAnalyses of variance", out)
        self.assertNotIn("Two-step", out)
        self.assertNotIn("Levels of highest S/N", out)
        # Nor any levels of step 1 to predict at: the mean is predicted
        # only where asked.
        self.assertTrue(out.endswith(
            "\n\nNo levels of step 1, and so no prediction there: no experiment has "
            "an S/N, and\nan S/N needs two or more runs at a configuration.\n"
            "Run each configuration two or more times (doe-sim-batch's\n"
            "REPLICATES), or give --at=LEVELS to predict the mean elsewhere.\n"), out)
        self.assertNotIn("Prediction at", out)
        out, _, _ = analyze(["--csv=prediction", "once.csv"])
        self.assertEqual(out, "kind,response,A,B,C,D,runs,value,low,high,observed,verdict\n")
        out, _, _ = analyze(["--at=A=40,B=0,C=16,D=-3", "once.csv"])
        self.assertIn("\n\nPrediction at A = 40, B = 0, C = 16, D = -3, with 95%", out)
        self.assertNotIn("No levels of step 1", out)


FULL = [(a, b, c, d) for a in LEVELS[0] for b in LEVELS[1] for c in LEVELS[2]
        for d in LEVELS[3]]


def at_arg(config):
    return "--at=" + ",".join("%s=%s" % ("ABCD"[f], v) for f, v in enumerate(config))


def predicted(out, figure):
    """The number the prediction gives of figure ("mean", "S/N"), or the
    text in its place."""
    text = flat(out[out.index("\nPrediction at "):])
    return text.split("- %s: " % figure, 1)[1].split(" ", 1)[0]


def additive(experiments, kept, config, figure):
    """The main-effects model's value at config of a balanced design: the
    grand average of figure(ys) plus each kept factor's level average's
    departure from it."""
    values = [(c, figure(ys)) for _, c, ys in experiments]
    grand = statistics.mean(v for _, v in values)
    return grand + sum(statistics.mean(v for c, v in values if c[f] == config[f]) - grand
                       for f in kept)


class ModelTest(Folder):
    """The main-effects model fitted whatever levels were run."""

    def test_a_prediction_wherever_every_level_was_run(self):
        # The full factorial without one of A's levels, run twice: each
        # configuration whose levels were all run has its prediction, the
        # level averages' sum of every factor, for the mean and for the
        # S/N, whichever level is missing; one at the level
        # missing has none.
        for missing in LEVELS[0]:
            rows = [r for r in FULL if r[0] != missing]
            text = batch_at(11, rows, 2)
            self.save("two-levels.csv", text)
            experiments = runs_of(text)
            anova, _, _ = analyze(["--csv=anova", "two-levels.csv"])
            self.assertIn("\nmean,A,1,", anova, missing)
            run = max(a for a in LEVELS[0] if a != missing)
            for config in [(run, 0, 37, -7), (min(a for a in LEVELS[0] if a != missing),
                                              -10, 16, 0)]:
                out, err, code = analyze([at_arg(config), "two-levels.csv"])
                self.assertEqual((err, code), ("", 0), (missing, config))
                for figure, of, response in [
                        ("mean", statistics.mean, "mean"),
                        ("S/N", lambda ys: ratio("variance", ys), "sn")]:
                    exact = additive(experiments, range(4), config, of)
                    self.assertRegex(predicted(out, figure), r"^-?[0-9]",
                                     (missing, config, figure))
                    self.assertTrue(near(predicted(out, figure), exact),
                                    (missing, config, figure, predicted(out, figure), exact))
            out, _, _ = analyze([at_arg((missing, 0, 37, -7)), "two-levels.csv"])
            for figure in ["mean", "S/N"]:
                self.assertNotRegex(predicted(out, figure), r"[0-9]", (missing, figure))


    def test_no_prediction_at_a_level_never_run(self):
        # --at a level that no run had: no figure for it, whether its
        # factor was run at one level only, kept without it, or pooled
        # (D below has no effect at all); beside it, a configuration whose
        # levels were all run has one.
        no_d = []
        for a, b, c, d in FULL:
            if d == -7:
                continue
            i = LEVELS[0].index(a) * 9 + LEVELS[1].index(b) * 3 + LEVELS[2].index(c)
            mean = 1000 + 100 * i + (i * 7 % 5)
            no_d.append(((a, b, c, d), [mean - 1 - i % 3, mean + 1 + i % 3]))
        for name, text, never, run, pooled in [
                ("A at 20 only",
                 batch_at(12, [(20, b, c, d) for _, b, c, d in L9], 3),
                 (30, -5, 37, -3), (20, -5, 37, -3), None),
                ("A without 30", batch_at(13, [r for r in FULL if r[0] != 30], 2),
                 (30, -5, 37, -3), (40, -5, 37, -3), None),
                ("D without -7, pooled", results(no_d),
                 (30, -5, 37, -7), (30, -5, 37, -3), "D (pooled)")]:
            self.save("levels.csv", text)
            for config, number in [(never, False), (run, True)]:
                out, err, code = analyze([at_arg(config), "levels.csv"])
                self.assertEqual((err, code), ("", 0), name)
                if pooled:
                    self.assertEqual(out.count("\n" + pooled + " "), 2, name)
                for figure in ["mean", "S/N"]:
                    (self.assertRegex if number else self.assertNotRegex)(
                        predicted(out, figure), r"[0-9]", (name, config, figure))


class TinyPTest(Folder):
    """A p too small for a double."""

    def test_a_p_below_1e_minus_300(self):
        # The L9, five runs each 1e-9 apart, the means moved by 100, 20,
        # 10 and 5 a level of A, B, C and D: each F is near 1e22 with 36
        # error df, and its p below the smallest double. The table shows
        # "< 1e-300", its CSV 1e-300 (in each separator); the reading,
        # "p < 0.0001".
        experiments = []
        for config in L9:
            mean = 1000 + sum(step * LEVELS[f].index(config[f])
                              for f, step in enumerate([100, 20, 10, 5]))
            experiments.append((config, [mean + r * 1e-9 for r in range(-2, 3)]))
        text = results(experiments)
        self.save("tiny.csv", text)
        self.save("tiny-semicolons.csv", text.replace(",", ";"))
        out, err, code = analyze(["tiny.csv"])
        self.assertEqual((err, code), ("", 0))
        table = out[out.index("Analysis of variance of the means"):]
        for row in ["A              2      300000      150000 6.00013e+22    < 1e-300     95.0119",
                    "D              2         750         375 1.50003e+20    < 1e-300     0.23753"]:
            self.assertIn("\n" + row + "\n", table)
        self.assertEqual(out.count("1e-300"), 4)
        # The reading gives a p as small as "p < 0.0001", never the table's
        # bound: with a margin wide enough to call the S/N effects small,
        # the adjustment factor's p on the mean.
        wide, err, code = analyze(["--negligible=100", "tiny.csv"])
        self.assertEqual((err, code), ("", 0))
        self.assertIn("Adjustment factor: A, whose effect on the mean (200) is real "
                      "(p < 0.0001)", flat(wide))
        self.assertEqual(wide.count("1e-300"), 4)
        for name, sep in [("tiny.csv", ","), ("tiny-semicolons.csv", ";")]:
            csv_out, err, code = analyze(["--csv=anova", name])
            self.assertEqual((err, code), ("", 0), name)
            rows = list(csv.reader(io.StringIO(csv_out), delimiter=sep))
            self.assertEqual([row[6] for row in rows[1:5]], ["1e-300"] * 4, name)
            figures = "mean A 2 300000 150000 6.00013e+22 1e-300 95.0119".split()
            self.assertEqual(rows[1], [f.replace(".", ",") if sep == ";" else f
                                       for f in figures], name)
            self.assertEqual(rows[5][6], "", name)


def anova_blocks(out):
    """{title: (rows {source: df}, notes flattened)} of each analysis of
    variance in a report."""
    blocks = {}
    for block in out.split("\n\n"):
        if not block.startswith("Analysis of variance of ") or "too few" in block:
            continue
        lines = block.split("\n")
        rows, notes = {}, []
        for line in lines[2:]:
            row = re.match(r"([A-D](?: \(pooled\))?|error|total) +(\d+) ", line)
            if len(rows) < 6 and row:
                rows[row[1]] = int(row[2])
            else:
                notes.append(line)
        blocks[lines[0].split(" (")[0]] = rows, flat("\n".join(notes))
    return blocks


class NotesTest(Folder):
    """What the notes under an analysis of variance say its error holds."""

    def test_the_parts_of_the_error_add_up_to_its_row(self):
        # The error's df as its row gives them, then each part's (pure
        # error, lack of fit, the factors pooled into it as their rows
        # give them), which add up to the error's: before pooling and
        # after, of smallest SS and of MS below the error's, and both.
        both = [(20, 0, 16, 0), (30, -5, 95, -3), (30, -10, 95, -7), (40, -5, 95, 0),
                (20, -5, 16, -7), (30, -5, 37, 0), (30, -5, 37, -3), (40, 0, 37, 0),
                (20, 0, 37, -3), (20, -5, 16, -3), (20, 0, 16, -3), (40, 0, 16, -3)]
        seen = set()
        for name, text in [
                ("L9 x 3", batch_at(1797327000, L9, 3)),
                ("L9 once", batch_at(5, L9, 1)),
                ("A at 30 and 40", batch_at(11, [r for r in FULL if r[0] != 20], 2)),
                ("twelve configurations", batch_at(3, both, 2)),
                ("by hand", results([(c, ys) for c, ys, *_ in BY_HAND])),
                ("one experiment", batch_at(5, L9[:1], 2))]:
            self.save("notes.csv", text)
            out, err, code = analyze(["--sn=nominal", "notes.csv"])
            self.assertEqual((err, code), ("", 0), name)
            for title, (rows, notes) in anova_blocks(out).items():
                where = (name, title, notes)
                error = rows["error"]
                if error == 0:
                    self.assertTrue(notes.startswith("The error has no df."), where)
                    seen.add("no df")
                    continue
                self.assertTrue(notes.startswith("The error (%d df) " % error), where)
                first = notes.split(". ")[0]
                parts = [int(n) for n in re.findall(r"\((\d+) df\)", first)][1:]
                pooled = {source.split()[0]: df for source, df in rows.items()
                          if source.endswith("(pooled)")}
                self.assertEqual(sorted(re.findall(r"\b([ABCD]) \((\d+) df\)", first)),
                                 [(f, str(df)) for f, df in pooled.items()], where)
                if parts:
                    self.assertEqual(sum(parts), error, where)
                else:
                    # One part alone, its df the error's.
                    self.assertRegex(first, r"^The error \(\d+ df\) is (pure error|lack "
                                     r"of fit): ", where)
                for kind, said in [("pure", "pure error"), ("lack", "lack of fit"),
                                   ("smallest SS", "of smallest SS, to give the error "
                                    "at least half of the %d df" % rows["total"]),
                                   ("below", "for an MS below the error's")]:
                    if said in first:
                        seen.add(kind)
                if "of smallest SS" in first and "below the error's" in first:
                    seen.add("both")
        self.assertEqual(seen, {"no df", "pure", "lack", "smallest SS", "below", "both"})


class PoolingTest(Folder):
    """A factor whose MS is the error's."""

    def test_an_ms_equal_to_the_errors_is_not_pooled(self):
        # The L9, three runs each at mean - 1.5, mean and mean + 1.5: an
        # error MS of 2.25 over 18 df. D moves the mean by -0.5 k, 0 and
        # 0.5 k: an MS of 2.25 k^2, the error's at k = 1, where D is kept
        # with an F of 1; a little below, pooled.
        for k, row, note in [
                (1, "D              2         4.5        2.25           1", None),
                (0.999, "D (pooled)     2       4.491      2.2455           -",
                 "D (2 df), pooled into it for an MS below the error's")]:
            experiments = []
            for config in L9:
                mean = 1000 + sum(step * LEVELS[f].index(config[f])
                                  for f, step in enumerate([100, 20, 7]))
                mean += (LEVELS[3].index(config[3]) - 1) * 0.5 * k
                experiments.append((config, [mean - 1.5, mean, mean + 1.5]))
            self.save("equal.csv", results(experiments))
            out, err, code = analyze(["equal.csv"])
            self.assertEqual((err, code), ("", 0), k)
            table = out[out.index("Analysis of variance of the means"):]
            table = table[:table.index("\n\n")]
            self.assertIn("\n" + row + " ", table, k)
            self.assertIn("\nerror         %d " % (18 if note is None else 20), table, k)
            self.assertEqual(table.count("(pooled)"), 0 if note is None else 1, k)
            if note:
                self.assertIn(note, flat(table), k)


class ReadingCsvTest(Folder):
    """--csv=reading gives each factor's role and level as the text
    reading gives them."""

    def test_roles_as_the_reading_words_them(self):
        self.save("hundred.csv", batch_at(1797327000, L9, 100))
        self.save("once.csv", batch_at(7, L9, 1))
        for margin, roles in [
                ("1", {"A": "robustness", "B": "undecided", "C": "robustness",
                       "D": "undecided"}),
                ("2", {"A": "robustness", "B": "adjustment", "C": "negligible",
                       "D": "negligible"})]:
            out, err, code = analyze(["--negligible=" + margin, "--csv=reading",
                                      "hundred.csv"])
            self.assertEqual((err, code), ("", 0), margin)
            text, _, _ = analyze(["--negligible=" + margin, "hundred.csv"])
            reading = flat(text.partition("Two-step reading")[2].partition("Prediction at")[0])
            best = dict(re.findall(r"([ABCD]) = (-?\d+)",
                                   reading.partition("Levels of highest S/N: ")[2]
                                   .partition(" - ")[0]))
            lines = out.splitlines()
            self.assertEqual(lines[0], "factor,role,level")
            self.assertEqual([line.split(",")[:2] for line in lines[1:]],
                             [[f, roles[f]] for f in "ABCD"], margin)
            for f, role, level in (line.split(",") for line in lines[1:]):
                claim = re.search(r"- %s's effect on S/N \(\S+ dB\) is (.*?)(?= - |$)" % f,
                                  reading).group(1)
                said = {"robustness": r"^real \(p [<=] [0-9.]+\)$",
                        "undecided": r"^not shown",
                        "adjustment": r"small \(at most",
                        "negligible": r"small \(at most"}[role]
                self.assertRegex(claim, said, (margin, f))
                self.assertEqual(level, best[f] if role in ("robustness", "undecided") else "",
                                 (margin, f))
                self.assertEqual("2. Adjustment factor: %s," % f in reading,
                                 role == "adjustment", (margin, f))
        # Without an S/N, no reading: the header alone.
        out, _, _ = analyze(["--csv=reading", "once.csv"])
        self.assertEqual(out, "factor,role,level\n")


class TargetTest(Folder):
    """--target: how far each factor moves the mean, and which brings it
    onto the target."""

    def test_the_factor_that_reaches_the_target(self):
        # The L9 run 400 times: A sets the spread, B, C and D shift the
        # mean and leave it, and B is shown to be the adjustment factor.
        # Each factor's levels give the main-effects model's means, the
        # others at the levels of step 1; a target within B's reach is met
        # at B's nearest level, one beyond it is said to be, with the
        # factor whose levels span it, or with none.
        text = batch_at(1797327000, L9, 400)
        self.save("long.csv", text)
        experiments = runs_of(text)
        out, _, _ = analyze(["long.csv"])
        step_one = re.search(r"Levels of highest S/N: " + AT, flat(out)).groups()
        at = [float(x) for x in step_one]
        means = [[additive(experiments, range(4),
                           tuple(level if g == f else at[g] for g in range(4)),
                           statistics.mean)
                  for level in LEVELS[f]] for f in range(4)]
        self.assertIn("2. Adjustment factor: B, ", out)
        for target, verdict, level in [
                (means[1][1] + 0.1, r"The adjustment factor B brings the mean nearest the "
                 r"target at B = -5: \S+, 0\.1\d* off", "-5"),
                (means[1][2] - 0.1, r"The adjustment factor B brings the mean nearest the "
                 r"target at B = 0: ", "0"),
                (means[0][1] - 5, r"The adjustment factor B's levels do not reach the "
                 r"target; A's levels span it \(the nearest, A = 30: \S+, 5 off\), but its "
                 r"effect on S/N is real: setting A for the target gives up the S/N of "
                 r"step 1", "0"),
                (max(means[0]) + 100, r"The adjustment factor B's levels do not reach the "
                 r"target; no factor's levels span it: the nearest is A = 40: ", "0")]:
            out, err, code = analyze(["--target=%r" % target, "long.csv"])
            self.assertEqual((err, code), ("", 0), target)
            text = flat(out)
            self.assertRegex(text, verdict, target)
            for f in range(4):
                self.assertRegex(text, " - %s: %s" % ("ABCD"[f], ", ".join(
                    r"(\S+) at %s" % level for level in LEVELS[f])), target)
                shown = re.search(" - %s: %s" % ("ABCD"[f], ", ".join(
                    r"(\S+) at %s" % level for level in LEVELS[f])), text).groups()
                for got, exact in zip(shown, means[f]):
                    self.assertTrue(near(got, exact), (target, f, got, exact))
            reading, _, _ = analyze(["--target=%r" % target, "--csv=reading", "long.csv"])
            # The adjustment factor's level is the one nearest the target
            # where its levels reach it, else its nearest all the same.
            self.assertIn("\nB,adjustment,%s\n" % level, reading, target)
        # Without a target, no level for the adjustment factor.
        reading, _, _ = analyze(["--csv=reading", "long.csv"])
        self.assertIn("\nB,adjustment,\n", reading)

    def test_no_adjustment_factor_and_bad_targets(self):
        # The L9 run three times shows no adjustment factor: A alone can
        # move the mean far, at the cost of the S/N.
        self.save("l9.csv", batch_at(1797327000, L9, 3))
        out, err, code = analyze(["--target=900", "l9.csv"])
        self.assertEqual((err, code), ("", 0))
        self.assertRegex(flat(out), r" Target 900: at the levels of step 1 the mean is "
                         r"predicted at \S+; each factor's levels, the others as in "
                         r"step 1, give: - A: .* No adjustment factor is shown to bring "
                         r"the mean onto the target; A's levels span it \(the nearest, "
                         r"A = 30: ")
        self.assertNotIn("Target", analyze(["l9.csv"])[0])
        for args, message in [
                (["--target=abc"], "--target must be a number from -1e+100 to 1e+100, "
                                   "not 'abc'"),
                (["--target=1e101"], "--target must be a number from -1e+100 to 1e+100, "
                                     "not '1e101'"),
                (["--target=inf"], "--target must be a number from -1e+100 to 1e+100, "
                                   "not 'inf'"),
                (["--sn=smaller", "--target=3"], "--target is for a nominal-the-best "
                 "S/N (--sn=nominal or variance), whose reading has a step 2")]:
            self.assertEqual(analyze(args + ["l9.csv"]),
                             ("", "doe-sim-analyze: " + message + "\n" + USAGE, 2), args)
        self.assertEqual(analyze(["--design=-", "-"], b"A,B,C,D\n20,-10,16,0\n"),
                         ("", "doe-sim-analyze: --design=- and a results FILE of - cannot "
                          "both read standard input\n" + USAGE, 2))


class ConfirmTest(Folder):
    """Confirmation runs given apart, with --confirm, and the prediction as
    CSV."""

    def assertPredictionCsvMatches(self, args, sep=","):
        """--csv=prediction with args gives, row by row, what the text
        report with args says; returns the rows."""
        report, err, code = analyze(args)
        self.assertEqual((err, code), ("", 0), args)
        out, err, code = analyze(["--csv=prediction"] + args)
        self.assertEqual((err, code), ("", 0), args)
        rows = list(csv.reader(io.StringIO(out), delimiter=sep))
        self.assertEqual(out.split("\n")[0], sep.join(
            "kind response A B C D runs value low high observed verdict".split()))
        expected = reported_predictions(report)
        self.assertEqual(len(rows), 1 + len(expected), (args, out))
        for row, want in zip(rows[1:], expected):
            where = (args, row, want)
            row = [number(field, sep) for field in row]
            self.assertEqual(row[:8] + row[10:], want[:8] + want[10:], where)
            for shown, end, sign in zip(row[8:10], want[8:10], [-1, 1]):
                if not isinstance(end, tuple):
                    self.assertEqual(shown, end, where)
                    continue
                # The ends of value +/- half, from the figures unrounded.
                value, half = end
                self.assertLessEqual(abs(float(shown) - (float(value) + sign * float(half))),
                                     shown_unit(value) + shown_unit(half) +
                                     shown_unit(shown), where)
        return rows

    def test_a_confirmation_at_a_row_of_the_design(self):
        # The full factorial run twice, and the levels of step 1, a row of
        # it, run three times after: in the results, those runs are three
        # more of that experiment's, and no verdict can be given; apart,
        # with --confirm, they are a confirmation.
        full = batch_at(1797327000, FULL, 2)
        conf = batch_at(1797327001, [(40, -10, 16, 0)], 3)
        self.save("full.csv", full)
        self.save("design.csv", design_file(FULL))
        self.save("conf.csv", conf)
        self.save("both.csv", full + "".join(
            "82" + row[row.index(","):] for row in conf.splitlines(True)[1:]))
        alone, _, _ = analyze(["full.csv"])
        out, err, code = analyze(["--confirm=conf.csv", "full.csv"])
        self.assertEqual((err, code), ("", 0))
        self.assertTrue(out.startswith(alone + "\nConfirmation at A = 40, B = -10, "
                                       "C = 16, D = 0 (experiment 1, 3 runs), "), out)
        block = flat(out[len(alone):])
        ys = [y for _, _, runs in runs_of(conf) for y in runs]
        observed = re.search(r"- mean: (\S+); .* - S/N: (\S+) dB; ", block).groups()
        self.assertTrue(near(observed[0], statistics.mean(ys)), observed)
        self.assertTrue(near(observed[1], ratio("variance", ys)), observed)
        self.assertRegex(block, r"(within: no evidence against the additive model|"
                                r"outside: look for interactions or more noise "
                                r"than measured)$")
        # With the design named, the same: none of the results is outside
        # it. In the tables, nothing of the confirmation.
        self.assertEqual(analyze(["--design=design.csv", "--confirm=conf.csv",
                                  "full.csv"]), (out, "", 0))
        for table in ["effects", "anova", "experiments"]:
            self.assertEqual(analyze(["--csv=" + table, "--confirm=conf.csv", "full.csv"]),
                             analyze(["--csv=" + table, "full.csv"]), table)
        # In the results, the runs are the experiment's, design or not.
        for args in [["both.csv"], ["--design=design.csv", "both.csv"]]:
            out, err, code = analyze(args)
            self.assertEqual((err, code), ("", 0), args)
            self.assertIn("both.csv: 165 runs in 81 experiments, 2 to 5 runs each", out)
            self.assertNotIn("Confirmation at", out, args)
            self.assertNotRegex(out, r"\n(within|outside|cannot be compared): ", args)
        # A confirmation far from the prediction is outside.
        self.save("far.csv", HEADER + "\n1,1,40,-10,16,0,3000\n1,2,40,-10,16,0,3010\n")
        out, _, _ = analyze(["--confirm=far.csv", "full.csv"])
        self.assertTrue(out.endswith("\noutside: look for interactions or more noise "
                                     "than measured\n"), out)
        rows = self.assertPredictionCsvMatches(["--confirm=far.csv", "full.csv"])
        self.assertEqual([row[:2] + row[11:] for row in rows[1:4]],
                         [["prediction", "mean", ""], ["prediction", "sn", ""],
                          ["confirmation", "mean", "outside"]])

    def test_the_design_s_confirmations_then_the_file_s(self):
        # The L9 with two confirmations woven in, found by --design, and
        # --confirm's at a row of the L9, numbered as the results' last
        # run, which ran elsewhere: each file's numbers are its own.
        l9 = batch_at(1797327000, L9, 3)
        extra = batch_at(1797327001, [(40, -10, 95, 0), (30, -10, 95, 0)], 2)
        header, *rows = l9.splitlines(keepends=True)
        extra = extra.splitlines(keepends=True)[1:]
        self.save("woven.csv", header + "".join(
            rows[:4] + ["10" + extra[0][1:]] + rows[4:] + ["10" + extra[1][1:],
                                                           "11" + extra[2][1:]]))
        self.save("design.csv", design_file(L9))
        conf = batch_at(1797327002, [L9[0]], 3).replace("\n1,", "\n11,")
        self.save("conf.csv", conf)
        out, err, code = analyze(["--design=design.csv", "--confirm=conf.csv",
                                  "woven.csv"])
        self.assertEqual((err, code), ("", 0))
        self.assertEqual(re.findall(r"\nConfirmation at (.*) \(experiment (\d+), "
                                    r"(\d) runs?\)", out),
                         [("A = 40, B = -10, C = 95, D = 0", "10", "2"),
                          ("A = 30, B = -10, C = 95, D = 0", "11", "1"),
                          ("A = 20, B = -10, C = 16, D = 0", "11", "3")])
        alone, _, _ = analyze(["--design=design.csv", "woven.csv"])
        self.assertTrue(out.startswith(alone + "\nConfirmation at A = 20, B = -10, "
                                       "C = 16, D = 0 (experiment 11, 3 runs)"), out)
        rows = self.assertPredictionCsvMatches(["--design=design.csv",
                                                "--confirm=conf.csv", "woven.csv"])
        self.assertEqual([row[:7] for row in rows[7:]],
                         [["confirmation", response, "20", "-10", "16", "0", "3"]
                          for response in ["mean", "sn"]])
        # From standard input, the same.
        self.assertEqual(analyze(["--design=design.csv", "--confirm=-", "woven.csv"],
                                 conf.encode()), (out, "", 0))

    def test_prediction_csv_is_the_reports_figures(self):
        # In each separator, at the levels of step 1 or of --at, with
        # figures missing: a single run has no S/N, and the runs made by
        # hand predict none.
        self.save("hand.csv", results([(c, ys) for c, ys, *_ in BY_HAND]))
        self.save("one.csv", HEADER + "\n1,1,20,-10,16,0,2.5\n2,1,40,-5,95,-3,7\n")
        tables = {}
        for sep in [",", ";", "tab"]:
            self.save("full.csv", batch_at(1797327000, FULL, 2, sep))
            self.save("conf.csv", batch_at(1797327001, [(40, -10, 16, 0),
                                                       (20, 0, 95, -7)], 3, sep))
            out_sep = ";" if sep == ";" else ","
            for args in [["full.csv"], ["--confirm=conf.csv", "full.csv"],
                         ["--at=A=20,B=0,C=95,D=-7", "--confirm=one.csv", "full.csv"]]:
                rows = self.assertPredictionCsvMatches(args, out_sep)
                self.assertEqual([row[:2] for row in rows[1:3]],
                                 [["prediction", "mean"], ["prediction", "sn"]])
                self.assertTrue(all(row[6] == "" and row[7] != "" and row[8] != ""
                                    for row in rows[1:3]), rows)
                tables[sep, len(args)] = analyze(["--csv=prediction"] + args)[0]
        # The same runs in each separator: the same table, with decimal
        # commas after semicolons.
        for args in [1, 2, 3]:
            self.assertEqual(tables["tab", args], tables[",", args])
            self.assertEqual(tables[";", args],
                             tables[",", args].replace(",", ";").replace(".", ","))
        self.assertRegex(tables[";", 1], r"\nprediction;mean(;-?\d+){4};(;\d+,\d+){3};;\n")
        self.assertIn("confirmation,sn,20,-10,16,0,1,", "".join(
            ",".join(row) + "\n" for row in self.assertPredictionCsvMatches(
                ["--confirm=one.csv", "full.csv"])))
        # No S/N observed of a single run: only the levels, the runs and
        # the S/N predicted.
        rows = self.assertPredictionCsvMatches(["--confirm=one.csv", "hand.csv"])
        self.assertEqual([row[:7] + [bool(field) for field in row[7:]] for row in rows[1:]], [
            ["prediction", "mean", "20", "-10", "16", "0", "", True, True, True, False, False],
            ["prediction", "sn", "20", "-10", "16", "0", "", True, True, True, False, False],
            ["confirmation", "mean", "20", "-10", "16", "0", "1", True, True, True, True, True],
            ["confirmation", "sn", "20", "-10", "16", "0", "1", True, False, False, False, False],
            ["confirmation", "mean", "40", "-5", "95", "-3", "1", True, True, True, True, True],
            ["confirmation", "sn", "40", "-5", "95", "-3", "1", True, False, False, False, False]])

    def test_a_confirmation_file_that_cannot_be_analysed(self):
        # Said as of results, and nothing analysed.
        self.save("good.csv", batch_at(7, L9, 2))
        self.save("l9.csv", design_file(L9))
        run = "1,1,20,-10,16,0,400\n"
        cases = [
            ("missing.csv", None,
             ": cannot be analysed: cannot open it: No such file or directory"),
            ("empty.csv", "", ": cannot be analysed: no header: the file is "
             "empty (expected experiment,replicate,A,B,C,D,performance)"),
            ("header.csv", HEADER + "\n", ": cannot be analysed: no runs, only "
             "the header"),
            ("level.csv", HEADER + "\n" + run + "1,2,20,-10,35,0,400\n",
             ', line 3: cannot be analysed: "35" is not a level of factor C '
             "(16, 37, 95)"),
            ("changed.csv", HEADER + "\n" + run + "1,2,30,-10,16,0,900\n",
             ", line 3: cannot be analysed: experiment 1 ran 20, -10, 16, 0 "
             "before; a new configuration starts a new experiment"),
            ("design.csv", design_file(L9), ', line 1: cannot be analysed: column '
             '1 of the header is "A", not experiment (expected experiment,'
             'replicate,A,B,C,D,performance)'),
        ]
        for name, content, message in cases:
            if content is not None:
                self.save(name, content)
            for args in [[], ["--csv=prediction"], ["--design=l9.csv"]]:
                self.assertEqual(analyze(args + ["--confirm=" + name, "good.csv"]), (
                    "", "doe-sim-analyze: " + name + message + "\n", 2), (name, args))
        self.assertEqual(analyze(["--confirm=-", "good.csv"], b""), (
            "", "doe-sim-analyze: standard input: cannot be analysed: no header: "
            "the file is empty (expected experiment,replicate,A,B,C,D,performance)\n",
            2))


class CannotAnalyseTest(Folder):

    def test_files_that_cannot_be_analysed_among_good_ones(self):
        good = batch_at(7, L9[:2], 2)
        run = "1,1,20,-10,16,0,400\n"
        os.mkdir("folder")
        files = [
            ("good.csv", good, None),
            ("missing.csv", None,
             ": cannot be analysed: cannot open it: No such file or directory"),
            ("folder", None, ": cannot be analysed: cannot read it: Is a directory"),
            ("empty.csv", "", ": cannot be analysed: no header: the file is "
             "empty (expected experiment,replicate,A,B,C,D,performance)"),
            ("header.csv", HEADER + "\n", ": cannot be analysed: no runs, only "
             "the header"),
            ("column.csv", "experiment,replicate,A,B,C,D\n1,1,20,-10,16,0\n",
             ", line 1: cannot be analysed: the header has no column performance "
             "(expected experiment,replicate,A,B,C,D,performance)"),
            ("fields.csv", HEADER + "\n" + run + "2,1,20,-10,16,400\n",
             ", line 3: cannot be analysed: expected 7 fields, as in the header, "
             "found 6"),
            ("experiment.csv", HEADER + "\n" + run + "x,1,20,-10,16,0,400\n",
             ', line 3: cannot be analysed: the experiment "x" is not a whole '
             "number from 1 to 9007199254740992 (2^53)"),
            ("zero.csv", HEADER + "\n0,1,20,-10,16,0,400\n",
             ', line 2: cannot be analysed: the experiment "0" is not a whole '
             "number from 1 to 9007199254740992 (2^53)"),
            ("replicate.csv", HEADER + "\n1,1.5,20,-10,16,0,400\n",
             ', line 2: cannot be analysed: the replicate "1.5" is not a whole '
             "number from 1 to 9007199254740992 (2^53)"),
            ("level.csv", HEADER + "\n" + run + "1,2,20,-10,35,0,400\n",
             ', line 3: cannot be analysed: "35" is not a level of factor C '
             "(16, 37, 95)"),
            ("word.csv", HEADER + "\n1,1,20,-10,16,0,four hundred\n",
             ', line 2: cannot be analysed: the performance "four hundred" is '
             "not a number"),
            ("huge.csv", HEADER + "\n1,1,20,-10,16,0,1e101\n",
             ', line 2: cannot be analysed: the performance "1e101" is beyond '
             "-1e+100 to 1e+100"),
            ("changed.csv", HEADER + "\n" + run + "1,2,30,-10,16,0,900\n",
             ", line 3: cannot be analysed: experiment 1 ran 20, -10, 16, 0 "
             "before; a new configuration starts a new experiment"),
            ("binary.xlsx", b"PK\x03\x04\x14\x00\x06\x00",
             ", line 1: cannot be analysed: a zero byte: this is not a text file "
             "(save it as CSV)"),
            ("quote.csv", HEADER + '\n1,1,20,-10,16,0,"400\n',
             ", line 2: cannot be analysed: a quote opened on this line is not "
             "closed"),
            ("last.csv", good, None),
        ]
        for name, content, _ in files:
            if content is not None:
                self.save(name, content)
        out, err, code = analyze([f[0] for f in files])
        self.assertEqual(code, 2)
        self.assertEqual(err, "".join("doe-sim-analyze: " + name + message + "\n"
                                      for name, _, message in files if message))
        one, _, _ = analyze(["good.csv"])
        self.assertEqual(out, one + "\n" + one.replace("good.csv", "last.csv"))
        # Alone, with each kind and as CSV: nothing on standard output.
        for name, _, message in files:
            if message is None:
                continue
            for args in [[], ["--csv=experiments"], ["--sn=larger", "--csv=effects"]]:
                self.assertEqual(analyze(args + [name]), (
                    "", "doe-sim-analyze: " + name + message + "\n", 2),
                    (name, args))

    def test_runs_in_any_order_are_grouped_by_configuration(self):
        # All the runs at a configuration are one experiment, which keeps
        # the number it first came with, whatever the order of the runs.
        runs = [(5, 20, 400), (5, 20, 410), (2, 30, 900), (9, 40, 1600),
                (3, 30, 905), (3, 30, 899), (5, 20, 405)]
        self.save("order.csv", HEADER + "\n" + "".join(
            "%d,1,%d,-10,16,0,%d\n" % run for run in runs))
        out, err, code = analyze(["--csv=experiments", "order.csv"])
        self.assertEqual((err, code), ("", 0))
        self.assertEqual([row.split(",")[:6] for row in out.splitlines()[1:]],
                         [["5", "20", "-10", "16", "0", "3"],
                          ["2", "30", "-10", "16", "0", "3"],
                          ["9", "40", "-10", "16", "0", "1"]])
        # The L9 run three times: its replicates as passes of the design,
        # and in a random order, give the figures of the runs made in turn.
        text = batch_at(1797327000, L9, 3)
        header, *rows = text.splitlines(keepends=True)
        passes = sorted(rows, key=lambda row: int(row.split(",")[1]))
        self.save("turn.csv", text)
        self.save("passes.csv", header + "".join(passes))
        in_turn, _, _ = analyze(["turn.csv"])
        self.assertEqual(analyze(["passes.csv"]),
                         (in_turn.replace("turn.csv", "passes.csv"), "", 0))
        random.Random(3).shuffle(rows)
        self.save("shuffled.csv", header + "".join(rows))
        out, err, code = analyze(["--csv=experiments", "shuffled.csv"])
        self.assertEqual((err, code), ("", 0))
        shuffled = sorted(out.splitlines()[1:], key=lambda r: int(r.split(",")[0]))
        expected = analyze(["--csv=experiments", "turn.csv"])[0].splitlines()[1:]
        for got, want in zip(shuffled, expected):
            self.assertEqual(got.split(",")[:6], want.split(",")[:6])
            for shown, exact in zip(got.split(",")[6:], want.split(",")[6:]):
                self.assertTrue(near(shown, float(exact)), (got, want))
        self.assertEqual(len(shuffled), 9)

    def test_standard_input(self):
        good = batch_at(42, L9[:1], 2)
        self.save("good.csv", good)
        out, _, _ = analyze(["good.csv"])
        self.assertEqual(analyze(["-"], good.encode()),
                         (out.replace("good.csv", "standard input"), "", 0))
        self.assertEqual(analyze(["-"], b""), (
            "", "doe-sim-analyze: standard input: cannot be analysed: no "
            "header: the file is empty (expected "
            "experiment,replicate,A,B,C,D,performance)\n", 2))

    def test_a_long_file_in_bounded_memory(self):
        # 900,000 runs in nine experiments are analysed in about the memory
        # of nine runs.
        if not os.access("/usr/bin/time", os.X_OK):
            self.skipTest("needs GNU time (/usr/bin/time)")
        peaks = {}
        for name, replicates in [("short", 1), ("long", 100000)]:
            path = name + ".csv"
            with open(path, "wb") as f:
                subprocess.run([BATCH, "--second=7",
                                os.path.join(SOURCE, "examples/l9.csv"),
                                str(replicates)], stdout=f, check=True,
                               timeout=120)
            with tempfile.NamedTemporaryFile(mode="r") as report:
                proc = subprocess.run(
                    ["/usr/bin/time", "-q", "-f", "%M", "-o", report.name,
                     ANALYZE, "--csv=experiments", path], capture_output=True,
                    timeout=120)
                peaks[name] = int(report.read().split()[-1])
            self.assertEqual((proc.stderr, proc.returncode), (b"", 0))
            self.assertEqual(
                [row.split(",")[5] for row in proc.stdout.decode().splitlines()[1:]],
                [str(replicates)] * 9)
        print(f"peak memory: {peaks['short']} KiB for 9 runs, "
              f"{peaks['long']} KiB for 900,000", file=sys.stderr)
        self.assertLess(peaks["long"] - peaks["short"], 1024)


class ArgumentsTest(Folder):

    def test_arguments(self):
        self.save("-x.csv", batch_at(7, L9[:1], 2))
        self.save("two.csv", batch_at(8, L9[:1], 2))
        self.save("bad.csv", "A,B,C,D\n20,1,16,0\n")
        report, _, _ = analyze(["--", "-x.csv"])
        larger, _, _ = analyze(["--sn=larger", "--", "-x.csv"])
        self.assertTrue(report.startswith("-x.csv: 2 runs in 1 experiment\n"
                                          "S/N: nominal-the-best (variance only), "), report)
        self.assertIn("\nS/N: larger-the-better, -10 log10(sum of 1/y^2 / n), "
                      "in dB\n", larger)
        experiments, _, _ = analyze(["--csv=experiments", "--", "-x.csv"])
        self.assertTrue(experiments.startswith("experiment,A,B,C,D,runs,mean,sd,sn\n1,"))
        kind = ("doe-sim-analyze: --sn must be nominal, variance, smaller or "
                "larger, not '{}'\n" + USAGE)
        table = ("doe-sim-analyze: --csv must be experiments, effects, anova, "
                 "prediction or reading, not '{}'\n" + USAGE)
        levels = ("doe-sim-analyze: --{} must give each factor's level once, as "
                  "A=30,B=0,C=16,D=-3, not '{}'\n" + USAGE)
        for args, expected in [
                ([], ("", "doe-sim-analyze: no results file given\n" + USAGE, 2)),
                (["--sn=Nominal", "f.csv"], ("", kind.format("Nominal"), 2)),
                (["--sn=", "f.csv"], ("", kind.format(""), 2)),
                (["f.csv", "--sn"], ("", kind.format(""), 2)),
                (["--csv=runs", "f.csv"], ("", table.format("runs"), 2)),
                (["f.csv", "--csv"], ("", table.format(""), 2)),
                (["--csv=effects", "--", "-x.csv", "two.csv"],
                 ("", "doe-sim-analyze: --csv writes one table: give one results "
                  "file\n" + USAGE, 2)),
                (["--sep=;", "f.csv"],
                 ("", "doe-sim-analyze: unknown option '--sep=;'\n" + USAGE, 2)),
                (["-x.csv"],
                 ("", "doe-sim-analyze: unknown option '-x.csv'\n" + USAGE, 2)),
                (["--sn", "larger", "--", "-x.csv"], (larger, "", 0)),
                (["--csv", "experiments", "--", "-x.csv"], (experiments, "", 0)),
                (["--sn=variance", "--", "-x.csv"], (report, "", 0)),
                (["--at=A=30,B=0,C=16", "f.csv"],
                 ("", levels.format("at", "A=30,B=0,C=16"), 2)),
                (["--from=A=30,B=0,C=16,D=-3,A=20", "f.csv"],
                 ("", levels.format("from", "A=30,B=0,C=16,D=-3,A=20"), 2)),
                (["--at=a=30,B=0,C=16,D=-3", "f.csv"],
                 ("", levels.format("at", "a=30,B=0,C=16,D=-3"), 2)),
                (["--at=", "f.csv"], ("", levels.format("at", ""), 2)),
                (["--at=A=30,B=1,C=16,D=-3", "f.csv"],
                 ("", "doe-sim-analyze: --at \"1\" is not a level of factor B "
                  "(-10, -5, 0)\n" + USAGE, 2)),
                (["--design=", "f.csv"],
                 ("", "doe-sim-analyze: --design must name a design file\n" + USAGE, 2)),
                *[([arg, "f.csv"], ("", "doe-sim-analyze: --negligible must be a number "
                                    "above 0, not '%s'\n" % arg.split("=", 1)[1] + USAGE, 2))
                  for arg in ["--negligible=0", "--negligible=-1", "--negligible=",
                              "--negligible=1dB", "--negligible=inf", "--negligible=1e999"]],
                (["--design=none.csv", "f.csv"],
                 ("", "doe-sim-analyze: none.csv: cannot open it: No such file or "
                  "directory\n", 2)),
                (["--design=bad.csv", "f.csv"],
                 ("", "doe-sim-analyze: bad.csv, line 2: \"1\" is not a level of "
                  "factor B (-10, -5, 0)\n", 2)),
                (["--csv=anova", "--", "-x.csv", "two.csv"],
                 ("", "doe-sim-analyze: --csv writes one table: give one results "
                  "file\n" + USAGE, 2)),
                (["--csv=prediction", "--", "-x.csv", "two.csv"],
                 ("", "doe-sim-analyze: --csv writes one table: give one results "
                  "file\n" + USAGE, 2)),
                (["--confirm=two.csv", "--", "-x.csv", "two.csv"],
                 ("", "doe-sim-analyze: --confirm confirms the prediction of one "
                  "analysis: give one results file\n" + USAGE, 2)),
                (["--confirm=", "two.csv"],
                 ("", "doe-sim-analyze: --confirm must name a results file\n" + USAGE,
                  2)),
                (["two.csv", "--confirm"],
                 ("", "doe-sim-analyze: --confirm must name a results file\n" + USAGE,
                  2)),
                (["--confirm=-", "-"],
                 ("", "doe-sim-analyze: --confirm=- and a results FILE of - cannot "
                  "both read standard input\n" + USAGE, 2)),
                (["--confirm=none.csv", "--", "-x.csv", "two.csv"],
                 ("", "doe-sim-analyze: --confirm confirms the prediction of one "
                  "analysis: give one results file\n" + USAGE, 2))]:
            self.assertEqual(analyze(args), expected, args)
        # The design and the confirmation runs both from standard input.
        self.assertEqual(analyze(["--design=-", "--confirm=-", "two.csv"],
                                 b"A,B,C,D\n20,-10,16,0\n"), (
            "", "doe-sim-analyze: --confirm=- and --design=- cannot both read "
            "standard input\n" + USAGE, 2))
        # --confirm=FILE and --confirm FILE alike.
        self.assertEqual(analyze(["--confirm", "two.csv", "--", "-x.csv"]),
                         analyze(["--confirm=two.csv", "--", "-x.csv"]))
        # Several files, each analysed on its own, a blank line between.
        two, _, _ = analyze(["two.csv"])
        self.assertEqual(analyze(["--", "-x.csv", "two.csv"]),
                         (report + "\n" + two, "", 0))

    def test_help(self):
        for option in ["--help", "-h"]:
            out, err, code = analyze([option, "f.csv"])
            self.assertEqual((err, code), ("", 0), option)
            self.assertTrue(out.startswith(USAGE), out)
            for part in ["--sn=KIND", "nominal", "variance", "smaller", "larger",
                         "--csv=experiments", "--csv=effects", "--csv=anova",
                         "--csv=prediction", "--confirm=FILE",
                         "--at=LEVELS", "--from=LEVELS", "Exit status:",
                         "\n  0  ", "\n  2  "]:
                self.assertIn(part, out, option)
            # It gives no negative answer: status 1 is not one of its own.
            self.assertNotIn("\n  1  ", out, option)

    def test_an_analysis_that_cannot_be_written(self):
        self.save("good.csv", batch_at(7, L9[:1], 2))
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([ANALYZE, "good.csv"], stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr.decode()), (
            2, "doe-sim-analyze: cannot write the analysis: "
            + os.strerror(28) + "\n"))


# `doe-sim-batch --second=1797327000 examples/l9.csv 3`, analysed. Its
# figures are those test_batch_results_in_each_separator compares with
# Python's.
L9_REPORT = """\
l9-results.csv: 27 runs in 9 experiments, 3 runs each
S/N: nominal-the-best (variance only), -10 log10(s^2), in dB

experiment    A    B    C    D  runs       mean         sd        S/N
         1   20  -10   16    0     3     401.42    6.46246    -16.208
         2   20   -5   37   -3     3    403.265       19.1   -25.6207
         3   20    0   95   -7     3    398.706    16.7837   -24.4978
         4   30  -10   37   -7     3    861.403    36.6556   -31.2828
         5   30   -5   95    0     3    907.285    40.4387   -32.1359
         6   30    0   16   -3     3    922.873    25.1857   -28.0231
         7   40  -10   95   -3     3    1615.58    24.9501   -27.9414
         8   40   -5   16   -7     3     1544.5    48.5549   -33.7247
         9   40    0   37    0     3    1634.29    31.6265    -30.001

Response table of the means
level          A          B          C          D
1         401.13    959.468    956.266    980.999
2        897.187    951.685    966.321    980.573
3        1598.13    985.291    973.857    934.871
delta       1197    33.6062    17.5913    46.1287
rank           1          3          4          2

Response table of the S/N (dB)
level          A          B          C          D
1       -22.1088   -25.1441   -25.9852    -26.115
2       -30.4806   -30.4938   -28.9682   -27.1951
3       -30.5557   -27.5073   -28.1917   -29.8351
delta    8.44692    5.34969    2.98293     3.7201
rank           1          2          4          3

Levels 1, 2, 3: A 20, 30, 40; B -10, -5, 0; C 16, 37, 95; D 0, -3, -7

Analyses of variance: a factor's SS is the rise in the error's SS when it is
dropped from the model of the four factors' effects, added; percent is a
source's SS over the total's; p is the chance of an F as large from noise
alone. Pooling: while the error has fewer than half the total df, the factor
of smallest SS is pooled into it; then any factor whose MS is below the
error's.

Analysis of variance of the means (27 runs)
source        df          SS          MS           F           p     percent
A              2 6.51055e+06 3.25528e+06     3623.87 2.49061e-26     99.4473
B              2     5570.35     2785.18     3.10054   0.0671596   0.0850859
C (pooled)     2     1402.06     701.032           -           -   0.0214162
D              2     12650.2     6325.08     7.04126  0.00484152    0.193228
error         20     17965.7     898.287           -           -    0.274423
total         26 6.54674e+06           -           -           -         100
The error (20 df) holds pure error (18 df), the spread of the runs at each
configuration; and C (2 df), pooled into it for an MS below the error's.

Analysis of variance of the S/N (dB) (9 experiments with an S/N)
source        df          SS          MS           F           p     percent
A              2     141.443     70.7217     7.78342   0.0417906     64.0273
B              2     43.1229     21.5615     2.37299    0.209172     19.5205
C (pooled)     2     14.3693     7.18467           -           -     6.50458
D (pooled)     2     21.9754     10.9877           -           -     9.94764
error          4     36.3448      9.0862           -           -     16.4522
total          8     220.911           -           -           -         100
The error (4 df) holds C (2 df) and D (2 df), pooled into it as the factors of
smallest SS, to give the error at least half of the 8 df. Before pooling, it
had no df.

Two-step reading (an effect is real where p < 0.05, small where its 95% bound
is within 1 dB):
1. Levels of highest S/N: A = 20, B = -10, C = 16, D = 0
- A's effect on S/N (8.44692 dB) is real (p = 0.042)
- B's effect on S/N (5.34969 dB) is not shown at 27 runs (p = 0.21), nor shown
  small (it may be up to 12.8304 dB); no number of runs would show it within
  the 1 dB margin unless it is smaller than it looks
- C's effect on S/N (2.98293 dB) is not shown at 27 runs (pooled), nor shown
  small (it may be up to 10.4636 dB); no number of runs would show it within
  the 1 dB margin unless it is smaller than it looks
- D's effect on S/N (3.7201 dB) is not shown at 27 runs (pooled), nor shown
  small (it may be up to 11.2008 dB); no number of runs would show it within
  the 1 dB margin unless it is smaller than it looks
2. No factor is yet shown to be an adjustment factor, one whose effect on the
   mean is real and on the S/N small: D moves the mean beyond the noise, but
   its effect on S/N is not yet shown small

Prediction at A = 20, B = -10, C = 16, D = 0 (the levels of step 1), with 95%
intervals, every factor's effect added:
- mean: 401.42 +/- 61.8087 (from the spread of the runs at each configuration,
  t with 2 df)
- S/N: -16.208 dB, from -39.6066 to -8.1306 dB (from the known noise of an S/N
  of 3 runs; these levels were picked as those of highest S/N in these same
  data, which lifts the prediction by chance, and the interval reaches down as
  far as chance may have lifted it)
- S/N gain over A = 20, B = -10, C = 16, D = 0 (the first experiment): 0 dB
"""

# BY_HAND analysed: A's levels come in 1, 2 and 3 experiments, and only
# the first and fifth experiments have a nominal-the-best S/N.
HAND_REPORT = """\
hand.csv: 12 runs in 6 experiments, 1 to 3 runs each
S/N: nominal-the-best (variance only), -10 log10(s^2), in dB

experiment    A    B    C    D  runs       mean         sd        S/N
         1   20  -10   16    0     3          2          1          0
         2   30   -5   37   -3     1          4          -          -
         3   30    0   95   -7     2          5          0          -
         4   40  -10   37    0     2          0    1.41421    -3.0103
         5   40   -5   95   -3     2          1    1.41421    -3.0103
         6   40    0   16   -7     2          0          0          -

Response table of the means
level          A          B          C          D
1              2          1          1          1
2            4.5        2.5          2        2.5
3       0.333333        2.5          3        2.5
delta    4.16667        1.5          2        1.5
rank           1          3          2          3

Response table of the S/N (dB)
level          A          B          C          D
1              0   -1.50515          0   -1.50515
2              -    -3.0103    -3.0103    -3.0103
3        -3.0103          -    -3.0103          -
delta     3.0103    1.50515     3.0103    1.50515
rank           1          3          1          3

Levels 1, 2, 3: A 20, 30, 40; B -10, -5, 0; C 16, 37, 95; D 0, -3, -7

3 of the 6 experiments have no S/N (a single run, or no spread); the S/N
averages leave them out.
The design is not balanced, so the level averages mix the effects of the
factors:
- A's levels 20, 30, 40 come in 1, 2 and 3 experiments
- the experiments have from 1 to 3 runs, so their means and S/N are not
  equally sure; fewer than 3: experiment 2 (1 run), experiment 3 (2 runs),
  experiment 4 (2 runs), experiment 5 (2 runs), experiment 6 (2 runs)

Analyses of variance: a factor's SS is the rise in the error's SS when it is
dropped from the model of the four factors' effects, added; percent is a
source's SS over the total's; p is the chance of an F as large from noise
alone. Pooling: while the error has fewer than half the total df, the factor
of smallest SS is pooled into it; then any factor whose MS is below the
error's.

Analysis of variance of the means (12 runs)
source        df          SS          MS           F           p     percent
A              1          30          30          30  0.00154742     65.6934
B              0           -           -           -           -           -
C              1         1.6         1.6         1.6     0.25281     3.50365
D              0           -           -           -           -           -
error          6           6           1           -           -     13.1387
total         11     45.6667           -           -           -         100
The error (6 df) is pure error: the spread of the runs at each configuration.
B and D have no df: run at one level, or always with the same levels of
another factor.

Analysis of variance of the S/N (dB) (3 experiments with an S/N)
source        df          SS          MS           F           p     percent
A              0           -           -           -           -           -
B              0           -           -           -           -           -
C              0           -           -           -           -           -
D              0           -           -           -           -           -
error          0           -           -           -           -           -
total          2     6.04127           -           -           -         100
The error has no df. A, B, C and D have no df: run at one level, or always
with the same levels of another factor. With no error df, there is no F or p.

Two-step reading (an effect is real where p < 0.05, small where its 95% bound
is within 1 dB):
1. Levels of highest S/N: A = 20, B = -10, C = 16, D = 0
- A's effect on S/N cannot be told from the others' or from the noise
- B's effect on S/N cannot be told from the others' or from the noise
- C's effect on S/N cannot be told from the others' or from the noise
- D's effect on S/N cannot be told from the others' or from the noise
2. No factor is yet shown to be an adjustment factor, one whose effect on the
   mean is real and on the S/N small: A moves the mean beyond the noise, but
   its effect on S/N is not yet shown small

Prediction at A = 20, B = -10, C = 16, D = 0 (the levels of step 1), with 95%
intervals, every factor's effect added:
- mean: 2 +/- 7.24622 (from the spread of the runs at each configuration, t
  with 2 df; without B and D, since the data cannot tell every factor's effect
  apart there)
- S/N: -1.50515 dB, from -25.6978 to 6.4423 dB (from the known noise of an S/N
  of 2 to 3 runs; these levels were picked as those of highest S/N in these
  same data, which lifts the prediction by chance, and the interval reaches
  down as far as chance may have lifted it; without A, B and C, since the data
  cannot tell every factor's effect apart there)
- S/N gain over A = 20, B = -10, C = 16, D = 0 (the first experiment): 0 dB
"""


if __name__ == "__main__":
    BATCH = os.path.abspath(sys.argv.pop(1))
    ANALYZE = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
