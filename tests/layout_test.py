#!/usr/bin/env python3
"""The blocks of src/ and web/ build on those below them only: an include
that runs back up (the file formats knowing the analysis, say) or across
(one page's glue taking the other's) fails here, naming the file.

Usage: layout_test.py SOURCE-DIR
"""

import glob
import os
import re
import sys
import unittest

SOURCE = None
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Each block, and the blocks it may include: the simulator's own units at
# the top of src/ (the ground), the file formats on them, the checker and
# the analysis on those, the class on the checker, the programs on all.
# The pages' glue takes any unit, and what both pages share.
SRC_BLOCKS = {
    "": set(),
    "files": {""},
    "check": {"", "files"},
    "analysis": {"", "files"},
    "class": {"", "files", "check"},
    "programs": {"", "files", "check", "analysis", "class"},
}
UNITS = set(SRC_BLOCKS)
WEB_BLOCKS = {
    "shared": UNITS,
    "student": UNITS | {"shared"},
    "instructor": UNITS | {"shared"},
}


def block_of(include):
    """The block an include names: its folder, "" for a unit at the top of
    src/."""
    return include.split("/")[0] if "/" in include else ""


def sources(folder):
    """The C++ files below folder."""
    return sorted(path for path in glob.glob(os.path.join(SOURCE, folder, "**", "*"),
                                             recursive=True)
                  if path.endswith((".h", ".cpp", ".inc")))


class LayoutTest(unittest.TestCase):

    def check(self, tree, blocks):
        seen = set()
        for path in sources(tree):
            relative = os.path.relpath(path, os.path.join(SOURCE, tree))
            block = os.path.dirname(relative).split(os.sep)[0]
            seen.add(block)
            self.assertIn(block, blocks, f"{tree}/{relative}: a folder of no block")
            with open(path, encoding="utf-8") as f:
                includes = INCLUDE.findall(f.read())
            for include in includes:
                if tree == "web" and include.startswith(tuple(b + "/" for b in WEB_BLOCKS)):
                    named = include.split("/")[0]
                else:
                    named = block_of(include)
                if named == block and (tree == "src" or named in WEB_BLOCKS):
                    continue
                self.assertIn(named, blocks[block],
                              f"{tree}/{relative} includes {include!r}")
        return seen

    def test_src_blocks_build_on_those_below(self):
        seen = self.check("src", SRC_BLOCKS)
        self.assertEqual(seen, set(SRC_BLOCKS))

    def test_web_glue_takes_units_and_what_the_pages_share(self):
        self.check("web", WEB_BLOCKS)

    def test_each_unit_is_included_by_its_path_from_src(self):
        # "table.h" would be found only beside table.cpp's folder, and hide
        # which block it is in.
        names = {}
        for path in sources("src"):
            relative = os.path.relpath(path, os.path.join(SOURCE, "src"))
            names.setdefault(os.path.basename(relative), relative)
        for path in sources("src") + sources("web") + sources("tools") + sources("tests"):
            with open(path, encoding="utf-8") as f:
                includes = INCLUDE.findall(f.read())
            for include in includes:
                full = names.get(os.path.basename(include))
                if full is not None:
                    self.assertEqual(include, full, os.path.relpath(path, SOURCE))


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
