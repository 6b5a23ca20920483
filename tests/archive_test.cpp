/*
 * Holds RefusedEntryName to a table of entry names, each with the exact reason it must return. An
 * empty reason means the name is accepted. The accepted names lie close to refused ones, such as
 * "a..b" beside "..", so a rule made stricter or looser shows up as a failed case.
 */
#include "class/archive.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(RefusedEntryNameTest, RefusesNamesThatLeaveTheArchiveOrAreNotText) {
  // Given for a component of exactly two dots wherever it stands, even in "a/..", which would only
  // lead back to the top. Backslashes separate components as slashes do.
  const std::string leaves = "its path leaves the archive";
  const std::string absolute = "its path is absolute";
  const std::string drive = "its path names a drive";
  const std::string not_utf8 = "its name is not UTF-8 text";
  const std::string control = "its name holds control characters";
  const struct {
    const char* name;
    std::string entry;
    std::string refused;
  } cases[] = {
      {"a file at the top", "lab.csv", ""},
      {"in a student's folder",
       "Ann Lee_123_assignsubmission_file_/lab.csv", ""},
      {"a folder", "Ann Lee_123/", ""},
      {"UTF-8 beyond ASCII", "Zoë Ünal/王芳.csv", ""},
      {"dots that are not a component", "a..b/..c/d...csv", ""},
      {"a component of one dot", "./a/./b.csv", ""},
      {"backslashes that stay inside", "Ann Lee\\lab.csv", ""},
      {"a colon later", "a/C:/b.csv", ""},
      {"a component of two dots", "../x.csv", leaves},
      {"two dots deeper", "a/b/../../../etc/x.csv", leaves},
      {"two dots last", "a/..", leaves},
      {"two dots as a folder", "../", leaves},
      {"backslashes that climb", "..\\..\\x.csv", leaves},
      {"separators mixed", "a\\..//x.csv", leaves},
      {"a slash first", "/etc/x.csv", absolute},
      {"a backslash first", "\\x.csv", absolute},
      {"two backslashes first", "\\\\server\\x.csv", absolute},
      {"a drive", "C:/x.csv", drive},
      {"a drive, lower case, no slash", "c:x.csv", drive},
      {"an escape", "a\x1b[31m.csv", control},
      {"a line end", "a\nb.csv", control},
      {"a tab", "a\tb.csv", control},
      {"DEL", "a\x7f.csv", control},
      {"a C1 control in UTF-8", "a\xc2\x9b.csv", control},
      {"Latin-1, not UTF-8", "M\xfcller.csv", not_utf8},
      {"a UTF-8 character cut off", "a\xe7\x8e.csv", not_utf8},
      {"empty", "", "its name is empty"},
  };
  for (const auto& c : cases) {
    // The case's name goes with a failure because some entries hold control characters or broken
    // UTF-8 that would not print legibly.
    EXPECT_EQ(RefusedEntryName(c.entry), c.refused) << c.name;
  }
}

}  // namespace
