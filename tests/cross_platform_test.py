#!/usr/bin/env python3
"""Runs doe-sim built for another platform under qemu and checks that it
prints, byte for byte, what this platform's build prints for the same
replies in the same clock second.

Usage: cross_platform_test.py NATIVE-DOE-SIM CROSS-DOE-SIM L9-REPLIES
"""

import os
import shutil
import sys
import unittest

from dialogue_test import LIBFAKETIME, run_at

NATIVE = CROSS = L9 = None


class CrossPlatformTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not LIBFAKETIME:
            raise unittest.SkipTest("needs faketime")
        if not shutil.which("qemu-aarch64"):
            raise unittest.SkipTest("needs qemu-aarch64")
        if not os.path.isfile(CROSS):
            raise unittest.SkipTest(f"no cross build at {CROSS}")

    def same(self, moment, replies):
        native = run_at(moment, replies, 600, [NATIVE])
        cross = run_at(moment, replies, 600, ["qemu-aarch64", CROSS])
        self.assertEqual(native[1], b"")
        # Compare the status and errors first: a byte-for-byte failure
        # message on megabytes of output says little.
        self.assertEqual(cross[1:], native[1:], moment)
        if cross[0] != native[0]:
            at = next(i for i, (x, y) in enumerate(zip(cross[0], native[0])) if x != y)
            self.fail(f"{moment}: outputs differ from byte {at}: "
                      f"{cross[0][at - 80:at + 80]!r} vs {native[0][at - 80:at + 80]!r}")
        return native

    def test_l9_sheet_at_several_seconds(self):
        with open(L9) as f:
            replies = f.read()
        for moment in ["2026-12-15 09:30:00", "2027-03-01 14:05:17",
                       "2038-01-19 03:14:08", "1999-12-31 23:59:59"]:
            self.assertEqual(self.same(moment, replies)[2], 0)

    def test_a_hundred_thousand_repeat_runs(self):
        for config in ["40 0 95 -7", "20 -10 16 0"]:
            replies = config + "\n" + "1\n" * 99999 + "0\n0\n"
            out, _, code = self.same("2026-12-15 10:00:00", replies)
            self.assertEqual(code, 0)
            self.assertEqual(out.count(b"observed"), 100000)

    def test_bad_replies_and_end_of_input(self):
        replies = ("35 abc 30 -5 1e999 37\n-3 2 1.5 x\n0 1\n40 0 95 -7 "
                   "2147483648\n1 0 1 20 -10 16 0 1 1 -")
        _, _, code = self.same("2026-12-15 11:11:11", replies)
        self.assertEqual(code, 1)


if __name__ == "__main__":
    NATIVE = os.path.abspath(sys.argv.pop(1))
    CROSS = os.path.abspath(sys.argv.pop(1))
    L9 = os.path.abspath(sys.argv.pop(1))
    unittest.main()
