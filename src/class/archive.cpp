/*
 * Words the reasons a zip, or an entry in it, is turned down, working only on the values passed in
 * and opening no archive. RefusedEntryName gives the first rule a name breaks, so the order of its
 * tests decides which reason is reported.
 */
#include "class/archive.h"

#include <string>

#include "escape.h"

std::string UnopenedZip(ZipFault fault) {
  switch (fault) {
    case ZipFault::kNotZip:
      return "cannot open it as a zip: Not a zip archive";
    case ZipFault::kInconsistent:
      return "cannot open it as a zip: Zip archive inconsistent";
  }
  return "cannot open it as a zip";
}

std::string UnreadMethodText(unsigned method) {
  return "cannot read it: it is compressed with method " +
         std::to_string(method) +
         ", which is not read (only stored and deflated entries are)";
}

std::string RefusedEntryName(const std::string& name) {
  if (name.empty()) return "its name is empty";
  if (name[0] == '/' || name[0] == '\\') return "its path is absolute";
  const bool letter = (name[0] >= 'A' && name[0] <= 'Z') ||
                      (name[0] >= 'a' && name[0] <= 'z');
  if (letter && name.size() >= 2 && name[1] == ':') {
    return "its path names a drive";
  }
  // Each component, between separators of either kind.
  std::size_t start = 0;
  // Components are compared whole: "a/../b" is refused at its second one, while "..a" passes. A
  // name ending in a separator leaves start equal to the size, an empty component that compare
  // accepts.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) {
      return "its path leaves the archive";
    }
    start = end + 1;
  }
  if (!IsUtf8(name)) return "its name is not UTF-8 text";
  if (HoldsControl(name)) return "its name holds control characters";
  return "";
}
