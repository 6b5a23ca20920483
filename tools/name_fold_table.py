#!/usr/bin/env python3
"""Writes src/class/name_fold_table.inc, the tables that name_fold.cpp compares
names by: each letter of the Latin, Greek and Cyrillic blocks written as
a letter and a combining accent, with the letter they make together; and
each such letter's folded case. From Python's unicodedata; the tables are
committed, so the program's answers do not depend on the Python that made
them.

Usage: name_fold_table.py > src/class/name_fold_table.inc
"""

import sys
import unicodedata

BLOCKS = [(0x00C0, 0x024F), (0x0370, 0x03FF), (0x0400, 0x052F), (0x1E00, 0x1FFF)]


def letters():
    for first, last in BLOCKS:
        yield from range(first, last + 1)


def main():
    pairs = []
    for cp in letters():
        c = chr(cp)
        d = unicodedata.decomposition(c)
        if not d or d.startswith("<"):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) != 2 or not 0x0300 <= parts[1] <= 0x036F:
            continue
        # Letters that composition leaves apart (excluded or singletons)
        # are never made.
        if unicodedata.normalize("NFC", chr(parts[0]) + chr(parts[1])) != c:
            continue
        pairs.append((parts[0], parts[1], cp))
    folds = []
    for cp in list(range(0x41, 0x5B)) + list(letters()):
        folded = chr(cp).casefold()
        if len(folded) == 1 and folded != chr(cp):
            folds.append((cp, ord(folded)))
    out = sys.stdout
    out.write("// Made by tools/name_fold_table.py from Unicode %s: do not edit.\n"
              % unicodedata.unidata_version)
    out.write("// A letter and a combining accent, and the letter they make.\n")
    out.write("constexpr Composition kCompositions[] = {\n")
    for base, mark, composed in sorted(pairs):
        out.write("    {0x%04X, 0x%04X, 0x%04X},\n" % (base, mark, composed))
    out.write("};\n")
    out.write("// A letter, and its folded case.\n")
    out.write("constexpr Fold kFolds[] = {\n")
    for cp, folded in sorted(folds):
        out.write("    {0x%04X, 0x%04X},\n" % (cp, folded))
    out.write("};\n")


if __name__ == "__main__":
    main()
