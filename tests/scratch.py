"""A scratch folder for the whole-program tests' files."""

import os
import tempfile
import unittest


class Folder(unittest.TestCase):
    """Runs each test in a scratch folder of its own, removed after it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        os.chdir(self.tmp.name)

    def tearDown(self):
        os.chdir("/")

    def save(self, name, text):
        """Writes text (str as UTF-8, or bytes) to name, making its folders;
        returns name."""
        if os.path.dirname(name):
            os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return name
