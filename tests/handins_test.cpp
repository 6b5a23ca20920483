#include "handins.h"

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
  EXPECT_EQ(listed.paths.size(), 5u);
  EXPECT_EQ(listed.notes[0].message,
            "3 files not graded: not named .csv, .tsv or .txt");
  fs::remove_all(root.parent_path());
}

}  // namespace
