#!/usr/bin/env python3
"""doe-sim-class grade on a course site's zip, read in place. Layouts as
course sites make them, each graded as the zip and as the same files
unpacked in a folder: the grades, the messages and the exit status must
be the same but for the path's first component. Then hostile zips: entries
whose paths would leave the zip or whose names are not text, refused by
name; names a spreadsheet would run; zips that cannot be opened; entries
damaged, encrypted, or with sizes that are not their own. For every one:
nothing written to disk, no control byte in anything written, and memory
that stays small whatever an entry's size.

Built without zip support (--no-zip), doe-sim-class must say so of a zip
instead, and grade the rest.

Usage: zip_test.py [--no-zip] DOE-SIM-BATCH DOE-SIM-CLASS
"""

import csv
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import warnings
import zipfile

import scratch

import batch_test
import class_test

CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]")
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")
NOT_RESULTS = "file not named .csv, .tsv or .txt: see its row in the grades"
# Whether doe-sim-class was built to read zips.
ZIPS = True


def run(args):
    """Runs doe-sim-class on args; returns (stdout, stderr, exit status)."""
    proc = subprocess.run([class_test.CLASS, *args], capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    return proc.stdout, proc.stderr, proc.returncode


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    """A zip of entries, (name, text) pairs; text str or bytes, None for a
    folder."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as archive, \
            warnings.catch_warnings():
        # A name twice is what some tests are about.
        warnings.filterwarnings("ignore", "Duplicate name")
        for name, text in entries:
            if text is None:
                archive.writestr(zipfile.ZipInfo(name), b"")
            else:
                archive.writestr(name, text)
    return buffer.getvalue()


def unpack(entries, folder):
    """Writes entries as unzip would, into folder."""
    for name, text in entries:
        path = os.path.join(folder, name)
        if text is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)


def listing(root):
    """Every file and folder under root, with each file's size."""
    found = []
    for folder, folders, files in os.walk(root):
        for name in folders:
            found.append(os.path.join(folder, name))
        for name in files:
            path = os.path.join(folder, name)
            found.append((path, os.path.getsize(path)))
    return sorted(found, key=repr)


def set_field(data, offset, value):
    """data with the 4-byte little-endian field at offset made value."""
    data = bytearray(data)
    struct.pack_into("<I", data, offset, value)
    return bytes(data)


def resized(data, change, stored):
    """The zip data, of one entry, with its size in both its headers
    changed by change: its compressed size too when it is stored."""
    central = data.rfind(b"PK\x01\x02")
    for header, compressed, size in [(0, 18, 22), (central, 20, 24)]:
        value = struct.unpack_from("<I", data, header + size)[0] + change
        data = set_field(data, header + size, value)
        if stored:
            data = set_field(data, header + compressed, value)
    return data


def encrypted(data):
    """The zip data, of one entry, with the entry marked encrypted."""
    data = bytearray(data)
    central = data.rfind(b"PK\x01\x02")
    for flags in (6, central + 8):
        data[flags] |= 1
    return bytes(data)


class Class(scratch.Folder):
    """A class of four, from class_test's roster and seconds."""

    (ANN, ZOE, ALEXIS, IVAN, WANG, MARTA, PABLO, KOFI, OLA,
     LENA) = class_test.GradeTest.ANN, class_test.GradeTest.ZOE, \
        class_test.GradeTest.ALEXIS, class_test.GradeTest.IVAN, \
        class_test.GradeTest.WANG, class_test.GradeTest.MARTA, \
        class_test.GradeTest.PABLO, class_test.GradeTest.KOFI, \
        class_test.GradeTest.OLA, class_test.GradeTest.LENA
    roster = class_test.GradeTest.roster

    def files(self):
        """Each student's own runs, a copy and an edited file."""
        s = self.seconds
        ann = class_test.batch_at(s[self.ANN])
        ivan = class_test.batch_at(s[self.IVAN]).splitlines(keepends=True)
        ivan[5] = ivan[5].rsplit(",", 1)[0] + ",1001.5\n"
        wang = class_test.batch_at(s[self.WANG])
        return ann, "".join(ivan), wang


class NoZipTest(Class):
    def test_a_zip_refused_the_rest_graded(self):
        if ZIPS:
            self.skipTest("built with zip support")
        roster = self.roster([self.ANN, self.IVAN])
        ann, _, _ = self.files()
        with open("sub.zip", "wb") as f:
            f.write(zip_bytes([("Иван Петров/lab.csv", ann)]))
        self.save("Ann Lee.csv", ann)
        out, err, code = run(["grade", roster, "sub.zip", "Ann Lee.csv"])
        self.assertEqual(
            ([row[2:4] for row in class_test.table(out.decode())[1:]],
             err.decode(), code),
            ([["Ann Lee.csv", "genuine"], ["", "no file"]],
             "doe-sim-class: sub.zip: this doe-sim-class was built without "
             "zip support: unzip it and grade its folder\n", 2))


class ZipTest(Class):
    """A test of zips read, skipped in a program that cannot read them."""

    def setUp(self):
        if not ZIPS:
            self.skipTest("built without zip support")
        super().setUp()


class LayoutTest(ZipTest):
    def test_a_zip_grades_as_its_files_unpacked(self):
        roster = self.roster([self.ANN, self.ZOE, self.IVAN, self.WANG])
        s = self.seconds
        ann, ivan_edited, wang = self.files()
        ann_partial = "".join(ann.splitlines(keepends=True)[:8])
        inner = zip_bytes([("Иван Петров.csv", ann)])
        moodle = "Ann Lee_101_assignsubmission_file_/"
        layouts = [
            ("a folder per student", [
                (moodle, None),
                (moodle + "doe-sim-%d.csv" % s[self.ANN], ann),
                (moodle + "doe-sim-%d (1).csv" % s[self.ANN], ann_partial),
                ("Zoë Ünal_102_assignsubmission_file_/lab.csv", ann),
                ("Иван Петров_103_assignsubmission_file_/Results.TXT",
                 ivan_edited),
                ("王芳_104_assignsubmission_file_/doe-sim-%d.csv"
                 % s[self.WANG], wang)]),
            ("prefixed file names at the top", [
                ("Lab 2_u0_attempt_2026-12-15-10-00-00_doe-sim.csv", ann),
                ("zoë ünal_102_3456_lab.csv", ann_partial),
                ("Иван Петров - lab.tsv", ivan_edited),
                ("u3_report.docx", b"PK\x03\x04"),
                ("doe-sim-%d.csv" % s[self.WANG], wang),
                # Nobody's, out of the order of their names in the zip.
                ("zz-notes.csv", "hello\n"), ("aa-notes.csv", "bye\n")]),
            ("a nested folder", [
                ("Lab 2/", None), ("Lab 2/Submissions/", None),
                ("Lab 2/Submissions/Ann Lee/run 1/doe-sim.csv", ann),
                ("Lab 2/Submissions/Ann Lee/run 2/doe-sim.csv", ann_partial),
                ("Lab 2/Submissions/misc/results.csv", wang),
                ("Lab 2/Submissions/misc/Иван Петров.CSV", ivan_edited)]),
            ("__MACOSX and dot files passed over", [
                ("__MACOSX/", None),
                ("__MACOSX/Ann Lee/._lab.csv", b"\0\5\26\7\0\2\0\0"),
                (".DS_Store", b"\0\0\0\1Bud1"),
                ("Ann Lee/.~lock.lab.csv#", "Ann Lee,host,01.01.2027;"),
                ("Ann Lee/lab.csv", ann),
                (".hidden/Иван Петров.csv", ann),
                ("王芳/._doe-sim.csv", wang),
                ("王芳/.cache/doe-sim.csv", wang)]),
            ("other entries counted, a zip in it too", [
                ("Ann Lee/lab.csv", ann),
                ("Ann Lee/report.pdf", "%PDF-1.4\n"),
                ("Иван Петров/lab.zip", inner),
                ("notes", "nothing"),
                ("王芳.xlsx", b"PK\x03\x04")]),
            ("only folders", [("Ann Lee/", None), ("王芳/", None)]),
        ]
        for name, entries in layouts:
            with self.subTest(name):
                shutil.rmtree("sub", ignore_errors=True)
                with open("sub.zip", "wb") as f:
                    f.write(zip_bytes(entries))
                unpack(entries, "sub")
                zipped = run(["grade", roster, "sub.zip"])
                unpacked = run(["grade", roster, "sub"])
                self.assertEqual(
                    tuple(part.replace(b"sub.zip/", b"sub/").replace(
                        b"sub.zip: ", b"sub: ") if isinstance(part, bytes)
                        else part for part in zipped),
                    unpacked)
                rows = class_test.table(zipped[0].decode())
                graded = [row[2] for row in rows[1:] if row[2]]
                self.assertTrue(all(path.startswith("sub.zip/")
                                    for path in graded), graded)
                self.assertEqual(bool(graded), name != "only folders")

    def test_whose_each_entry_is_by_its_path(self):
        # The path the grades give, ZIP/ENTRY, names the student as a
        # folder's would: each verdict as class_test has it for a folder.
        roster = self.roster([self.ANN, self.ZOE, self.IVAN, self.WANG])
        s = self.seconds
        ann, ivan_edited, wang = self.files()
        moodle = "Ann Lee_101_assignsubmission_file_/lab.csv"
        with open("Lab 2.zip", "wb") as f:
            f.write(zip_bytes([(moodle, ann), ("Zoë Ünal/lab.csv", ann),
                               ("Иван Петров/lab.csv", ivan_edited),
                               ("other/u3.txt", wang),
                               ("Zoë Ünal/photo.jpg", b"\xff\xd8")]))
        out, err, code = run(["grade", roster, "Lab 2.zip"])
        rows = class_test.table(out.decode())
        self.assertEqual(
            ([row[:4] for row in rows[1:]], err.decode(), code),
            ([[self.ANN, str(s[self.ANN]), "Lab 2.zip/" + moodle, "genuine"],
              [self.ZOE, str(s[self.ZOE]), "Lab 2.zip/Zoë Ünal/lab.csv",
               "another student's data: its path names %s; its runs are %s's "
               "(second %d)" % (self.ZOE, self.ANN, s[self.ANN])],
              [self.IVAN, str(s[self.IVAN]), "Lab 2.zip/Иван Петров/lab.csv",
               rows[3][3]],
              [self.WANG, str(s[self.WANG]), "Lab 2.zip/other/u3.txt",
               "genuine"],
              # Not results, but hers: listed with what to do.
              [self.ZOE, str(s[self.ZOE]), "Lab 2.zip/Zoë Ünal/photo.jpg",
               "cannot be checked: a picture (.jpg), not results: hand in "
               "the results as CSV"]],
             "doe-sim-class: Lab 2.zip: 1 " + NOT_RESULTS + "\n", 1))
        self.assertTrue(rows[3][3].startswith(
            "not genuine: line 6 (experiment 2, replicate 2) has 1001.5"),
            rows[3][3])

    def test_memory_stays_small_whatever_an_entrys_size(self):
        # The same runs, then 64 MiB of blank lines that the reader skips:
        # read through, a block at a time.
        roster = self.roster([self.ANN])
        ann = class_test.batch_at(self.seconds[self.ANN]).encode()
        peaks = []
        for blank in (0, 64 << 20):
            with zipfile.ZipFile("big.zip", "w", zipfile.ZIP_DEFLATED) as z:
                with z.open("Ann Lee/lab.csv", "w", force_zip64=True) as f:
                    f.write(ann)
                    for _ in range(blank >> 20):
                        f.write(b"\n" * (1 << 20))
            # Its own peak, not the most of every child's.
            with subprocess.Popen(
                    [class_test.CLASS, "grade", roster, "big.zip"],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as proc:
                out = proc.stdout.read()
                _, status, usage = os.wait4(proc.pid, 0)
                proc.returncode = os.waitstatus_to_exitcode(status)
            err = b""
            self.assertEqual((os.waitstatus_to_exitcode(status), err), (0, b""))
            self.assertIn(b",genuine,27,", out)
            peaks.append(usage.ru_maxrss)
        # ru_maxrss is in KiB: no more than 4 MiB more for 64 MiB more.
        self.assertLess(peaks[1] - peaks[0], 4 << 10, peaks)


class HostileTest(ZipTest):
    def cases(self):
        """(name, zip file name, its bytes or None, exit status, standard
        error, verdicts of the files graded by their paths)."""
        ann, _, _ = self.files()
        ivan = class_test.batch_at(self.seconds[self.IVAN])
        ann_entry = ("Ann Lee/lab.csv", ann)

        def with_ann(*entries):
            return zip_bytes([ann_entry, *entries])

        def refused(shown, why):
            return ('doe-sim-class: sub.zip: refused "%s": %s\n'
                    % (shown, why))

        ann_row = {"sub.zip/Ann Lee/lab.csv": "genuine"}
        leaves = "its path leaves the archive"
        one_ivan = zip_bytes([("Иван Петров/lab.csv", ivan)],
                             zipfile.ZIP_STORED)
        one_ivan_deflated = zip_bytes([("Иван Петров/lab.csv", ivan)])
        ivan_path = "sub.zip/Иван Петров/lab.csv"
        damaged = bytearray(one_ivan)
        damaged[one_ivan.index(b"experiment") + 3] ^= 0x20
        return [
            ("a path that climbs", "sub.zip",
             with_ann(("../../../Иван Петров.csv", ivan)), 2,
             refused("../../../Иван Петров.csv", leaves), ann_row),
            ("a folder that climbs", "sub.zip",
             with_ann(("../", None), ("a/../../Иван Петров.csv", ivan)), 2,
             refused("../", leaves)
             + refused("a/../../Иван Петров.csv", leaves), ann_row),
            ("an absolute path", "sub.zip",
             with_ann(("/tmp/Иван Петров.csv", ivan)), 2,
             refused("/tmp/Иван Петров.csv", "its path is absolute"),
             ann_row),
            ("backslashes that climb", "sub.zip",
             with_ann(("..\\..\\..\\Иван Петров.csv", ivan)), 2,
             refused("..\\\\..\\\\..\\\\Иван Петров.csv", leaves), ann_row),
            ("a drive letter", "sub.zip",
             with_ann(("C:\\Иван Петров.csv", ivan)), 2,
             refused("C:\\\\Иван Петров.csv", "its path names a drive"),
             ann_row),
            ("an escape sequence in a name", "sub.zip",
             with_ann(("Ivan\x1b]0;owned\x07.csv", ivan)), 2,
             refused("Ivan\\x1b]0;owned\\x07.csv",
                     "its name holds control characters"), ann_row),
            # Marked as UTF-8, a name with a control character is one libzip
            # takes for damage: the zip is not opened at all.
            ("an escape sequence in a name marked UTF-8", "sub.zip",
             with_ann(("Иван Петров\x1b]0;owned\x07.csv", ivan)), 2,
             "doe-sim-class: sub.zip: cannot open it as a zip: Zip archive "
             "inconsistent\n", {}),
            ("a line end in a name", "sub.zip",
             with_ann(("Ivan\r\nok.csv", ivan)), 2,
             refused("Ivan\\x0d\\x0aok.csv",
                     "its name holds control characters"), ann_row),
            # As a zip made on Windows has it: ü in code page 437, the
            # byte 0x81, without the mark of a UTF-8 name, which the zip
            # format reads in code page 437.
            ("a name in code page 437", "sub.zip",
             with_ann(("M?ller/lab.csv", ivan)).replace(
                 b"M?ller", b"M\x81ller"), 0, "",
             dict(ann_row, **{"sub.zip/Müller/lab.csv": "genuine"})),
            ("a name twice", "sub.zip",
             with_ann(("Иван Петров/lab.csv", ivan),
                      ("Иван Петров/lab.csv", ann)), 2,
             refused("Иван Петров/lab.csv",
                     "an entry before it has the same name"),
             dict(ann_row, **{ivan_path: "genuine"})),
            ("names a spreadsheet would run", "=2+3.zip",
             zip_bytes([("=1+2.csv", ann), ("Иван Петров/@x.csv", ivan)]),
             0, "", {"'=2+3.zip/=1+2.csv": "genuine",
                     "'=2+3.zip/Иван Петров/@x.csv": "genuine"}),
            ("a zip in the zip", "sub.zip",
             with_ann(("Иван Петров/lab.zip", one_ivan)), 1,
             "doe-sim-class: sub.zip: 1 " + NOT_RESULTS + "\n",
             dict(ann_row, **{"sub.zip/Иван Петров/lab.zip":
                              "cannot be checked: an archive (.zip), not "
                              "results: unpack it and grade the files in it"})),
            ("a zip cut short", "sub.zip",
             with_ann(("Иван Петров/lab.csv", ivan))[:700], 2,
             "doe-sim-class: sub.zip: cannot open it as a zip: Not a zip "
             "archive\n", {}),
            ("not a zip", "sub.zip", ann.encode(), 2,
             "doe-sim-class: sub.zip: cannot open it as a zip: Not a zip "
             "archive\n", {}),
            ("no zip", "sub.zip", None, 2,
             "doe-sim-class: sub.zip: cannot open it: No such file or "
             "directory\n", {}),
            ("an entry damaged", "sub.zip", bytes(damaged), 1, "",
             {ivan_path: "cannot be checked: cannot read it: it is damaged in the zip"}),
            ("an entry larger than its sizes say", "sub.zip",
             resized(one_ivan, -30, True), 1, "",
             {ivan_path: "cannot be checked: cannot read it: it is damaged in the zip"}),
            # Stored, its sizes 30 bytes over: the reader stops at the zero
            # bytes of the header after it; the rest is read for the check.
            ("an entry smaller than its sizes say", "sub.zip",
             resized(one_ivan, 30, True), 1, "",
             {ivan_path: "cannot be checked: cannot read it: it is damaged in the zip"}),
            ("an entry unpacked to more than its size says", "sub.zip",
             resized(one_ivan_deflated, -10, False), 1, "",
             {ivan_path: "cannot be checked: cannot read it: it is not of "
                         "the size the zip gives"}),
            ("an entry unpacked to less than its size says", "sub.zip",
             resized(one_ivan_deflated, 10, False), 1, "",
             {ivan_path: "cannot be checked: cannot read it: it is not of "
                         "the size the zip gives"}),
            ("an encrypted entry", "sub.zip", encrypted(one_ivan), 1, "",
             {ivan_path: "cannot be checked: cannot read it: it is "
                         "encrypted"}),
        ]

    def test_hostile_zips(self):
        roster = os.path.abspath(self.roster([self.ANN, self.IVAN]))
        # Run three folders down, so that a path that climbs would land in
        # the scratch folder, which is listed before and after.
        here = os.path.join("one", "two", "three")
        os.makedirs(here)
        os.chdir(here)
        for name, zip_name, data, status, err, verdicts in self.cases():
            with self.subTest(name):
                if data is not None:
                    with open(zip_name, "wb") as f:
                        f.write(data)
                before = listing(self.tmp.name)
                out, said, code = run(["grade", roster, zip_name])
                self.assertEqual(listing(self.tmp.name), before)
                for stream, text in (("stdout", out), ("stderr", said)):
                    self.assertIsNone(CONTROL.search(text), (stream, text))
                self.assertEqual((said.decode(), code), (err, status))
                rows = class_test.table(out.decode())
                self.assertEqual(rows[0], class_test.GRADES_HEADER + ["id"])
                self.assertEqual(
                    {row[2]: row[3] for row in rows[1:] if row[2]}, verdicts)
                for row in rows:
                    for cell in row:
                        self.assertFalse(cell.startswith(FORMULA_STARTS),
                                         cell)
                if data is not None:
                    os.remove(zip_name)


if __name__ == "__main__":
    if sys.argv[1] == "--no-zip":
        ZIPS = sys.argv.pop(1) != "--no-zip"
    class_test.BATCH = os.path.abspath(sys.argv.pop(1))
    class_test.CLASS = os.path.abspath(sys.argv.pop(1))
    batch_test.BATCH = class_test.BATCH
    unittest.main()
