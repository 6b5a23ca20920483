#!/usr/bin/env python3
"""Feeds doe-sim a few thousand random streams of replies mixed with junk,
and checks that it always ends on its own, with status 0 or 1, silent on
standard error, writing only its own lines in an order its dialogue allows.

Usage: random_input_test.py PATH-TO-DOE-SIM [--streams N] [--seed S]
"""

import argparse
import random
import re
import subprocess
import sys
import unittest

from dialogue_test import (ANOTHER, END, REPEAT, RESULT_LINE, ZERO_OR_ONE,
                           is_performance, prompt, refusal)

BINARY = None
STREAMS = 3000
SEED = 20261215

# Each line the program can write, as one letter: prompts a-d, refusals A-D,
# y a result, r the repeat question, n the another-experiment question, z the
# 0-or-1 message, e the end-of-input message.
MESSAGES = ([(prompt(f).encode(), f.lower()) for f in "ABCD"]
            + [(refusal(f).encode(), f) for f in "ABCD"]
            + [(REPEAT.encode(), "r"), (ANOTHER.encode(), "n"),
               (ZERO_OR_ONE.encode(), "z"), (END.encode(), "e")])


def level(f):
    return f"(?:{f}{f.upper()})*{f}"


CONFIG = level("a") + level("b") + level("c") + level("d")
RUNS = "y(?:r(?:zr)*y)*r(?:zr)*"  # every result followed by its question
EXPERIMENT = CONFIG + RUNS + "n(?:zn)*"
# Declined another experiment: status 0.
COMPLETE = re.compile(f"(?:{EXPERIMENT})+")
# Input ended at one of the six questions: status 1. A level question
# refuses the missing reply first.
CUT_OFF = re.compile(f"(?:{EXPERIMENT})*(?:" + "|".join([
    "(?:aA)+",
    level("a") + "(?:bB)+",
    level("a") + level("b") + "(?:cC)+",
    level("a") + level("b") + level("c") + "(?:dD)+",
    CONFIG + RUNS,
    CONFIG + RUNS + "n(?:zn)*",
]) + ")e")


def letters(out):
    """The output as a string of letters, or an error naming the first
    bytes that are none of the program's lines."""
    result, at = [], 0
    while at < len(out):
        for text, letter in MESSAGES:
            if out.startswith(text, at):
                result.append(letter)
                at += len(text)
                break
        else:
            # A result line, then an empty line.
            match = RESULT_LINE.match(out, at)
            if not (match and out.startswith(b"\n", match.end())
                    and is_performance(match.group(1))):
                raise ValueError(f"unexpected output at byte {at}: {out[at:at + 80]!r}")
            result.append("y")
            at = match.end() + 1
    return "".join(result)


LEVELS = ["20", "30", "40", "-10", "-5", "0", "16", "37", "95", "-3", "-7"]
OTHER_FORMS = ["3e1", "+30", "030", "30.0", "-0", "2e1", "4.0e+01", "-1e1",
               "95.", "1.6E1"]
ZERO_ONE = ["0", "1", "1", "1", "00", "+1", "-0", "01"]
JUNK = [
    "abc", "yes", "no", "x", "nan", "inf", "0x1", "1,5", "one", "A",
    "+", "-", ".", "+.", "-.", "e", "E5", ".e1", "--1", "+-1",
    "1e5", "1e-5", "3e", "3e+", "2.5E3", "1e-400", "2.2250738585072014e-308",
    "1e999", "-1e999", "1" * 400, "99999999999", "9" * 30,
    "2147483647", "2147483648", "-2147483648", "-2147483649",
    "4294967296", "9223372036854775808",
    "1.5", "0.5", ".5", "20.001", "2", "-1",
    "\0", "\x01", "\x1b[A", "\x7f", "\xff", "\x0b", "\x0c", "\u00e9",
]
SEPARATORS = [" ", " ", "\n", "\n", "\n", "\t", "\r\n", "\r", "\n\n", "  \n ", ""]


def stream(rng):
    """One random input stream, as bytes."""
    parts = []
    for _ in range(rng.randint(0, 120)):
        pick = rng.random()
        if pick < 0.45:
            parts.append(rng.choice(LEVELS))
        elif pick < 0.55:
            parts.append(rng.choice(OTHER_FORMS))
        elif pick < 0.80:
            parts.append(rng.choice(ZERO_ONE))
        else:
            parts.append(rng.choice(JUNK))
        parts.append(rng.choice(SEPARATORS))
    if rng.random() < 0.02:
        # A very long line, of junk or of digits.
        parts.insert(rng.randrange(len(parts) + 1),
                     rng.choice(["z", "7", " ", "-"]) * rng.randint(10000, 300000) + "\n")
    if rng.random() < 0.3:
        parts.append(rng.choice(["0\n0\n", "0 0", "0\n1\n0\n"]))
    data = "".join(parts).encode("latin-1", "replace")
    if data and rng.random() < 0.3:
        data = data[:rng.randrange(len(data))]  # cut at a random byte
    return data


class RandomInputTest(unittest.TestCase):

    def test_random_streams(self):
        rng = random.Random(SEED)
        for number in range(STREAMS):
            data = stream(rng)
            where = (f"seed {SEED}, stream {number}; replay with "
                     f"--seed {SEED} --streams {number + 1}; input {data[:500]!r}"
                     + (f" ... ({len(data)} bytes)" if len(data) > 500 else ""))
            try:
                proc = subprocess.run([BINARY], input=data, capture_output=True,
                                      timeout=30)
            except subprocess.TimeoutExpired:
                self.fail(f"did not end within 30 s: {where}")
            self.assertEqual(proc.stderr, b"", where)
            try:
                dialogue = letters(proc.stdout)
            except ValueError as error:
                self.fail(f"{error}: {where}")
            if proc.returncode == 0:
                self.assertTrue(COMPLETE.fullmatch(dialogue),
                                f"status 0 after {dialogue!r}: {where}")
            else:
                self.assertEqual(proc.returncode, 1, where)
                self.assertTrue(CUT_OFF.fullmatch(dialogue),
                                f"status 1 after {dialogue!r}: {where}")

    def test_reader_that_goes_away(self):
        # `doe-sim < replies | head -1` ends promptly, with status 1.
        replies = "30 -5 37 -3\n" + "1\n" * 200000 + "0\n0\n"
        proc = subprocess.run(
            ["bash", "-c", '"$0" | head -1; echo "${PIPESTATUS[0]}"', BINARY],
            input=replies.encode(), capture_output=True, timeout=30)
        self.assertEqual(proc.stdout, b"Enter the level of factor A:\t\n1\n")
        self.assertEqual(proc.stderr, b"")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--streams", type=int, default=STREAMS)
    parser.add_argument("--seed", type=int, default=SEED)
    args, rest = parser.parse_known_args()
    BINARY, STREAMS, SEED = args.binary, args.streams, args.seed
    unittest.main(argv=[sys.argv[0], *rest])
