#!/usr/bin/env python3
"""Checks that the documents agree with each other and with the programs:
a manual page for every installed program, each naming the others; a
README that a newcomer can start from and that links every page; nothing
of how the simulated process behaves in the students' documents; one way
of saying where the programs install and of pinning the clock; and the
examples and messages the documents quote as the built programs print them
(every message line of the documents' examples checked by some test); the
options the documents give each program as its --help lists them, and
every option of its --help in its manual page; and the files the
documents name as they are in the tree.

Usage: docs_test.py SOURCE-DIR PROGRAM-DIR
(PROGRAM-DIR holds the built doe-sim, doe-sim-batch, doe-sim-check,
doe-sim-analyze and doe-sim-class.)
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = PROGRAMS = None

# How the documents say where the programs install, word for word (the
# README may put names in backticks).
INSTALL_SENTENCE = ("The programs install under CMAKE_INSTALL_PREFIX, /usr/local "
                    "by default; the Debian package installs under /usr.")
# The one way of pinning the clock in a command: frozen at that moment, in
# UTC.
FAKETIME_COMMAND = "TZ=UTC faketime -f '2026-12-15 09:30:00' "
MOMENT = "2026-12-15 09:30:00"
SECOND = "1797327000"

# What would tell a student how the process behaves: the noise on each
# factor, the spread it gives, and the response formula. Only doc/, for
# instructors, may say these. Each with a sentence it must catch.
TELL_TALES = [
    ("the noise on A", r"(?<![\d.])0\.67(?!\d)", "0.67 on A"),
    ("the noise on C", r"(?<!CMake )(?<![\d.])3\.25(?!\d)", "a standard deviation of 3.25"),
    ("the noise on D", r"(?<![\d.])0\.37(?!\d)", "and 0.37 on D"),
    ("the spread per unit of A", r"(?<![\d.])1\.34(?!\d)", "close to 1.34 times"),
    ("which factor drives the spread", r"largest effect on the spread",
     "so A has the largest effect on the spread"),
    ("which factor drives the spread", r"(drives|most of) the spread",
     "most of the spread of the performance comes from A"),
    ("the noise amplitudes", r"largest amplitude", "The noise has its largest amplitude on C"),
    ("that B holds still", r"never disturbed", "B is never disturbed."),
    ("how C acts", r"square root|√ ?C|sqrt ?\(? ?[Cc]\b",
     "but C acts through its square root"),
    ("how A acts", r"through its square\b", "A acts through its square, so"),
    ("the response formula", r"\b[Aa] ?(²|\^ ?2|\*\* ?2|\* ?[Aa]) ?\+ ?[Bb]\b",
     "A² + B + √C + D"),
]


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def man_pages():
    return sorted(os.path.basename(p)[:-2]
                  for p in glob.glob(os.path.join(SOURCE, "man", "*.1")))


def render(page):
    """The manual page as a reader sees it, a paragraph to a line (no
    hyphenation, no line breaks but the page's own)."""
    proc = subprocess.run(
        ["groff", "-man", "-Tutf8", "-rLL=2000n", "-rHY=0", "-P-cbu",
         os.path.join(SOURCE, "man", page + ".1")],
        capture_output=True, check=True, timeout=60)
    text = proc.stdout.decode("utf-8")
    for fancy, plain in [("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"),
                         ("\u2018", "'"), ("\u201c", '"'), ("\u201d", '"')]:
        text = text.replace(fancy, plain)
    return text


def examples_of(page):
    """The lines of the manual page's examples (.EX to .EE) as a reader sees
    them, each with its runs of white space made one space."""
    source = read("man/%s.1" % page)
    marked = re.sub(r"(?m)^\.EX\n", ".EX\n@@EX@@\n", source)
    marked = re.sub(r"(?m)^\.EE\n", "@@EE@@\n.EE\n", marked)
    with tempfile.NamedTemporaryFile("w", suffix=".1", encoding="utf-8") as f:
        f.write(marked)
        f.flush()
        proc = subprocess.run(
            ["groff", "-man", "-Tutf8", "-rLL=2000n", "-rHY=0", "-P-cbu", f.name],
            capture_output=True, check=True, timeout=60)
    text = proc.stdout.decode("utf-8")
    for fancy, plain in [("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"),
                         ("\u2018", "'"), ("\u201c", '"'), ("\u201d", '"')]:
        text = text.replace(fancy, plain)
    return [line for block in re.findall(r"@@EX@@\n(.*?)\n *@@EE@@", text, re.S)
            for line in lines_of(block)]


def readme_code(text):
    """The README's code: its code spans, and the lines of its indented
    blocks, each stripped."""
    spans = re.findall(r"`([^`\n]+)`", text)
    blocks = [line.strip() for line in text.splitlines()
              if re.match(r"^ {4,}\s*\S", line) and not re.match(r"^ *(\d+\.|-) ", line)]
    return spans + blocks


def lines_of(text):
    """Each line with its runs of white space made one space."""
    return [" ".join(line.split()) for line in text.splitlines()]


def one_line(text):
    return " ".join(text.split())


def see_also(source):
    section = source.split(".SH SEE ALSO\n", 1)[1].split("\n.SH", 1)[0]
    return re.findall(r"^\.BR (\S+) \(1\),?$", section, re.M)


def slug(heading):
    """The anchor a Markdown heading gets on the usual code hosts."""
    heading = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return heading.replace(" ", "-")


def libfaketime():
    return next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))), None)


def program(name):
    return os.path.join(PROGRAMS, name)


def run(args, stdin=b"", cwd=None, pinned=False):
    env = dict(os.environ)
    if pinned:
        env.update(TZ="UTC", LD_PRELOAD=libfaketime(), FAKETIME=MOMENT)
        env["ASAN_OPTIONS"] = ":".join(
            filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    proc = subprocess.run(args, input=stdin, capture_output=True, cwd=cwd,
                          env=env, timeout=120)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


class ManualPagesTest(unittest.TestCase):

    def test_every_installed_program_has_a_page_and_every_page_a_program(self):
        installs = re.findall(r"install\(TARGETS ([^)]*?) RUNTIME", read("CMakeLists.txt"))
        self.assertTrue(installs, "no install(TARGETS ... RUNTIME ...)")
        self.assertEqual(sorted(" ".join(installs).split()), man_pages())

    def test_each_page_names_its_program_and_this_version(self):
        version = re.search(r"project\(doe-sim VERSION (\S+)", read("CMakeLists.txt")).group(1)
        dates = set()
        for page in man_pages():
            source = read("man/%s.1" % page)
            th = re.match(r'\.TH (\S+) 1 (\S+) "doe-sim (\S+)" "User Commands"\n', source)
            self.assertIsNotNone(th, page)
            self.assertEqual((th.group(1), th.group(3)), (page.upper(), version), page)
            dates.add(th.group(2))
            name = source.split(".SH NAME\n", 1)[1].split("\n", 1)[0]
            self.assertTrue(name.startswith(page + " \\- "), (page, name))
        self.assertEqual(len(dates), 1, "the pages carry different dates: %s" % dates)

    def test_see_also_names_every_other_page_and_faketime_where_used(self):
        pages = man_pages()
        for page in pages:
            source = read("man/%s.1" % page)
            named = see_also(source)
            body = source.split(".SH SEE ALSO\n", 1)[0]
            expected = [p for p in pages if p != page]
            if "faketime" in body:
                expected.append("faketime")
            self.assertEqual(named, expected, page)


class ReadmeTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.readme = read("README.md")

    def test_gives_the_two_set_up_commands(self):
        for command in ["make run", "make test"]:
            self.assertRegex(self.readme, r"(?m)^ +%s +#" % command, command)

    def test_links_every_manual_page_and_the_developers_guide(self):
        for page in man_pages():
            self.assertIn("[%s(1)](man/%s.1)" % (page, page), self.readme, page)
        self.assertIn("](HACKING.md)", self.readme)

    def test_page_comes_before_the_terminal(self):
        first = {name: self.readme.find(name)
                 for name in ["## The web page", "## In a terminal", "make run",
                              "## For instructors", "HACKING.md"]}
        self.assertNotIn(-1, first.values(), first)
        self.assertEqual(sorted(first, key=first.get), list(first), first)

    def test_calls_the_programs_by_name(self):
        # Once build-program/ is on the PATH, as the README has it, the
        # manual pages' commands work as they are written.
        self.assertIn('export PATH="$PWD/build-program:$PATH"', self.readme)
        self.assertNotRegex(self.readme, r"build-program/doe-sim")

    def test_links_lead_somewhere(self):
        for document in ["README.md", "HACKING.md", "doc/process.md"]:
            text = read(document)
            here = os.path.dirname(os.path.join(SOURCE, document))
            for target, anchor in re.findall(r"\]\(([^)#\s:]*)(?:#([^)\s]+))?\)", text):
                path = os.path.join(here, target) if target else os.path.join(SOURCE, document)
                self.assertTrue(os.path.exists(path), (document, target))
                if anchor:
                    with open(path, encoding="utf-8") as f:
                        headings = re.findall(r"(?m)^#+ (.*)$", f.read())
                    self.assertIn(anchor, map(slug, headings), (document, target))


class AnswerTest(unittest.TestCase):
    """The students' documents do not give the answer away; doc/ does,
    as the program has it."""

    def assertNoTellTales(self, name, text):
        for what, pattern, _ in TELL_TALES:
            found = re.search(pattern, text)
            self.assertIsNone(found, "%s tells %s: %r" % (
                name, what, found and text[max(0, found.start() - 60):found.end() + 20]))

    def test_students_documents_do_not_say_how_the_process_behaves(self):
        self.assertNoTellTales("README.md", read("README.md"))
        for page in man_pages():
            self.assertNoTellTales(page + "(1)", one_line(render(page)))
            self.assertNoTellTales(page + ".1", read("man/%s.1" % page))

    def test_each_tell_tale_catches_its_sentence(self):
        for what, pattern, sentence in TELL_TALES:
            self.assertRegex(sentence, pattern, what)

    def test_instructors_document_has_the_noise_the_program_draws(self):
        noise = re.search(r"noise\[4\] = \{([^}]*)\}", read("src/run.cpp"))
        self.assertIsNotNone(noise, "src/run.cpp: noise[4] not found")
        amplitudes = [float(x) for x in noise.group(1).split(",")]
        table = dict(re.findall(r"(?m)^\| ([ABCD]) \| [^|]+ \| ([\d.]+)\b", read("doc/process.md")))
        self.assertEqual({f: float(v) for f, v in table.items()},
                         dict(zip("ABCD", amplitudes)))

    def test_factor_tables_have_the_programs_levels(self):
        factors = read("src/factors.cpp")
        levels = {f: ", ".join(re.search(r"const double %s\[3\] = \{([^}]*)\}" % f,
                                         factors).group(1).split(", "))
                  for f in "ABCD"}
        for document in ["README.md", "doc/process.md"]:
            table = dict(re.findall(r"(?m)^\| ([ABCD]) +\| ([^|]*?) *\|", read(document)))
            self.assertEqual(table, levels, document)
        for page in ["doe-sim", "doe-sim-batch"]:
            table = dict(re.findall(r"(?m)^ +([ABCD]) +(-?\d+, -?\d+, -?\d+)$",
                                    render(page)))
            self.assertEqual(table, levels, page)


class OneWayTest(unittest.TestCase):
    """What several documents say, they say the same way."""

    @classmethod
    def setUpClass(cls):
        cls.documents = {"README.md": read("README.md").replace("`", "")}
        cls.documents.update({page + "(1)": render(page) for page in man_pages()})

    def test_where_the_programs_install(self):
        sentence = one_line(INSTALL_SENTENCE)
        for name, text in self.documents.items():
            self.assertNotRegex(text, r"/usr/(?!local\b)\w", name)
            if "/usr/local" in text:
                self.assertIn(sentence, one_line(text), name)

    def test_how_the_clock_is_pinned(self):
        documents = dict(self.documents, **{"HACKING.md": read("HACKING.md"),
                                            "doc/process.md": read("doc/process.md")})
        commands = 0
        for name, text in documents.items():
            for line in text.splitlines():
                for found in re.finditer(r"faketime +[-'\"\\]", line):
                    commands += 1
                    start = found.start() - len("TZ=UTC ")
                    self.assertEqual(line[start:start + len(FAKETIME_COMMAND)],
                                     FAKETIME_COMMAND, (name, line))
        self.assertGreaterEqual(commands, 3)


# A long option as the documents write it: its name, then maybe =VALUE.
LONG_OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*)(?:=([\w,|;.=/-]*))?")
# A program of ours named in a command: not a path's last part, nor the
# page (doe-sim.html) or a file named after a program.
PROGRAM_NAME = re.compile(r"(?<![\w/.-])(doe-sim(?:-[a-z]+)?)(?![\w.-])")
# Where one command ends and the next begins.
COMMAND_END = re.compile(r"\||&&|;|\s#\s")
# The options of the other commands the documents give, by the command
# that takes them (cmake's, npm's, the benchmarks'); none is ours.
OTHER_OPTIONS = {"--preset", "--build", "--install", "--target", "--prefix",
                 "--no-audit", "--no-fund"}


def help_options(name):
    """The long options name's --help lists, each with the values it
    spells out (--csv=effects), or none for a program without --help."""
    proc = subprocess.run([program(name), "--help"], input=b"",
                          capture_output=True, timeout=60)
    options = {}
    if proc.returncode != 0:
        return options
    for option, value in LONG_OPTION.findall(proc.stdout.decode()):
        values = options.setdefault(option, set())
        if value:
            values.update(value.split("|"))
    return options


def options_in_commands(lines):
    """(program, option, value, line) for each long option that follows one
    of our programs in a command of lines."""
    found = []
    for line in lines:
        for command in COMMAND_END.split(line):
            named = None
            for token in re.finditer(r"%s|%s" % (PROGRAM_NAME.pattern, LONG_OPTION.pattern),
                                     command):
                if token.group(1):
                    named = token.group(1)
                elif named:
                    found.append((named, token.group(2), token.group(3) or "", line))
    return found


def man_source_lines(page):
    """The manual page's source lines, with groff's escapes for a hyphen,
    fonts and joins taken out, so that a command reads as typed."""
    lines = []
    for line in read("man/%s.1" % page).splitlines():
        line = re.sub(r"\\f(\(..|\[[^]]*\]|.)", "", line)
        line = line.replace("\\-", "-").replace("\\c", "").replace("\\&", "")
        lines.append(re.sub(r'^\.[A-Z]+ ', "", line).replace('"', ""))
    return lines


def section(text, name):
    """The section name of a rendered manual page."""
    found = re.search(r"(?ms)^%s\n(.*?)(?=^\S)" % re.escape(name), text)
    return found.group(1) if found else ""


class OptionsTest(unittest.TestCase):
    """Each option a document gives a program is one that program's --help
    lists, and each option --help lists is in the program's manual page."""

    @classmethod
    def setUpClass(cls):
        cls.programs = {name: help_options(name) for name in man_pages()}
        cls.pages = {name: render(name) for name in man_pages()}
        cls.readme = read("README.md")

    def assertValueListed(self, where, values, option, value):
        # Lower-case values are spelled out (--csv=effects); capitals stand
        # for what the user gives (--second=N).
        if values and re.fullmatch(r"[a-z]+", value) and \
                not any(v.isupper() for v in values):
            self.assertIn(value, values, "%s: %s=%s" % (where, option, value))

    def test_commands_give_each_program_its_own_options(self):
        commands = [("README.md", options_in_commands(readme_code(self.readme)))]
        for page in man_pages():
            commands.append((page + "(1)", options_in_commands(
                man_source_lines(page) + examples_of(page))))
        checked = 0
        for where, found in commands:
            for name, option, value, line in found:
                self.assertIn(option, self.programs[name],
                              "%s: %s has no %s: %r" % (where, name, option, line))
                self.assertValueListed(where, self.programs[name][option], option, value)
                checked += 1
        self.assertGreater(checked, 20)

    def test_every_option_named_is_a_programs(self):
        ours = {}
        for options in self.programs.values():
            for option, values in options.items():
                ours.setdefault(option, set()).update(values)
        documents = [("README.md", "\n".join(readme_code(self.readme)))]
        documents += [(page + "(1)", text) for page, text in self.pages.items()]
        for where, text in documents:
            for option, value in LONG_OPTION.findall(text):
                self.assertIn(option, set(ours) | OTHER_OPTIONS, "%s names %s" % (where, option))
                self.assertValueListed(where, ours.get(option), option, value)

    def test_each_page_lists_its_programs_options(self):
        for page, text in self.pages.items():
            listed = set(LONG_OPTION.findall(section(text, "OPTIONS")))
            listed = {option for option, _ in listed}
            self.assertEqual(listed, set(self.programs[page]), page)
            synopsis = {option for option, _ in LONG_OPTION.findall(section(text, "SYNOPSIS"))}
            self.assertLessEqual(synopsis, set(self.programs[page]), page)


# The documents that name files of the tree, and how: the README's commands
# run in the source folder.
TREE_DOCUMENTS = ["README.md", "HACKING.md", "doc/process.md"]
# A file's name as the documents give one: a name with an extension.
FILE_NAME = re.compile(r"^[\w.-]+\.(?:cpp|h|inc|c|js|mjs|css|html|json|ts|py|cmake|md|csv|txt|cfg)$")


def tree_files():
    """Every file of the source tree, by its path from the top, but for
    builds and installed packages."""
    found = set()
    for top, folders, files in os.walk(SOURCE):
        folders[:] = [f for f in folders
                      if not (f.startswith(".") or f.startswith("build") or f == "node_modules")]
        here = os.path.relpath(top, SOURCE)
        for name in files:
            found.add(os.path.normpath(os.path.join(here, name)))
    return found


def paths_in(text):
    """The paths a document's code gives: tokens with a slash, without a
    scheme, a home or a variable."""
    tokens = re.findall(r"(?<![\w$/.:~-])([\w.*-]+(?:/[\w.*-]*)+)", text)
    return [t for t in tokens if "//" not in t]


class FilesTest(unittest.TestCase):
    """The files the documents name are in the tree, where they say."""

    @classmethod
    def setUpClass(cls):
        cls.files = tree_files()
        cls.folders = {os.path.dirname(f) for f in cls.files}
        cls.folders |= {os.path.dirname(f) for f in cls.folders}
        cls.top = {f.split(os.sep)[0] for f in cls.files}

    def exists(self, path):
        path = os.path.normpath(path.rstrip("/"))
        return bool(glob.glob(os.path.join(SOURCE, path))) or path in self.folders

    def test_paths_of_the_tree_exist(self):
        checked = 0
        for document in TREE_DOCUMENTS:
            code = "\n".join(readme_code(read(document)))
            for path in paths_in(code):
                if path.split("/")[0] in self.top:
                    self.assertTrue(self.exists(path), "%s names %s" % (document, path))
                    checked += 1
        self.assertGreater(checked, 50)

    def test_files_the_developers_guide_names_exist(self):
        # HACKING.md names a folder's files by their names alone once the
        # folder is said: each is in the tree, in src/ or web/ if not at
        # its path.
        names = {os.path.basename(f) for f in self.files}
        for token in readme_code(read("HACKING.md")):
            # The pages are what the build makes.
            if FILE_NAME.match(token) and not re.fullmatch(r"doe-sim(-class)?\.html", token):
                self.assertTrue(self.exists(token) or self.exists("src/" + token) or
                                self.exists("web/" + token) or token in names,
                                "HACKING.md names %s" % token)

    def test_readme_commands_name_the_examples_by_their_path(self):
        # The README's commands run in the source folder, where the
        # examples are in examples/.
        examples = {os.path.basename(f) for f in self.files
                    if f.startswith("examples" + os.sep)}
        for line in readme_code(read("README.md")):
            for name in re.findall(r"(?<![\w/.-])([\w-]+\.(?:csv|txt))(?![\w.-])", line):
                self.assertNotIn(name, examples,
                                 "README.md: write examples/%s in %r" % (name, line))

    def test_manual_pages_name_the_examples_installed(self):
        # The built-in designs, listed in examples/designs.json, and the
        # files named beside them.
        installed = re.search(r"install\(FILES \$\{DOE_SIM_DESIGNS\}((?: examples/\S+)*)",
                              read("CMakeLists.txt"))
        self.assertIsNotNone(installed, "CMakeLists.txt installs no examples")
        installed = {os.path.basename(f) for f in installed.group(1).split()}
        installed |= {d["file"] for d in json.loads(read("examples/designs.json"))}
        named = 0
        for page in man_pages():
            for name in re.findall(r"/share/doc/doe-sim/examples/([\w.-]+)", render(page)):
                self.assertIn(name, installed, page)
                self.assertTrue(self.exists("examples/" + name), page)
                named += 1
        self.assertGreater(named, 0)


# A line of a document's example that a program prints as a message or a
# verdict: "doe-sim-batch: ...", "FILE: genuine: ...", "FILE, line 2:
# cannot be checked: ...", or the dialogue's own words.
MESSAGE_LINE = re.compile(
    r"^(doe-sim(-[a-z]+)?: "
    r"|\S.*?(, line \d+)?: (genuine|not genuine|cannot be checked|this is)\b"
    r"|The value entered is not valid|Valid inputs are|End of input)")


def quoted_messages(docs):
    """(document, line) for each message line of the documents' examples:
    the README's code, and the manual pages' examples."""
    found = set()
    for line in readme_code(docs["README.md"]):
        if MESSAGE_LINE.match(line):
            found.add(("README.md", one_line(line)))
    for page in man_pages():
        found.update((page, line) for line in examples_of(page) if MESSAGE_LINE.match(line))
    return found


class QuotedOutputTest(unittest.TestCase):
    """Each example and message the documents quote is what the built
    programs print, the same in every document that quotes it; and every
    message line of the documents' examples is checked so by one of these
    tests."""

    # (document, line) of each line a test found printed, and of each this
    # build cannot print (a message of a build without libzip).
    checked = set()
    unprintable = set()
    ran = 0

    def setUp(self):
        type(self).ran += 1

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.docs = {"README.md": read("README.md"), "doc/process.md": read("doc/process.md")}
        cls.docs.update({page: render(page) for page in man_pages()})
        cls.lines = {name: set(lines_of(text)) for name, text in cls.docs.items()}
        cls.text = {name: one_line(text) for name, text in cls.docs.items()}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)
        # Once every test here has run: a message a document quotes that no
        # test made the program print is one that may have drifted.
        tests = unittest.defaultTestLoader.getTestCaseNames(cls)
        if cls.ran == len(tests):
            unchecked = sorted(quoted_messages(cls.docs) - cls.checked - cls.unprintable)
            if unchecked:
                raise AssertionError("quoted, but no test has the program print them:\n" +
                                     "\n".join("%s: %s" % line for line in unchecked))

    def batch(self, *args):
        out, err, status = run([program("doe-sim-batch")] + list(args), cwd=self.tmp)
        self.assertEqual(status, 0, err)
        return out

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def assertQuoted(self, expected, documents):
        """Every line of expected is a line of each document."""
        for document in documents:
            for line in lines_of(expected):
                self.assertIn(line, self.lines[document], document)
                self.checked.add((document, line))

    def assertSaid(self, phrase, documents):
        for document in documents:
            self.assertIn(one_line(phrase), self.text[document], document)
            self.checked.add((document, one_line(phrase)))

    def test_batch_results_and_the_second_it_names(self):
        l9 = os.path.join(SOURCE, "examples", "l9.csv")
        _, err, status = run([program("doe-sim-batch"), l9, "1"])
        self.assertEqual(status, 0)
        said = re.sub(r"\d{6,}", SECOND, err)
        self.assertQuoted(said, ["README.md", "doe-sim-batch"])
        results = self.batch("--second=" + SECOND, l9, "3")
        self.assertQuoted("\n".join(results.splitlines()[:4]), ["README.md"])
        self.assertQuoted(results.splitlines()[1], ["doe-sim-batch"])

    def test_a_design_that_cannot_run(self):
        rows = read("examples/l9.csv").splitlines()
        rows[2] = "35" + rows[2][rows[2].index(","):]
        self.write("l9.csv", "\n".join(rows) + "\n")
        _, err, status = run([program("doe-sim-batch"), "l9.csv", "3"], cwd=self.tmp)
        self.assertEqual(status, 2)
        self.assertQuoted(err, ["doe-sim-batch"])

    def test_check_verdicts(self):
        l9 = os.path.join(SOURCE, "examples", "l9.csv")
        genuine = self.batch("--second=" + SECOND, l9, "3")
        rows = genuine.splitlines()
        edited = rows[:8] + [rows[8].rsplit(",", 1)[0] + ",912.5"] + rows[9:]
        spreadsheet = rows[:1] + sorted(rows[1:], key=lambda r: float(r.rsplit(",", 1)[1]))
        for student, lines in [("ann", rows), ("bob", edited), ("cy", spreadsheet)]:
            self.write("submissions/%s_doe-sim-%s.csv" % (student, SECOND),
                       "\n".join(lines) + "\n")
        out, _, status = run([program("doe-sim-check")] + sorted(
            glob.glob(os.path.join(self.tmp, "submissions", "*.csv"))), cwd=self.tmp)
        self.assertEqual(status, 2)
        out = out.replace(self.tmp + "/", "")
        self.assertQuoted(out, ["README.md"])
        self.assertQuoted(out.replace("submissions/", ""), ["doe-sim-check"])

        self.write("results.csv", genuine)
        out, _, status = run([program("doe-sim-check"), "--second=" + SECOND,
                              "results.csv"], cwd=self.tmp)
        self.assertEqual(status, 0)
        self.assertQuoted(out, ["doe-sim-batch", "doe-sim-check"])

        # Rounded as a spreadsheet shows it; and a performance that would
        # move a terminal's cursor.
        def with_performance(row, text):
            return row.rsplit(",", 1)[0] + "," + text
        self.write("lab.csv", "\n".join(rows[:1] + [
            with_performance(row, "%.2f" % float(row.rsplit(",", 1)[1]))
            for row in rows[1:]]) + "\n")
        self.write("doe-sim-%s.csv" % SECOND, "\n".join(
            rows[:1] + [with_performance(rows[1], '"\x1b[2K\n396.407"')] + rows[2:]) + "\n")
        for args in (["--second=" + SECOND, "lab.csv"], ["doe-sim-%s.csv" % SECOND]):
            out, _, status = run([program("doe-sim-check")] + args, cwd=self.tmp)
            self.assertIn(status, (0, 2))
            self.assertQuoted(out, ["doe-sim-check"])

        # Files that are not results, named for what they are.
        self.write("l9.csv", read("examples/l9.csv"))
        effects, _, status = run([program("doe-sim-analyze"), "--csv=effects",
                                  "results.csv"], cwd=self.tmp)
        self.assertEqual(status, 0)
        self.write("effects.csv", effects)
        session, _, _ = run([program("doe-sim")], stdin=b"20 -10 16 0\n0\n0\n")
        self.write("session.txt", session)
        out, _, status = run([program("doe-sim-check"), "l9.csv", "effects.csv",
                              "session.txt"], cwd=self.tmp)
        self.assertEqual(status, 2)
        self.assertQuoted(out, ["doe-sim-check"])

    def test_analyses(self):
        l9 = os.path.join(SOURCE, "examples", "l9.csv")
        self.write("l9-results.csv", self.batch("--second=" + SECOND, l9, "3"))
        analyze = [program("doe-sim-analyze")]
        out, _, status = run(analyze + ["l9-results.csv"], cwd=self.tmp)
        self.assertEqual(status, 0)
        lines = out.splitlines()
        self.assertQuoted("\n".join(lines[:5]), ["README.md", "doe-sim-analyze"])
        means = lines.index("Response table of the means")
        self.assertQuoted("\n".join(lines[means:means + 7]), ["doe-sim-analyze"])
        for kind in ["experiments", "effects"]:
            out, _, _ = run(analyze + ["--csv=" + kind, "l9-results.csv"], cwd=self.tmp)
            self.assertQuoted("\n".join(out.splitlines()[:2]), ["doe-sim-analyze"])
        # The levels of step 1 run again apart, as a confirmation.
        self.write("step1.csv", "A,B,C,D\n20,-10,16,0\n")
        self.write("confirm.csv", self.batch("--second=%d" % (int(SECOND) + 1),
                                             "step1.csv", "3"))
        out, _, status = run(analyze + ["--csv=prediction", "--confirm=confirm.csv",
                                        "l9-results.csv"], cwd=self.tmp)
        self.assertEqual(status, 0)
        self.assertQuoted(out, ["doe-sim-analyze"])
        out, _, status = run(analyze + ["--confirm=confirm.csv", "l9-results.csv"],
                             cwd=self.tmp)
        self.assertEqual(status, 0)
        self.assertQuoted(out[out.index("Confirmation at "):], ["doe-sim-analyze"])

        # Experiment 3's second run at experiment 7's configuration.
        rows = self.batch("--second=" + SECOND, l9, "3").splitlines()

        def by(prefix):
            return [row for row in rows if row.startswith(prefix)]
        seventh = by("7,2,")[0].split(",")
        self.write("l9-results.csv", "\n".join(
            rows[:7] + by("3,1,") + [",".join(["3"] + seventh[1:])]) + "\n")
        _, err, status = run(analyze + ["l9-results.csv"], cwd=self.tmp)
        self.assertEqual(status, 2)
        self.assertQuoted(err, ["doe-sim-analyze"])

        self.write("l9-results.csv", self.batch("--second=" + SECOND, l9, "100"))
        out, _, _ = run(analyze + ["l9-results.csv"], cwd=self.tmp)
        lines = out.splitlines()
        sn = lines.index("Response table of the S/N (dB)")
        reading = lines.index("Two-step reading (an effect is real where p < 0.05, small where its 95% bound")
        self.assertQuoted("\n".join(lines[:5] + lines[sn:sn + 7] + lines[reading:]),
                          ["doc/process.md"])
        out, _, _ = run(analyze + ["--target=900", "l9-results.csv"], cwd=self.tmp)
        self.assertQuoted(out[out.index("Target 900"):out.index("\nPrediction at")],
                          ["doe-sim-analyze"])

    def test_class_roster_refused_on_standard_output(self):
        # As "doe-sim-class assign class.csv > class.csv" runs it.
        self.write("class.csv", "name\nAnn Lee\n")
        with open(os.path.join(self.tmp, "class.csv"), "wb") as roster:
            proc = subprocess.run([program("doe-sim-class"), "assign", "class.csv"],
                                  stdout=roster, stderr=subprocess.PIPE,
                                  cwd=self.tmp, timeout=60)
        self.assertEqual(proc.returncode, 2)
        self.assertQuoted(proc.stderr.decode(), ["doe-sim-class"])

    def test_class_zip_messages(self):
        self.write("zip/class.csv", "name,second\nAnn Lee,5\n")
        with zipfile.ZipFile(os.path.join(self.tmp, "zip", "submissions.zip"),
                             "w") as archive:
            archive.writestr("../../etc/x.csv", "")
        self.write("zip/not/submissions.zip", "name,second\n")
        for folder in ("zip", "zip/not"):
            _, err, status = run(
                [program("doe-sim-class"), "grade",
                 os.path.join(self.tmp, "zip", "class.csv"), "submissions.zip"],
                cwd=os.path.join(self.tmp, folder))
            self.assertEqual(status, 2, err)
            if "built without zip support" in err:
                self.assertQuoted(err, ["doe-sim-class"])
            elif folder == "zip":
                self.unprintable.update(
                    ("doe-sim-class", line) for line in examples_of("doe-sim-class")
                    if "built without zip support" in line)
                self.assertQuoted(err, ["doe-sim-class"])
            else:
                self.assertSaid(err, ["doe-sim-class"])

    def test_dialogue_messages(self):
        out, _, status = run([program("doe-sim")], b"30 -5 37 -3\n0\n2\n1\n35\nabc\n")
        self.assertEqual(status, 1)
        for message in ["End of input; the program ends.",
                        "The value entered is not valid for factor A.",
                        "Enter the level of factor A:",
                        "Would you like to perform another experiment (0=no, 1=yes)?",
                        "Would you like to repeat the analysis of this configuration (0=no, 1=yes)?"]:
            self.assertIn(message, out)
            self.assertSaid(message, ["README.md", "doe-sim"])
        self.assertIn("Valid inputs are 0 and 1 only.", out)
        self.assertSaid("Valid inputs are 0 and 1 only.", ["doe-sim"])

    def test_sessions_at_the_pinned_second(self):
        if not libfaketime():
            self.skipTest("needs libfaketime")
        out, _, _ = run([program("doe-sim")], b"", pinned=True)
        if not out.startswith("Enter the level of factor A:"):
            self.skipTest("libfaketime cannot pin the clock for this build")
        # The README's session, up to its "...": the replies after "> ",
        # the rest as the program prints it.
        block = re.search(r"(?ms)^    Enter the level of factor A:\n(.*?)^    \.\.\.$",
                          read("README.md"))
        self.assertIsNotNone(block)
        shown = ["Enter the level of factor A:"]
        replies = []
        for line in block.group(1).splitlines():
            line = line[4:]
            if line.startswith("> "):
                replies.append(line[2:])
            else:
                shown.append(line)
        out, _, _ = run([program("doe-sim")], "\n".join(replies).encode() + b"\n",
                        pinned=True)
        printed = [line.rstrip("\t") for line in out.splitlines()]
        self.assertEqual(printed[:len(shown)], shown)

        out, _, _ = run([program("doe-sim")], b"30 -5 37 -3\n1\n1\n0\n0\n", pinned=True)
        performances = re.findall(r"is:\t(\S+)", out)
        page = lines_of(self.docs["doe-sim"])
        command = page.index(one_line(
            "$ " + FAKETIME_COMMAND + "doe-sim < replies.txt | grep observed | cut -f2"))
        self.assertEqual(page[command + 1:command + 4], performances)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
