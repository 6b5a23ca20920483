#include "class/handins.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A folder listed by a page finds what the same folder on disk finds: the
// disk's walk is the independent account of the rules.
TEST(ListedHandInsTest, FindsWhatTheFolderOnDiskHolds) {
  const std::vector<std::string> files = {
      "Zoë Li_3_assignsubmission_file_/lab.CSV",
      "Ann Lee_12_assignsubmission_file_/lab.csv",
      "Ann Lee_12_assignsubmission_file_/notes.pdf",
      "Ann Lee_12_assignsubmission_file_/.lab.csv",
      ".hidden/run.csv",
      "__MACOSX/._lab.csv",
      "b/deep/er/runs.tsv",
      "b/runs.txt",
      "B.csv",
      "readme",
      "b/deep/picture.png",
      "Lab 3_alee_attempt_2026-12-01-10-00-00.txt",
  };
  const fs::path root =
      fs::path(::testing::TempDir()) / "listed_hand_ins" / "submissions";
  fs::remove_all(root.parent_path());
  for (const std::string& file : files) {
    const fs::path path = root / fs::u8path(file);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x\n";
  }
  const HandIns on_disk = FindHandIns({root.string()});
  ASSERT_EQ(on_disk.notes.size(), 1u);

  const HandIns listed = ListedHandIns(root.string(), files);
  EXPECT_EQ(listed.paths, on_disk.paths);
  EXPECT_EQ(listed.named_from, on_disk.named_from);
  ASSERT_EQ(listed.notes.size(), 1u);
  EXPECT_EQ(listed.notes[0].path, on_disk.notes[0].path);
  EXPECT_EQ(listed.notes[0].message, on_disk.notes[0].message);
  // What the rules find, said outright.
  EXPECT_EQ(listed.paths.size(), 8u);
  EXPECT_EQ(listed.notes[0].message,
            "2 files not named .csv, .tsv or .txt: see their rows in the "
            "grades");
  fs::remove_all(root.parent_path());
}

// What is made of a zip's entries by their names: the refusals, said in
// the command's order (by name in the order of the entries, then the
// names twice in the order of the names); the entries to grade, by index,
// in the order of their names; and the others.
TEST(ListZipEntriesTest, RefusesPassesOverAndOrdersByName) {
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::vector<std::string> refused;
    std::vector<std::size_t> results;
    std::size_t others;
  } cases[] = {
      {"empty", {}, {}, {}, 0},
      {"graded in the order of the names, bytewise",
       {"b.csv", "B.TSV", "a/x.txt", "\xc3\xa9.csv", "a.csv"},
       {},
       {1, 4, 2, 0, 3},
       0},
      {"folders, dot files and __MACOSX passed over",
       {"Ann/", "Ann\\", "Ann/.lab.csv", ".hidden/lab.csv", "a\\.b\\lab.csv",
        "__MACOSX/Ann/._lab.csv", "__MACOSX", "Ann/lab.csv"},
       {},
       {7, 6},
       0},
      {"others graded too, and counted; a course site's receipt passed over",
       {"notes.pdf", "lab.csv", "readme", "lab.csv.bak", "Ann/lab.XLSX",
        "Lab 3_alee_attempt_2026-12-01-10-00-00.txt",
        "Lab 3_alee_attempt_2026-12-01-10-00-00_lab.csv"},
       {},
       {4, 6, 1, 3, 0, 2},
       2},
      {"refused by name, in the order of the entries",
       {"z/../x.csv", "ok.csv", "/abs.csv", "M\xfcller.csv", "a\x1b.csv", "C:x.csv", "",
        "../"},
       {"refused \"z/../x.csv\": its path leaves the archive",
        "refused \"/abs.csv\": its path is absolute",
        "refused \"M\\xfcller.csv\": its name is not UTF-8 text",
        "refused \"a\\x1b.csv\": its name holds control characters",
        "refused \"C:x.csv\": its path names a drive",
        "refused \"\": its name is empty",
        "refused \"../\": its path leaves the archive"},
       {1},
       0},
      {"a name twice: the first graded, the later refused after the others",
       {"b.csv", "a.csv", "../c.csv", "b.csv", "a.csv", "b.csv", "b.pdf", "b.pdf"},
       {"refused \"../c.csv\": its path leaves the archive",
        "refused \"a.csv\": an entry before it has the same name",
        "refused \"b.csv\": an entry before it has the same name",
        "refused \"b.csv\": an entry before it has the same name",
        "refused \"b.pdf\": an entry before it has the same name"},
       {1, 0, 6},
       1},
  };
  for (const auto& c : cases) {
    const ZipEntries listed = ListZipEntries(c.names);
    EXPECT_EQ(listed.refused, c.refused) << c.name;
    EXPECT_EQ(listed.results, c.results) << c.name;
    EXPECT_EQ(listed.others, c.others) << c.name;
  }
}

}  // namespace
