// Zips in a program built without libzip: none can be read.

#include <memory>
#include <string>

#include "class/archive.h"

std::unique_ptr<Archive> OpenZip(const std::string& /*path*/,
                                 std::string& error) {
  error =
      "this doe-sim-class was built without zip support: unzip it and "
      "grade its folder";
  return nullptr;
}
