#!/usr/bin/env python3
"""What every program does alike, as one table over the programs: output
that cannot be written (a full disk, a reader gone away), --help among it,
and a file that cannot be opened or read, with the reason.

Exit statuses, as grep has them: 0 success, 1 a negative answer where the
program gives one, 2 trouble (a bad option or argument, input that cannot
be read or used, output that could not be written).

Usage: cli_test.py DOE-SIM-BATCH DOE-SIM-CHECK DOE-SIM-ANALYZE DOE-SIM-CLASS
                   ANSWER_KEY SOURCE-DIR
"""

import errno
import os
import re
import subprocess
import sys
import unittest

import scratch

BATCH = CHECK = ANALYZE = CLASS = ANSWER_KEY = SOURCE = None

FULL_DISK = os.strerror(errno.ENOSPC)
NO_SUCH_FILE = "cannot open it: " + os.strerror(errno.ENOENT)
A_FOLDER = "cannot read it: " + os.strerror(errno.EISDIR)


def closed_pipe():
    """The writing end of a pipe whose reader has gone away."""
    reader, writer = os.pipe()
    os.close(reader)
    return writer


class CliTest(scratch.Folder):

    def setUp(self):
        super().setUp()
        l9 = os.path.join(SOURCE, "examples/l9.csv")
        results = subprocess.run([BATCH, "--second=7", l9], check=True,
                                 capture_output=True, timeout=60).stdout
        self.save("doe-sim-7.csv", results)
        self.save("class.csv", "name,second\nAnn,7\n")
        os.mkdir("folder")

    def run_program(self, args, stdout):
        # SIGPIPE is left ignored, as Python has it, so that a reader gone
        # away is a failed write rather than a signal.
        proc = subprocess.run(args, stdout=stdout, stderr=subprocess.PIPE,
                              restore_signals=False, timeout=120)
        return proc.stderr.decode(), proc.returncode

    def test_output_that_cannot_be_written(self):
        # A full disk is said, with the reason; a reader that went away has
        # all it wants and is not. Either way the output was not written:
        # status 2.
        for args, what in [
                ([BATCH, "--second=7", "doe-sim-7.csv"], "results"),
                ([CHECK, "doe-sim-7.csv"], "verdicts"),
                ([ANALYZE, "doe-sim-7.csv"], "analysis"),
                ([CLASS, "assign", "--page=https://example.org/doe-sim.html",
                  "class.csv"], "roster"),
                ([CLASS, "grade", "class.csv", "doe-sim-7.csv"], "grades"),
                ([BATCH, "--help"], "help"),
                ([CHECK, "--help"], "help"),
                ([ANALYZE, "-h"], "help"),
                ([CLASS, "--help"], "help"),
                ([ANSWER_KEY], "answer key")]:
            name = os.path.basename(args[0])
            with open("/dev/full", "wb") as full:
                self.assertEqual(self.run_program(args, full), (
                    "%s: cannot write the %s: %s\n" % (name, what, FULL_DISK),
                    2), args)
            if args[0] == ANSWER_KEY:
                continue  # the same write, and seconds of simulation
            writer = closed_pipe()
            try:
                self.assertEqual(self.run_program(args, writer), ("", 2), args)
            finally:
                os.close(writer)

    def test_a_file_that_cannot_be_opened_or_read(self):
        # Each file a program opens, missing and a folder: the reason, after
        # the file's name, and status 2 (a verdict of its own for a file
        # doe-sim-check is given).
        for args, out, err in [
                ([BATCH, "{f}"], "", "doe-sim-batch: {f}: {why}\n"),
                ([BATCH, "--coded", "--", "{f}", "3"], "",
                 "doe-sim-batch: {f}: {why}\n"),
                ([CHECK, "--second=7", "{f}"],
                 "{f}: cannot be checked: {why}\n", ""),
                ([ANALYZE, "{f}"], "",
                 "doe-sim-analyze: {f}: cannot be analysed: {why}\n"),
                ([CLASS, "assign", "{f}"], "", "doe-sim-class: {f}: {why}\n"),
                ([CLASS, "grade", "{f}", "doe-sim-7.csv"], "",
                 "doe-sim-class: {f}: {why}\n"),
                ([CLASS, "grade", "--design={f}", "class.csv",
                  "doe-sim-7.csv"], "", "doe-sim-class: {f}: {why}\n")]:
            for path, why in [("missing.csv", NO_SUCH_FILE), ("folder", A_FOLDER)]:
                proc = subprocess.run([a.replace("{f}", path) for a in args],
                                      capture_output=True, timeout=60)
                self.assertEqual(
                    (proc.stdout.decode(), proc.stderr.decode(), proc.returncode),
                    (out.format(f=path, why=why), err.format(f=path, why=why), 2),
                    (args, path))

    def test_a_design_of_dash_is_standard_input(self):
        # Every program that takes a design file reads "-" as standard
        # input, as it reads the file itself, and names it so in what it
        # says of a design that cannot run.
        l9 = os.path.join(SOURCE, "examples/l9.csv")
        with open(l9, "rb") as design:
            l9_bytes = design.read()
        bad = b"A,B,C,D\n30,-5,37,-3\n25,-10,16,0\n"
        not_a_level = '"25" is not a level of factor A (20, 30, 40)'
        for args, name in [
                ([BATCH, "--second=7", "{d}", "2"], "doe-sim-batch"),
                ([ANALYZE, "--design={d}", "doe-sim-7.csv"], "doe-sim-analyze"),
                ([CLASS, "grade", "--design={d}", "--replicates=1", "class.csv",
                  "doe-sim-7.csv"], "doe-sim-class"),
                ([ANSWER_KEY, "--second=7", "{d}", "3"], "answer_key")]:
            def run(design, stdin):
                proc = subprocess.run([a.replace("{d}", design) for a in args],
                                      input=stdin, capture_output=True,
                                      timeout=60)
                return proc.stdout, proc.stderr.decode(), proc.returncode
            from_file = run(l9, b"")
            self.assertEqual(from_file[1:], ("", 0), args)
            self.assertEqual(run("-", l9_bytes), from_file, args)
            self.assertEqual(run("-", bad), (
                b"", "%s: standard input, line 3: %s\n" % (name, not_a_level),
                2), args)

    def test_help_gives_what_the_programs_keep_to(self):
        # Each help's results header, largest second, most replicates and
        # p of an effect that stands out are those the programs keep to.
        def run(args):
            proc = subprocess.run(args, capture_output=True, timeout=60)
            return proc.stdout.decode(), proc.stderr.decode(), proc.returncode
        helps = {p: run([p, "--help"])[0] for p in [BATCH, CHECK, ANALYZE]}
        with open("doe-sim-7.csv", encoding="utf-8") as results:
            header = results.readline().rstrip("\n")
        for program, shown in [(BATCH, "output: %s. "), (CHECK, "FILE (%s, as"),
                               (ANALYZE, "FILE (%s, as")]:
            self.assertIn(shown % header, helps[program], program)

        digits, power = re.search(r"from 0 to\s+(\d+) \(2\^(\d+)\);",
                                  helps[CHECK]).groups()
        self.assertEqual(int(digits), 2 ** int(power))
        self.assertIn("(0 to 2^%s;" % power, helps[BATCH])
        top = int(digits)
        design = "A,B,C,D\n30,-5,37,-3\n"
        self.save("doe-sim-%d.csv" % top, subprocess.run(
            [BATCH, "--second=%d" % top, "-"], input=design.encode(),
            capture_output=True, check=True, timeout=60).stdout)
        self.assertEqual(run([CHECK, "--second=%d" % top,
                              "doe-sim-%d.csv" % top])[2], 0)
        refused = ("--second must be a whole number from 0 to %s (2^%s), not "
                   "'%d'" % (digits, power, top + 1))
        for program in [BATCH, CHECK]:
            out, err, code = run([program, "--second=%d" % (top + 1), "f.csv"])
            self.assertEqual((err.splitlines()[0], code), (
                os.path.basename(program) + ": " + refused, 2), program)

        most = int(re.search(r"at\s+most (\d+)\)", helps[BATCH]).group(1))
        l9 = os.path.join(SOURCE, "examples/l9.csv")
        out, err, code = run([CLASS, "grade", "--design=" + l9,
                              "--replicates=%d" % most, "class.csv",
                              "doe-sim-7.csv"])
        self.assertEqual((err, code), ("", 1))
        for args, what in [([BATCH, l9], "REPLICATES"),
                           ([CLASS, "grade", "--design=" + l9, "class.csv",
                             "doe-sim-7.csv", "--replicates"], "--replicates")]:
            out, err, code = run(args + [str(most + 1)])
            self.assertEqual((err.splitlines()[0], code), (
                "%s: %s must be a whole number from 1 to %d, not '%d'" % (
                    os.path.basename(args[0]), what, most, most + 1), 2), args)

        significance = re.search(r"\(p < ([0-9.]+)\)", helps[ANALYZE]).group(1)
        self.save("twice.csv", subprocess.run(
            [BATCH, "--second=7", l9, "2"], capture_output=True, check=True,
            timeout=60).stdout)
        out, err, code = run([ANALYZE, "twice.csv"])
        self.assertEqual((err, code), ("", 0))
        self.assertIn("(an effect is real where p < %s, small" % significance, out)
        for table in ["experiments", "effects", "anova"]:
            out, err, code = run([ANALYZE, "--csv=" + table, "twice.csv"])
            self.assertEqual((err, code), ("", 0), table)
            self.assertIn("\n               %s (one FILE)\n" % out.split("\n")[0],
                          helps[ANALYZE], table)

    def test_answer_key_that_cannot_be_opened(self):
        for path, why in [("missing/key.md", NO_SUCH_FILE),
                          ("folder", "cannot open it: " + os.strerror(errno.EISDIR))]:
            proc = subprocess.run([ANSWER_KEY, path], capture_output=True,
                                  timeout=60)
            self.assertEqual(
                (proc.stdout, proc.stderr.decode(), proc.returncode),
                (b"", "answer_key: %s: %s\n" % (path, why), 2), path)


if __name__ == "__main__":
    BATCH, CHECK, ANALYZE, CLASS, ANSWER_KEY, SOURCE = (
        os.path.abspath(a) for a in sys.argv[1:7])
    del sys.argv[1:7]
    unittest.main()
