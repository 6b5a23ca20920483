#include "shared/page_file.h"

#include <emscripten.h>

namespace {

// Copies at most room bytes of the file, from where the last call stopped,
// to buffer; returns how many (0 at the end of the file).
EM_JS(int, TakeFileBytes, (char* buffer, int room), {
  var at = Module["fileAt"];
  var part = Module["fileBytes"].subarray(at, at + room);
  HEAPU8.set(part, buffer);
  Module["fileAt"] = at + part.length;
  return part.length;
});

}  // namespace

std::size_t PageFile::Read(char* buffer, std::size_t room) {
  const int taken = TakeFileBytes(buffer, static_cast<int>(room));
  return taken > 0 ? static_cast<std::size_t>(taken) : 0;
}
