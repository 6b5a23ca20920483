#!/usr/bin/env python3
"""Installs the build into a scratch directory and uses what was installed;
builds the program alone, as a lab would, and installs it with and without
the web page; builds the Debian package, looks inside it and runs lintian
on it.

Usage: install_test.py BUILD-DIR
"""

import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The built-in designs, which are installed with the other examples.
with open(os.path.join(SOURCE, "examples", "designs.json"), encoding="utf-8") as f:
    BUILT_IN_DESIGNS = json.load(f)
MAN_PAGES = sorted(glob.glob(os.path.join(SOURCE, "man", "*.1")))
# The maintainer's address is a placeholder until the project has a real
# one; lintian's complaints about it, and only those, are expected.
PLACEHOLDER_ADDRESS = re.compile(
    r"E: doe-sim: bogus-mail-host(-in-debian-changelog)? .*doe-sim@localhost")


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return ""


def install(build, destdir):
    subprocess.run(["cmake", "--install", build, "--prefix", "/usr"],
                   env=dict(os.environ, DESTDIR=destdir), check=True,
                   capture_output=True, timeout=120)
    return os.path.join(destdir, "usr")


class InstallTest(unittest.TestCase):

    def assertManPagesInstalled(self, usr):
        """Every page in man/ is installed gzipped, without a name or time
        stamp in the gzip header, and unpacks to the page itself."""
        for name in ["doe-sim.1", "doe-sim-batch.1", "doe-sim-check.1",
                     "doe-sim-analyze.1", "doe-sim-class.1"]:
            self.assertIn(name, map(os.path.basename, MAN_PAGES))
        for page in MAN_PAGES:
            name = os.path.basename(page)
            path = os.path.join(usr, "share/man/man1", name + ".gz")
            self.assertTrue(os.path.isfile(path), path)
            with open(path, "rb") as f:
                header = f.read(8)
            self.assertEqual(header[:3], b"\x1f\x8b\x08", name)
            self.assertEqual((header[3] & 0x08, header[4:8]),
                             (0, b"\0\0\0\0"), name + ": name or time stored")
            with gzip.open(path) as installed, open(page, "rb") as source:
                self.assertEqual(installed.read(), source.read(), name)
            self.assertFalse(os.path.exists(path[:-3]), name)

    def test_installed_program_runs_a_session(self):
        with tempfile.TemporaryDirectory() as destdir:
            usr = install(BUILD, destdir)
            for path in ["bin/doe-sim", "bin/doe-sim-batch", "bin/doe-sim-check",
                         "bin/doe-sim-analyze", "bin/doe-sim-class",
                         "share/doc/doe-sim/copyright",
                         "share/doc/doe-sim/changelog.gz",
                         "share/doc/doe-sim/examples/l9.csv",
                         "share/doc/doe-sim/examples/l9.txt",
                         "share/doc/doe-sim/examples/full-factorial.csv",
                         *("share/doc/doe-sim/examples/" + design["file"]
                           for design in BUILT_IN_DESIGNS)]:
                self.assertTrue(os.path.isfile(os.path.join(usr, path)), path)
            for program in ["bin/doe-sim", "bin/doe-sim-batch",
                            "bin/doe-sim-check", "bin/doe-sim-analyze",
                            "bin/doe-sim-class"]:
                self.assertTrue(os.access(os.path.join(usr, program), os.X_OK))
            self.assertManPagesInstalled(usr)
            for variable, name in [("DOE_SIM_WEB_PAGE", "doe-sim.html"),
                                   ("DOE_SIM_CLASS_PAGE", "doe-sim-class.html")]:
                page = cache_value(BUILD, variable)
                self.assertEqual(
                    os.path.isfile(os.path.join(usr, "share/doe-sim", name)),
                    os.path.isfile(page), page)

            bin_dir = os.path.join(usr, "bin")
            proc = subprocess.run([os.path.join(bin_dir, "doe-sim")],
                                  input=b"20 -10 16 0\n0\n0\n",
                                  capture_output=True, timeout=20)
            self.assertEqual((proc.returncode, proc.stderr), (0, b""))
            self.assertTrue(proc.stdout.startswith(
                b"Enter the level of factor A:\t\n"))
            self.assertTrue(proc.stdout.endswith(
                b"Would you like to perform another experiment (0=no, 1=yes)?\n\n"))

            # The installed batch runs the installed example, alone, the
            # installed checker finds its results genuine, and the installed
            # analyser analyses them.
            examples = os.path.join(usr, "share/doc/doe-sim/examples")
            alone = dict(os.environ, PATH="/nonexistent")
            proc = subprocess.run([os.path.join(bin_dir, "doe-sim-batch"),
                                   "--second=1797327000",
                                   os.path.join(examples, "l9.csv"), "2"],
                                  capture_output=True, text=True, env=alone,
                                  timeout=60)
            self.assertEqual((proc.returncode, proc.stderr), (0, ""))
            self.assertEqual(len(proc.stdout.splitlines()), 1 + 18)
            results = os.path.join(destdir, "doe-sim-1797327000.csv")
            with open(results, "w") as f:
                f.write(proc.stdout)
            proc = subprocess.run([os.path.join(bin_dir, "doe-sim-check"),
                                   results], capture_output=True, text=True,
                                  env=alone, timeout=60)
            self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (
                0, results + ": genuine: 18 runs, all as simulated at second "
                "1797327000 (from its name)\n", ""))
            proc = subprocess.run([os.path.join(bin_dir, "doe-sim-analyze"),
                                   "--csv=effects", results],
                                  capture_output=True, text=True, env=alone,
                                  timeout=60)
            self.assertEqual((proc.returncode, proc.stderr), (0, ""))
            lines = proc.stdout.splitlines()
            self.assertEqual((len(lines), lines[0]), (1 + 12, "factor,level,mean,sn"))
            self.assertTrue(lines[1].startswith("A,20,"), lines)

            # The installed class tool finds them the student's, genuine
            # and complete.
            roster = os.path.join(destdir, "class.csv")
            with open(roster, "w") as f:
                f.write("name,second\nAnn Lee,1797327000\n")
            submitted = os.path.join(destdir, "Ann Lee_1.csv")
            os.rename(results, submitted)
            proc = subprocess.run([os.path.join(bin_dir, "doe-sim-class"),
                                   "grade", "--design=" + os.path.join(
                                       examples, "l9.csv"), "--replicates=2",
                                   roster, submitted], capture_output=True,
                                  text=True, env=alone, timeout=60)
            self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (
                0, "name,second,file,verdict,runs,complete\n"
                "Ann Lee,1797327000,%s,genuine,18,yes\n" % submitted, ""))

    def test_program_alone_installs_with_and_without_the_page(self):
        """Built as the README tells a lab (the program target alone, no
        tests), the install has its manual pages, and the web page exactly
        when one has been built by install time."""
        with tempfile.TemporaryDirectory() as tmp:
            build = os.path.join(tmp, "build")
            page = os.path.join(tmp, "web", "doe-sim.html")
            class_page = os.path.join(tmp, "web", "doe-sim-class.html")
            compiler = cache_value(BUILD, "CMAKE_CXX_COMPILER")
            subprocess.run(["cmake", "-S", SOURCE, "-B", build,
                            "-DBUILD_TESTING=OFF", "-DCMAKE_BUILD_TYPE=Release",
                            "-DCMAKE_CXX_COMPILER=" + compiler,
                            "-DDOE_SIM_WEB_PAGE=" + page,
                            "-DDOE_SIM_CLASS_PAGE=" + class_page],
                           check=True, capture_output=True, timeout=300)
            subprocess.run(["cmake", "--build", build, "--target", "programs",
                            "--parallel"],
                           check=True, capture_output=True, timeout=600)

            usr = install(build, os.path.join(tmp, "without"))
            self.assertManPagesInstalled(usr)
            self.assertFalse(os.path.exists(os.path.join(usr, "share/doe-sim")))

            os.makedirs(os.path.dirname(page))
            markup = b"<!DOCTYPE html>\n<title>doe-sim</title>\n"
            with open(page, "wb") as f:
                f.write(markup)
            class_markup = b"<!DOCTYPE html>\n<title>doe-sim-class</title>\n"
            with open(class_page, "wb") as f:
                f.write(class_markup)
            usr = install(build, os.path.join(tmp, "with"))
            with open(os.path.join(usr, "share/doe-sim/doe-sim.html"), "rb") as f:
                self.assertEqual(f.read(), markup)
            with open(os.path.join(usr, "share/doe-sim/doe-sim-class.html"), "rb") as f:
                self.assertEqual(f.read(), class_markup)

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
            expected = ["./usr/bin/doe-sim", "./usr/bin/doe-sim-batch",
                        "./usr/bin/doe-sim-check", "./usr/bin/doe-sim-analyze",
                        "./usr/bin/doe-sim-class",
                        "./usr/share/doc/doe-sim/copyright",
                        "./usr/share/doc/doe-sim/changelog.gz"]
            expected += ["./usr/share/man/man1/%s.gz" % os.path.basename(page)
                         for page in MAN_PAGES]
            if os.path.isfile(cache_value(BUILD, "DOE_SIM_WEB_PAGE")):
                expected.append("./usr/share/doe-sim/doe-sim.html")
            if os.path.isfile(cache_value(BUILD, "DOE_SIM_CLASS_PAGE")):
                expected.append("./usr/share/doe-sim/doe-sim-class.html")
            for path in expected:
                self.assertIn(path + "\n", contents)
            def field(name):
                return subprocess.run(["dpkg-deb", "--field", deb, name],
                                      check=True, capture_output=True,
                                      text=True).stdout.strip()
            self.assertIn("libc6", field("Depends"))
            self.assertNotIn("awk", field("Depends"))
            # doe-sim-class reads zips with libzip where the build found it.
            self.assertEqual("libzip" in field("Depends"),
                             cache_value(BUILD, "LIBZIP_FOUND") == "1",
                             field("Depends"))

            root = os.path.join(out, "root")
            subprocess.run(["dpkg-deb", "--extract", deb, root], check=True)
            # The programs are compiled ones: no script, no interpreter.
            for program in ["doe-sim", "doe-sim-batch", "doe-sim-check",
                            "doe-sim-analyze", "doe-sim-class"]:
                with open(os.path.join(root, "usr/bin", program), "rb") as f:
                    self.assertEqual(f.read(4), b"\x7fELF", program)
            # The copyright file grants the license in LICENSE, word for
            # word.
            with open(os.path.join(root, "usr/share/doc/doe-sim/copyright")) as f:
                copyright = f.read()
            with open(os.path.join(SOURCE, "LICENSE")) as f:
                license = f.read()
            self.assertIn("\nLicense: Expat\n", copyright)
            granted = copyright.split("\nLicense: Expat\n")[-1]
            self.assertEqual(" ".join(granted.replace("\n .\n", "\n").split()),
                             " ".join(license[license.index("Permission"):].split()))
            # The newest changelog entry is this version.
            with gzip.open(os.path.join(root, "usr/share/doc/doe-sim/changelog.gz"),
                           "rt") as changelog:
                self.assertEqual(changelog.readline().split()[:2],
                                 ["doe-sim", "(%s)" % field("Version")])

            if not shutil.which("lintian"):
                self.skipTest("needs lintian")
            proc = subprocess.run(["lintian", "--fail-on", "none",
                                   "--tag-display-limit", "0", deb],
                                  capture_output=True, text=True, timeout=300)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            unexpected = [line for line in proc.stdout.splitlines()
                          if line[:2] in ("E:", "W:")
                          and not PLACEHOLDER_ADDRESS.match(line)]
            self.assertEqual(unexpected, [], proc.stdout)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
