#!/usr/bin/env python3
"""Drives the doe-sim binary through pipes, as a user or a script does, and
checks every byte it writes and its exit status.

Usage: dialogue_test.py PATH-TO-DOE-SIM [unittest options]
"""

import glob
import locale
import math
import os
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None  # set from the command line


def prompt(factor):
    return f"Enter the level of factor {factor}:\t\n"


def refusal(factor):
    return f"\n\tThe value entered is not valid for factor {factor}.\n\n\n"


# A result line; the performance itself is checked apart and stands here as Y.
RESULT = "The observed performance of this run is:\tY\n\n"
REPEAT = ("Would you like to repeat the analysis of this configuration "
          "(0=no, 1=yes)?\n\n")
ANOTHER = "Would you like to perform another experiment (0=no, 1=yes)?\n\n"
ZERO_OR_ONE = "\n\tValid inputs are 0 and 1 only.\n\n"
END = "\n\tEnd of input; the program ends.\n\n"

PROMPTS = prompt("A") + prompt("B") + prompt("C") + prompt("D")
CONFIG = "30 -5 37 -3\n"  # scatters around 892 + sqrt(37), SD about 40
ONE_RUN = PROMPTS + RESULT + REPEAT

RESULT_LINE = re.compile(
    rb"The observed performance of this run is:\t([^\n]*)\n")


def run(replies, timeout=20):
    """Runs the program on replies (str or bytes); returns (stdout, stderr,
    exit status) as bytes, bytes, int."""
    if isinstance(replies, str):
        replies = replies.encode()
    proc = subprocess.run([BINARY], input=replies, capture_output=True,
                          timeout=timeout)
    return proc.stdout, proc.stderr, proc.returncode


def is_performance(text):
    """Whether text (bytes) is a finite number written as a stream writes a
    double by default: six significant digits, trailing zeros dropped."""
    try:
        value = float(text)
    except ValueError:
        return False
    return math.isfinite(value) and format(value, "g").encode() == text


def split_results(out):
    """Returns the output with every performance replaced by Y, and the
    performances as floats. Fails unless each is written as a stream writes
    a double by default: six significant digits, trailing zeros dropped."""
    numbers = []

    def take(match):
        if not is_performance(match.group(1)):
            raise AssertionError(f"performance {match.group(1)!r} is not in %g form")
        numbers.append(float(match.group(1)))
        return b"The observed performance of this run is:\tY\n"

    return RESULT_LINE.sub(take, out).decode(), numbers


# libfaketime, from Debian's faketime package. It is preloaded directly:
# the faketime wrapper keeps a semaphore named after its process ID, and one
# left behind by a wrapper that was killed makes a later wrapper with the
# same ID fail.
LIBFAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)


def run_at(moment, replies, timeout=20, command=None, **extra_env):
    """Runs command (default: the program) on replies with the clock frozen
    at moment, 'YYYY-MM-DD hh:mm:ss' in UTC; returns (stdout, stderr, exit
    status)."""
    env = dict(os.environ, TZ="UTC", LD_PRELOAD=LIBFAKETIME, FAKETIME=moment,
               **extra_env)
    # A sanitizer build must let the library come first.
    env["ASAN_OPTIONS"] = ":".join(
        filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    proc = subprocess.run(command or [BINARY], input=replies.encode(),
                          capture_output=True, env=env, timeout=timeout)
    return proc.stdout, proc.stderr, proc.returncode


class DialogueTest(unittest.TestCase):

    def expect(self, replies, expected, status):
        """Runs replies and checks the whole output, with performances as Y,
        the exit status and a silent standard error. Returns the
        performances."""
        out, err, code = run(replies)
        text, values = split_results(out)
        self.assertEqual(text, expected, f"replies {replies!r}")
        self.assertEqual(code, status, f"replies {replies!r}")
        self.assertEqual(err, b"", f"replies {replies!r}")
        return values

    def test_one_run_then_decline(self):
        values = self.expect(CONFIG + "0\n0\n", ONE_RUN + ANOTHER, 0)
        # About 898.5 on average, SD about 40: six SDs either way.
        self.assertTrue(650 < values[0] < 1150, values)

    def test_one_reply_per_line_or_all_on_one(self):
        for replies in ["30\n-5\n37\n-3\n0\n0\n", "30 -5 37 -3 0 0\n",
                        "  30\t-5\n\n\n37 -3\n 0\n\n0",
                        "30\r\n-5\r\n37\r\n-3\r\n0\r\n0\r\n"]:
            self.expect(replies, ONE_RUN + ANOTHER, 0)

    def test_other_forms_of_a_level(self):
        for a in ["30.0", "3e1", "+30", "030", "30.", "3.0E+01", "300e-1",
                  "30.000000000000000001"]:
            self.expect(f"{a} -5 37 -3 0 0\n", ONE_RUN + ANOTHER, 0)
        for b, d in [("-0", "-0"), ("-0.0", "0e5"), ("-1e1", "-7.0")]:
            self.expect(f"20 {b} 95 {d} 0 0\n", ONE_RUN + ANOTHER, 0)

    def test_refused_level_keeps_the_same_factor(self):
        # (replies, factor refused): the earlier factors are not asked again.
        for replies, factor in [
                ("35 30 -5 37 -3", "A"), ("-5 30 -5 37 -3", "A"),
                ("20.001 30 -5 37 -3", "A"), ("19.999 30 -5 37 -3", "A"),
                ("30 30 -5 37 -3", "B"), ("30 -5 -7 37 -3", "C"),
                ("30 -5 37 95 -3", "D"), ("30 -5 37 2.2250738585072014e-308 -3", "D"),
                ("30 -5 37 1e-320 -3", "D")]:
            asked = PROMPTS[:PROMPTS.index(prompt(factor))]
            rest = PROMPTS[PROMPTS.index(prompt(factor)):]
            self.expect(replies + " 0 0\n",
                        asked + prompt(factor) + refusal(factor) + rest
                        + RESULT + REPEAT + ANOTHER, 0)

    def test_repeat_and_another_experiment(self):
        values = self.expect(
            CONFIG + "1\n1\n0\n1\n20 -10 16 0\n0\n0\n",
            ONE_RUN + RESULT + REPEAT + RESULT + REPEAT + ANOTHER
            + ONE_RUN + ANOTHER, 0)
        self.assertEqual(len(values), 4)
        self.assertEqual(len(set(values)), 4, "every run draws fresh noise")
        self.assertTrue(all(650 < y < 1150 for y in values[:3]), values)
        self.assertTrue(230 < values[3] < 560, values)

    def test_zero_or_one_questions_refuse_other_numbers(self):
        for reply in ["2", "-1", "10", "2147483647", "-2147483648"]:
            self.expect(CONFIG + f"{reply}\n1\n0\n0\n",
                        ONE_RUN + ZERO_OR_ONE + REPEAT + RESULT + REPEAT
                        + ANOTHER, 0)
            self.expect(CONFIG + f"0\n{reply}\n0\n",
                        ONE_RUN + ANOTHER + ZERO_OR_ONE + ANOTHER, 0)
        # Other forms of 0 and 1.
        self.expect(CONFIG + "+1 00 -0\n", ONE_RUN + RESULT + REPEAT + ANOTHER, 0)

    def test_fraction_left_over_from_a_whole_number_reply(self):
        # 1.5 answers 1; the .5 left over is no whole number for the repeat
        # question, and its line is dropped...
        self.expect(CONFIG + "1.5\n0\n0\n",
                    ONE_RUN + RESULT + REPEAT + ZERO_OR_ONE + REPEAT + ANOTHER,
                    0)
        # ... while for factor A it is the level 0.5, refused as usual.
        self.expect(CONFIG + "0\n1.5\n30 -5 37 -3 0 0\n",
                    ONE_RUN + ANOTHER + prompt("A") + refusal("A") + ONE_RUN
                    + ANOTHER, 0)

    def test_unreadable_reply_drops_its_line_and_asks_again(self):
        # Text that forms no number, and numbers too large to hold.
        for junk in ["abc", "-", "+", ".", "e5", "\0", "\x1b[A", "nan", "inf",
                     "1e999", "-1e999"]:
            self.expect(f"{junk} 20\n30 -5 37 -3 0 0\n",
                        prompt("A") + refusal("A") + ONE_RUN + ANOTHER, 0)
            # 0 is a level of D: a failed read must not leave one behind.
            self.expect(f"30 -5 37 {junk} 0\n-3 0 0\n",
                        PROMPTS + refusal("D") + prompt("D") + RESULT + REPEAT
                        + ANOTHER, 0)
        for junk in ["abc", "x1", "-", ".5", "2147483648", "-2147483649",
                     "99999999999999999999", "\0"]:
            self.expect(CONFIG + f"{junk} 0 0\n1\n0\n0\n",
                        ONE_RUN + ZERO_OR_ONE + REPEAT + RESULT + REPEAT
                        + ANOTHER, 0)
            self.expect(CONFIG + f"0\n{junk} 1\n0\n",
                        ONE_RUN + ANOTHER + ZERO_OR_ONE + ANOTHER, 0)

    def test_end_of_input_at_each_question(self):
        for replies, expected in [
                ("", prompt("A") + refusal("A")),
                ("30\n", prompt("A") + prompt("B") + refusal("B")),
                ("30 -5", prompt("A") + prompt("B") + prompt("C") + refusal("C")),
                ("30 -5 37\n\n", PROMPTS + refusal("D")),
                (CONFIG, ONE_RUN),
                (CONFIG + "1\n", ONE_RUN + RESULT + REPEAT),
                (CONFIG + "0\n", ONE_RUN + ANOTHER),
                (CONFIG + "0 1\n", ONE_RUN + ANOTHER + prompt("A") + refusal("A")),
                # A reply cut off by the end of input.
                ("30 -5 37 -", PROMPTS + refusal("D")),
                ("3e", prompt("A") + refusal("A")),
                # Refused, then nothing more.
                ("35", prompt("A") + refusal("A") + prompt("A") + refusal("A")),
                ("abc", prompt("A") + refusal("A") + prompt("A") + refusal("A")),
                (CONFIG + "7", ONE_RUN + ZERO_OR_ONE + REPEAT),
                (CONFIG + "0 x", ONE_RUN + ANOTHER + ZERO_OR_ONE + ANOTHER),
        ]:
            self.expect(replies, expected + END, 1)

    def test_declining_ends_at_once(self):
        # A missing final newline is fine, and what follows the last reply
        # is never read.
        self.expect(CONFIG + "0\n0", ONE_RUN + ANOTHER, 0)
        self.expect(CONFIG + "0\n0 30 -5 37 -3 1\nabc\n", ONE_RUN + ANOTHER, 0)

    def run_measured(self, replies):
        """Runs replies (bytes) under GNU time; returns (stdout, exit status,
        peak resident memory in KiB)."""
        if not os.access("/usr/bin/time", os.X_OK):
            self.skipTest("needs GNU time (/usr/bin/time)")
        with tempfile.NamedTemporaryFile() as stdin, \
                tempfile.NamedTemporaryFile(mode="r") as report:
            stdin.write(replies)
            stdin.flush()
            stdin.seek(0)
            proc = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o",
                                   report.name, BINARY], stdin=stdin,
                                  capture_output=True, timeout=60)
            peak = int(report.read().split()[-1])
        return proc.stdout, proc.returncode, peak

    def test_replies_of_millions_of_digits(self):
        zeros = "0" * 5_000_000
        for name, replies, expected, status in [
                # 3 * 10^5000000 * 10^-4999999 is 30.
                ("level after rounding", f"3{zeros}e-4999999 -5 37 -3 0 0\n",
                 ONE_RUN + ANOTHER, 0),
                ("level after rounding", f"30.{zeros}1 -5 37 -3 0 0\n",
                 ONE_RUN + ANOTHER, 0),
                ("too large for a double", f"1{zeros} 20\n" + CONFIG + "0 0\n",
                 prompt("A") + refusal("A") + ONE_RUN + ANOTHER, 0),
                ("too small for a double: 0, a level of D",
                 f"30 -5 37 0.{zeros}1 0 0\n", ONE_RUN + ANOTHER, 0),
                ("whole number", CONFIG + f"{zeros}1 0 0\n",
                 ONE_RUN + RESULT + REPEAT + ANOTHER, 0),
                ("whole number too large", CONFIG + f"1{zeros} 1 1\n0 0\n",
                 ONE_RUN + ZERO_OR_ONE + REPEAT + ANOTHER, 0)]:
            out, code, _ = self.run_measured(replies.encode())
            self.assertEqual(split_results(out)[0], expected, name)
            self.assertEqual(code, status, name)

    def test_memory_stays_small_whatever_the_reply(self):
        _, _, usual = self.run_measured((CONFIG + "0\n0\n").encode())
        _, _, long = self.run_measured(
            ("3" + "0" * 20_000_000 + "e-19999999 -5 37 -3 0 0\n").encode())
        print(f"peak memory: {usual} KiB for a short session, {long} KiB "
              "for a reply of 20 million digits", file=sys.stderr)
        self.assertLess(long - usual, 1024)

    def test_runs_in_the_same_second_agree(self):
        # Without a pinned clock: try until both runs fall in one second.
        # The C library's time() reads the kernel's coarse clock, which
        # may lag the precise one by a tick: just after a second begins,
        # time.time() has it while the program may not yet. So the second
        # is read here from the coarse clock, as the program reads it.
        clock = getattr(time, "CLOCK_REALTIME_COARSE", time.CLOCK_REALTIME)
        replies = CONFIG + "1\n1\n0\n0\n"
        for _ in range(10):
            start = int(time.clock_gettime(clock))
            first, second = run(replies), run(replies)
            if int(time.clock_gettime(clock)) == start:
                self.assertEqual(first, second)
                return
        self.skipTest("never two runs within one second")

    def test_many_runs_in_one_batch(self):
        runs = 20000
        replies = CONFIG + "1\n" * (runs - 1) + "0\n0\n"
        values = self.expect(replies, PROMPTS + (RESULT + REPEAT) * runs
                             + ANOTHER, 0)
        mean = sum(values) / runs
        sd = (sum((y - mean) ** 2 for y in values) / (runs - 1)) ** 0.5
        # Standard error of the mean about 0.3.
        self.assertAlmostEqual(mean, 898.53, delta=1.5)
        self.assertAlmostEqual(sd, 40.2, delta=1.5)

    def test_each_prompt_is_out_before_the_program_waits(self):
        proc = subprocess.Popen([BINARY], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        received = b""

        def expect_output(*pieces):
            """Waits for output that matches pieces (texts, or RESULT for a
            result line) and takes it; fails after ten seconds."""
            nonlocal received
            pattern = re.compile(b"".join(
                RESULT_LINE.pattern + b"\n" if piece is RESULT
                else re.escape(piece.encode()) for piece in pieces))
            deadline = time.monotonic() + 10
            while not (match := pattern.match(received)):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([proc.stdout], [], [], max(left, 0))
                chunk = os.read(proc.stdout.fileno(), 65536) if ready else b""
                if not chunk:
                    self.fail(f"waited for {pattern.pattern!r}, got {received!r}")
                received += chunk
            received = received[match.end():]

        def reply(text):
            proc.stdin.write(text.encode())
            proc.stdin.flush()

        try:
            expect_output(prompt("A"))
            reply("30\n")
            expect_output(prompt("B"))
            reply("3")  # half a reply: nothing happens until it ends
            time.sleep(0.2)
            reply("0\n")
            expect_output(refusal("B"), prompt("B"))
            reply("-5\n")
            expect_output(prompt("C"))
            reply("37\n")
            expect_output(prompt("D"))
            reply("-3\n")
            expect_output(RESULT, REPEAT)
            reply("1\n")
            expect_output(RESULT, REPEAT)
            reply("0\n")
            expect_output(ANOTHER)
            reply("0\n")
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertEqual(received + proc.stdout.read(), b"")
            self.assertEqual(proc.stderr.read(), b"")
        finally:
            proc.kill()
            proc.wait()
            for stream in (proc.stdin, proc.stdout, proc.stderr):
                stream.close()

    def test_output_that_cannot_be_written(self):
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([BINARY], input=(CONFIG + "0\n0\n").encode(),
                                  stdout=full, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr, b"")

        # A reader that stops reading: the program notices at its next line.
        proc = subprocess.Popen([BINARY], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(proc.stdout.readline(), prompt("A").encode())
        proc.stdout.close()
        try:
            proc.stdin.write((CONFIG + "1\n" * 100000 + "0\n0\n").encode())
            proc.stdin.close()
        except BrokenPipeError:
            pass  # it may end before reading all of them
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass
        self.assertEqual(proc.wait(timeout=10), 1)
        self.assertEqual(proc.stderr.read(), b"")
        proc.stderr.close()


def faketime_works():
    """Whether faketime can pin the clock for this build of the program (it
    cannot preload into some sanitizer builds)."""
    if not LIBFAKETIME:
        return False
    try:
        out, _, _ = run_at("2026-12-15 09:30:00", "", timeout=10)
    except subprocess.TimeoutExpired:
        return False
    return out == (prompt("A") + refusal("A") + END).encode()


class ClockTest(unittest.TestCase):
    """The noise is seeded from the clock's whole seconds."""

    @classmethod
    def setUpClass(cls):
        if not faketime_works():
            raise unittest.SkipTest("faketime cannot pin the clock here")

    SESSION = CONFIG + "1\n1\n0\n1\n40 0 95 -7\n0\n0\n"

    def test_same_second_same_performances(self):
        first = run_at("2026-12-15 09:30:00", self.SESSION)
        second = run_at("2026-12-15 09:30:00", self.SESSION)
        self.assertEqual(first, second)
        self.assertEqual(first[2], 0)
        later = run_at("2026-12-15 09:30:01", self.SESSION)
        self.assertNotEqual(split_results(first[0])[1], split_results(later[0])[1])

    def test_a_given_second_gives_the_same_numbers_everywhere(self):
        # Seed 1797327000; the figures follow from the standard Mersenne
        # Twister and step-by-step double arithmetic on any platform.
        out, err, code = run_at("2026-12-15 09:30:00", self.SESSION)
        self.assertEqual(RESULT_LINE.findall(out),
                         [b"920.435", b"902.808", b"904.6", b"1619.45"])
        self.assertEqual((err, code), (b"", 0))

    def test_setting_of_c_below_zero_counts_as_zero(self):
        # The first run at this second disturbs C = 16 to below 0 (about
        # one run in 2.3 million does); the square root sees 0.
        out, err, code = run_at("2026-12-17 22:01:30", "20 -10 16 0 0 0\n")
        self.assertEqual(RESULT_LINE.findall(out), [b"365.482"])
        self.assertEqual((err, code), (b"", 0))

    def test_locale_changes_nothing(self):
        # Points in replies and in results, and no digit grouping.
        session = "30.0 -5 37 -3 1 1 0 1 4e1 -0 95 -7.0 1 0 0\n"
        plain = run_at("2026-12-15 09:30:00", session)
        self.assertEqual(plain[2], 0)
        for name in ["de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"]:
            # A locale that does not exist would quietly compare C with C.
            try:
                locale.setlocale(locale.LC_ALL, name)
            except locale.Error:
                self.fail(f"the locale {name} cannot be set here "
                          "(scripts/install-test-deps generates it)")
            finally:
                locale.setlocale(locale.LC_ALL, "C")
            self.assertEqual(
                run_at("2026-12-15 09:30:00", session,
                       LC_ALL=name, LANG=name, LC_NUMERIC=name), plain, name)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
