#!/usr/bin/env python3
"""`make run` as a new user meets it on a machine with only a compiler and
CMake: in a copy of the source tree, with Boost.Math's headers hidden from
the build, it builds every program it can, says once what it left out and
how to get it, and starts the simulator on the replies piped in.

Usage: make_run_test.py SOURCE-DIR DOE-SIM
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dialogue_test
from dialogue_test import LIBFAKETIME, run_at, split_results

SOURCE = DOE_SIM = None
# Where Debian installs Boost.Math's headers; hidden from the build as if
# the package were not installed.
HIDDEN = "/usr/include"
NOTICE = ("doe-sim-analyze and the answer key are not built: they need "
          "Boost.Math's headers. To build them, run `apt-get install "
          "libboost-math-dev` (on Debian, as root) and build again.")


def copy_tree(source, target):
    """The source tree as a fresh clone has it: no build folders, no
    installed packages."""
    def ignored(folder, names):
        if os.path.abspath(folder) == os.path.abspath(source):
            return [n for n in names if n.startswith("build") or n == ".git"]
        return [n for n in names if n == "node_modules"]
    shutil.copytree(source, target, ignore=ignored, symlinks=True)


class MakeRunTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.tree = os.path.join(cls.tmp.name, "doe-sim")
        copy_tree(SOURCE, cls.tree)
        with open(os.path.join(SOURCE, "examples", "l9.txt")) as f:
            cls.sheet = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def make_run(self, replies):
        env = dict(os.environ, MAKEFLAGS="", MAKELEVEL="",
                   CMAKE_ARGS="-DCMAKE_IGNORE_PATH=" + HIDDEN)
        env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
        return subprocess.run(["make", "-s", "run"], cwd=self.tree,
                              input=replies, capture_output=True, text=True,
                              env=env, timeout=1200)

    def test_builds_what_it_can_and_starts_the_simulator(self):
        first = self.make_run(self.sheet)
        self.assertEqual(first.returncode, 0, first.stderr)
        # Said once, plainly, with the command that brings what is missing.
        self.assertEqual(first.stderr.count(NOTICE), 1, first.stderr)
        self.assertNotIn("No rule to make target", first.stderr)
        # The sheet ran whole: the L9's nine experiments, three runs each,
        # the output as the dialogue writes it.
        text, performances = split_results(first.stdout.encode())
        self.assertEqual(len(performances), 27)
        self.assertTrue(text.startswith("Enter the level of factor A:\t\n"))
        self.assertTrue(text.endswith(
            "Would you like to perform another experiment (0=no, 1=yes)?\n\n"))
        built = os.path.join(self.tree, "build-program")
        for program in ["doe-sim", "doe-sim-batch", "doe-sim-check",
                        "doe-sim-class"]:
            self.assertTrue(os.access(os.path.join(built, program), os.X_OK),
                            program)
        self.assertFalse(os.path.exists(os.path.join(built, "doe-sim-analyze")))

        # Once configured, it is not said again.
        again = self.make_run("20 -10 16 0\n0\n0\n")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertNotIn(NOTICE, again.stderr)
        self.assertEqual(len(split_results(again.stdout.encode())[1]), 1)

        # The simulator built so is the one the tests build: the same bytes
        # in the same clock second.
        if not LIBFAKETIME:
            self.skipTest("needs faketime to compare with the tested build")
        moment = "2026-12-15 10:00:00"
        ours = run_at(moment, self.sheet, 60, [os.path.join(built, "doe-sim")])
        tested = run_at(moment, self.sheet, 60, [DOE_SIM])
        self.assertEqual(ours, tested)


if __name__ == "__main__":
    DOE_SIM = os.path.abspath(sys.argv.pop(2))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    dialogue_test.BINARY = DOE_SIM
    unittest.main()
