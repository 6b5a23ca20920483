#include "handins.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "table.h"

namespace {

namespace fs = std::filesystem;

// Whether a file called name is a results file by its name.
bool IsResultsName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ending = name.substr(dot + 1);
  return SameName(ending, "csv") || SameName(ending, "tsv") ||
         SameName(ending, "txt");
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
    if (is_folder) continue;
    if (IsResultsName(name)) {
      results.push_back(entry->path().string());
    } else {
      ++others;
    }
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

}  // namespace

HandIns FindHandIns(const std::vector<std::string>& arguments) {
  HandIns hand_ins;
  for (const std::string& path : arguments) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      hand_ins.ignored.emplace_back(path, Search(path, hand_ins.paths));
    } else {
      hand_ins.paths.push_back(path);
    }
  }
  return hand_ins;
}

HandIns ListedHandIns(const std::string& folder,
                      const std::vector<std::string>& files) {
  HandIns hand_ins;
  std::size_t others = 0;
  for (const std::string& file : files) {
    if (Hidden(file)) continue;
    const std::string name = file.substr(file.rfind('/') + 1);
    if (IsResultsName(name)) {
      std::string path = folder;
      path += '/';
      path += file;
      hand_ins.paths.push_back(std::move(path));
    } else {
      ++others;
    }
  }
  std::sort(hand_ins.paths.begin(), hand_ins.paths.end());
  hand_ins.ignored.emplace_back(folder, others);
  return hand_ins;
}
