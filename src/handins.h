// The files a class handed in, as the instructor names them on the command
// line: files, or folders of them as a course site's bulk download unpacks.

#ifndef DOE_SIM_HANDINS_H_
#define DOE_SIM_HANDINS_H_

#include <cstddef>
#include <string>
#include <vector>

// What was found in the folders named.
struct HandIns {
  // The files to grade: each path named that is not a folder, as it is
  // (a path that names nothing is kept, for the grading to say why), and,
  // for each folder, the files in it and in its folders, at any depth,
  // whose names end in .csv, .tsv or .txt (in any case), in the order of
  // their paths. Names that begin with a dot (as a Mac's resource forks
  // and a system's hidden files do) are passed over, files and folders
  // alike; links to folders are not followed.
  std::vector<std::string> paths;
  // For each folder named, in order: its path and how many other files it
  // held (not results by their names); 0 for none.
  std::vector<std::pair<std::string, std::size_t>> ignored;
};

// Finds the files handed in at arguments, the paths given.
HandIns FindHandIns(const std::vector<std::string>& arguments);

// The files handed in found in a folder that is listed rather than read
// from disk (the web page gets a folder, or an archive, as a list of its
// files): files are the paths of the files in it, at any depth, relative
// to it ("Ann Lee/lab.csv"). Returns what FindHandIns finds for folder
// holding them: paths folder/FILE, by the same rules and in the same
// order, and folder with the count of the others.
HandIns ListedHandIns(const std::string& folder,
                      const std::vector<std::string>& files);

#endif  // DOE_SIM_HANDINS_H_
