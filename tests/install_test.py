#!/usr/bin/env python3
"""Installs the build into a scratch directory and uses what was installed;
builds the Debian package and looks inside it.

Usage: install_test.py BUILD-DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None


class InstallTest(unittest.TestCase):

    def test_installed_program_runs_a_session(self):
        with tempfile.TemporaryDirectory() as destdir:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"],
                           env=dict(os.environ, DESTDIR=destdir), check=True,
                           capture_output=True, timeout=120)
            usr = os.path.join(destdir, "usr")
            for path in ["bin/doe-sim", "bin/doe-sim-batch",
                         "share/man/man1/doe-sim.1",
                         "share/doc/doe-sim/examples/l9.csv",
                         "share/doc/doe-sim/examples/l9.txt"]:
                self.assertTrue(os.path.isfile(os.path.join(usr, path)), path)
            for program in ["bin/doe-sim", "bin/doe-sim-batch"]:
                self.assertTrue(os.access(os.path.join(usr, program), os.X_OK))

            bin_dir = os.path.join(usr, "bin")
            proc = subprocess.run([os.path.join(bin_dir, "doe-sim")],
                                  input=b"20 -10 16 0\n0\n0\n",
                                  capture_output=True, timeout=20)
            self.assertEqual((proc.returncode, proc.stderr), (0, b""))
            self.assertTrue(proc.stdout.startswith(
                b"Enter the level of factor A:\t\n"))
            self.assertTrue(proc.stdout.endswith(
                b"Would you like to perform another experiment (0=no, 1=yes)?\n\n"))

            # The batch script finds the installed program on PATH.
            env = {k: v for k, v in os.environ.items() if k != "DOE_SIM"}
            env["PATH"] = bin_dir + os.pathsep + env["PATH"]
            examples = os.path.join(usr, "share/doc/doe-sim/examples")
            proc = subprocess.run(["doe-sim-batch",
                                   os.path.join(examples, "l9.csv"), "2"],
                                  capture_output=True, text=True, env=env,
                                  timeout=60)
            self.assertEqual((proc.returncode, proc.stderr), (0, ""))
            self.assertEqual(len(proc.stdout.splitlines()), 1 + 18)

    @unittest.skipUnless(shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
                         "needs dpkg-deb and dpkg-shlibdeps")
    def test_debian_package(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["cpack", "-G", "DEB", "-B", out,
                            "--config", os.path.join(BUILD, "CPackConfig.cmake")],
                           check=True, capture_output=True, timeout=300)
            debs = [f for f in os.listdir(out) if f.endswith(".deb")]
            self.assertEqual(len(debs), 1, os.listdir(out))
            deb = os.path.join(out, debs[0])
            contents = subprocess.run(["dpkg-deb", "--contents", deb],
                                      check=True, capture_output=True,
                                      text=True).stdout
            for path in ["./usr/bin/doe-sim", "./usr/bin/doe-sim-batch",
                         "./usr/share/man/man1/doe-sim.1"]:
                self.assertIn(path + "\n", contents)
            depends = subprocess.run(["dpkg-deb", "--field", deb, "Depends"],
                                     check=True, capture_output=True,
                                     text=True).stdout
            self.assertIn("libc6", depends)
            self.assertIn("awk", depends)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
