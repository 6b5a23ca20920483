#include "class/handins.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "class/archive.h"
#include "class/names.h"
#include "files/problem.h"
#include "files/table.h"
#include "format.h"

namespace {

namespace fs = std::filesystem;

// Whether a file called name is a results file by its name (see
// NotResultsByName).
bool IsResultsName(const std::string& name) {
  return NotResultsByName(name).empty();
}

// Whether a file called name is graded: every file but a course site's
// receipt (see IsReceiptName); those that are not results by their names
// get a row that says what to do.
bool IsHandedIn(const std::string& name) { return !IsReceiptName(name); }

// Whether path names a zip by its name.
bool IsZipName(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos &&
         path.find('/', dot) == std::string::npos &&
         SameName(path.substr(dot + 1), "zip");
}

// What is said of a folder or zip that held others files not graded.
void NoteOthers(const std::string& path, std::size_t others,
                std::vector<HandInNote>& notes) {
  if (others == 0) return;
  notes.push_back({path,
                   Counted(others, "file", "files") +
                       " not named .csv, .tsv or .txt: see "
                       + (others == 1 ? "its row" : "their rows") +
                       " in the grades",
                   false});
}

// Adds the results files in folder, at any depth, to found, in the order
// of their paths; returns how many other files there were.
std::size_t Search(const std::string& folder, std::vector<std::string>& found) {
  std::vector<std::string> results;
  std::size_t others = 0;
  std::error_code error;
  fs::recursive_directory_iterator entry(
      folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::error_code kind_error;
    const bool is_folder = entry->is_directory(kind_error);
    if (!name.empty() && name[0] == '.') {
      if (is_folder) entry.disable_recursion_pending();
      continue;
    }
    if (is_folder || !IsHandedIn(name)) continue;
    results.push_back(entry->path().string());
    if (!IsResultsName(name)) ++others;
  }
  std::sort(results.begin(), results.end());
  found.insert(found.end(), results.begin(), results.end());
  return others;
}

// Whether a path relative to a folder passes through, or names, a file or
// folder whose name begins with a dot.
bool Hidden(const std::string& path) {
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '.') return true;
    const std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return false;
}

// Whether a zip's entry named name is passed over, as the folder search
// passes over hidden files: a component of its path, between slashes or
// backslashes, begins with a dot; or it is in the folder __MACOSX at the
// top, where a Mac keeps what it adds to a zip.
bool PassedOver(const std::string& name) {
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (end > start && name[start] == '.') return true;
    if (start == 0 && name.compare(0, end, "__MACOSX") == 0 &&
        end < name.size()) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Adds the results entries of the zip at path to hand_ins, in the order
// of their names, with what is to be said of the zip.
void Unpack(const std::string& path, HandIns& hand_ins) {
  std::string error;
  std::unique_ptr<Archive> archive = OpenZip(path, error);
  if (archive == nullptr) {
    hand_ins.notes.push_back({path, error, true});
    return;
  }
  std::vector<std::string> names;
  names.reserve(archive->Size());
  for (std::size_t i = 0; i < archive->Size(); ++i) {
    names.push_back(archive->Name(i));
  }
  HandIns found = ZipHandIns(path, names, archive.get());
  for (std::string& entry_path : found.paths) {
    hand_ins.paths.push_back(std::move(entry_path));
  }
  for (HandInNote& note : found.notes) {
    hand_ins.notes.push_back(std::move(note));
  }
  hand_ins.entries.merge(found.entries);
  hand_ins.archives.push_back(std::move(archive));
}

// Where the last parts of path begin, the parts between its slashes
// (either slash; slashes at its end aside): 0 when it has no more.
std::size_t LastParts(const std::string& path, std::size_t parts) {
  std::size_t end = path.find_last_not_of("/\\");
  if (end == std::string::npos) return 0;
  while (parts-- > 0) {
    const std::size_t slash = path.find_last_of("/\\", end);
    if (slash == std::string::npos) return 0;
    if (parts == 0) return slash + 1;
    end = path.find_last_not_of("/\\", slash);
    if (end == std::string::npos) return 0;
  }
  return 0;
}

}  // namespace

HandIns FindHandIns(const std::vector<std::string>& arguments) {
  HandIns hand_ins;
  for (const std::string& path : arguments) {
    std::error_code error;
    // The folders above a folder or zip named, and above the folder of a
    // file named by where it is on the disk, are the instructor's.
    std::size_t from = 0;
    if (fs::is_directory(path, error)) {
      NoteOthers(path, Search(path, hand_ins.paths), hand_ins.notes);
      from = LastParts(path, 1);
    } else if (IsZipName(path)) {
      Unpack(path, hand_ins);
      from = LastParts(path, 1);
    } else {
      hand_ins.paths.push_back(path);
      if (!path.empty() && path.front() == '/') from = LastParts(path, 2);
    }
    hand_ins.named_from.resize(hand_ins.paths.size(), from);
  }
  return hand_ins;
}

std::string HandInFiles::Read(const std::string& path,
                              const std::function<void(ByteSource&)>& read) {
  const auto entry = hand_ins_.entries.find(path);
  if (entry == hand_ins_.entries.end()) return disk_.Read(path, read);
  return entry->second.archive->Read(entry->second.index, read);
}

HandIns ListedHandIns(const std::string& folder,
                      const std::vector<std::string>& files) {
  HandIns hand_ins;
  std::size_t others = 0;
  for (const std::string& file : files) {
    if (Hidden(file)) continue;
    const std::string name = file.substr(file.rfind('/') + 1);
    if (!IsHandedIn(name)) continue;
    std::string path = folder;
    path += '/';
    path += file;
    hand_ins.paths.push_back(std::move(path));
    if (!IsResultsName(name)) ++others;
  }
  std::sort(hand_ins.paths.begin(), hand_ins.paths.end());
  NoteOthers(folder, others, hand_ins.notes);
  hand_ins.named_from.resize(hand_ins.paths.size(), LastParts(folder, 1));
  return hand_ins;
}

ZipEntries ListZipEntries(const std::vector<std::string>& names) {
  ZipEntries listed;
  std::vector<std::size_t> results;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string refused = RefusedEntryName(name);
    if (!refused.empty()) {
      listed.refused.push_back("refused " + QuotedField(name) + ": " + refused);
      continue;
    }
    const char last = name.back();
    if (last == '/' || last == '\\' || PassedOver(name) || !IsHandedIn(name)) {
      continue;
    }
    results.push_back(i);
  }
  // A name twice would be read as the first entry of that name: the later
  // ones are refused.
  std::stable_sort(results.begin(), results.end(),
                   [&names](std::size_t a, std::size_t b) {
                     return names[a] < names[b];
                   });
  for (std::size_t r = 0; r < results.size(); ++r) {
    const std::string& name = names[results[r]];
    if (r > 0 && names[results[r - 1]] == name) {
      listed.refused.push_back("refused " + QuotedField(name) +
                               ": an entry before it has the same name");
      continue;
    }
    listed.results.push_back(results[r]);
    if (!IsResultsName(name)) ++listed.others;
  }
  return listed;
}

HandIns ZipHandIns(const std::string& path,
                   const std::vector<std::string>& names, Archive* archive) {
  const ZipEntries listed = ListZipEntries(names);
  HandIns hand_ins;
  for (const std::string& refused : listed.refused) {
    hand_ins.notes.push_back({path, refused, true});
  }
  for (const std::size_t index : listed.results) {
    std::string entry_path = path;
    entry_path += '/';
    entry_path += names[index];
    hand_ins.entries.emplace(entry_path, HandIns::Entry{archive, index});
    hand_ins.paths.push_back(std::move(entry_path));
  }
  NoteOthers(path, listed.others, hand_ins.notes);
  hand_ins.named_from.resize(hand_ins.paths.size(), LastParts(path, 1));
  return hand_ins;
}
