// The files a class handed in, as the instructor names them on the command
// line: files, or folders of them as a course site's bulk download unpacks,
// or the zip itself as the site gives it.

#ifndef DOE_SIM_HANDINS_H_
#define DOE_SIM_HANDINS_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "class/archive.h"
#include "class/grading.h"

// Something to say of a folder or a zip named.
struct HandInNote {
  std::string path;  // the folder's or the zip's, as named
  // "2 files not named .csv, .tsv or .txt: see their rows in the grades",
  // "refused
  // \"../x.csv\": its path leaves the archive", "cannot open it as a zip:
  // Not a zip archive"; a name from the zip shown as QuotedField shows it.
  std::string message;
  // Whether it is input that cannot be used: hand-ins that were not
  // graded, though they may be a student's.
  bool trouble = false;
};

// What was found in the folders and zips named.
struct HandIns {
  // The files to grade: each path named that is not a folder or a zip, as
  // it is (a path that names nothing is kept, for the grading to say why);
  // for each folder, the files in it and in its folders, at any depth, in
  // the order of their paths; and for each zip (a file whose name ends in
  // .zip, in any case), its entries, in the order of their names, each as
  // ZIP/ENTRY: results by their names, and the others, which the grading
  // says what to do with (see NotResultsByName). Names that begin with a
  // dot (as a Mac's resource forks and a system's hidden files do) are
  // passed over, files and folders alike, and in a zip the folder __MACOSX
  // as well, and a course site's receipts (see IsReceiptName); links to
  // folders are not followed. A zip in a zip is not looked into.
  std::vector<std::string> paths;
  // For each of paths, where the part of it that may name who handed the
  // file in begins (see StudentNames): the folder or zip named, and
  // what is in it; all of a file named by a relative path; the file and
  // its folder of one named from the root ("/home/ann/sub/Bo Ma/lab.csv":
  // "Bo Ma/lab.csv").
  std::vector<std::size_t> named_from;
  // What is to be said, in the order of the paths named: for each folder
  // and zip, how many of its files are not results by their names, where
  // there are any; a zip that cannot be opened; and each entry of a
  // zip refused by its name (see RefusedEntryName), or for having the
  // name of an entry before it.
  std::vector<HandInNote> notes;

  // Where each path of an entry in paths is read from.
  struct Entry {
    Archive* archive;
    std::size_t index;
  };
  std::map<std::string, Entry> entries;
  std::vector<std::unique_ptr<Archive>> archives;
};

// Finds the files handed in at arguments, the paths given.
HandIns FindHandIns(const std::vector<std::string>& arguments);

// The files handed in, read where they are: a zip's entries from the zip,
// other files through disk. hand_ins and disk must outlive it.
class HandInFiles : public FileReader {
 public:
  HandInFiles(const HandIns& hand_ins, FileReader& disk)
      : hand_ins_(hand_ins), disk_(disk) {}
  std::string Read(const std::string& path,
                   const std::function<void(ByteSource&)>& read) override;

 private:
  const HandIns& hand_ins_;
  FileReader& disk_;
};

// What doe-sim-class grade makes of a zip's entries, by their names alone.
struct ZipEntries {
  // What is said of the entries refused, in the order it is said: each
  // entry refused by its name (see RefusedEntryName), in the order of the
  // entries ("refused \"../x.csv\": its path leaves the archive"); then
  // each results entry with the name of one before it ("refused
  // \"lab.csv\": an entry before it has the same name"), in the order of
  // their names. A name is shown as QuotedField shows it.
  std::vector<std::string> refused;
  // The entries to grade, by their index among the names: files (not
  // folders, whose names end with a slash or a backslash) neither refused
  // nor passed over (a component of the path that begins with a dot, the
  // folder __MACOSX at the top, or a course site's receipt), in the order
  // of their names, bytewise; of two with one name, the first.
  std::vector<std::size_t> results;
  // How many of them are not results by their names (see
  // NotResultsByName).
  std::size_t others = 0;
};

// What is made of the entries of a zip whose entries are named names, in
// their order, each name its bytes as they are stored in the zip.
ZipEntries ListZipEntries(const std::vector<std::string>& names);

// What FindHandIns finds in a zip at path whose entries are named names,
// in their order: paths path/ENTRY for the entries to grade, in the order
// of grading, with named_from; each in entries, read from archive (null
// where the caller reads the entries itself) at its index; and what is
// to be said of the zip, the refused entries first (trouble), then how
// many others it held.
HandIns ZipHandIns(const std::string& path,
                   const std::vector<std::string>& names, Archive* archive);

// The files handed in found in a folder that is listed rather than read
// from disk (the web page gets a folder, or an archive, as a list of its
// files): files are the paths of the files in it, at any depth, relative
// to it ("Ann Lee/lab.csv"). Returns what FindHandIns finds for folder
// holding them: paths folder/FILE, by the same rules and in the same
// order, and what is to be said of the others.
HandIns ListedHandIns(const std::string& folder,
                      const std::vector<std::string>& files);

#endif  // DOE_SIM_HANDINS_H_
