// A file the web page holds, read by the program's own readers: the page
// puts its bytes in Module.fileBytes (and 0 in Module.fileAt), and they are
// taken a block at a time, so that a file of any size costs the program no
// more memory than what it keeps of it.

#ifndef DOE_SIM_WEB_PAGE_FILE_H_
#define DOE_SIM_WEB_PAGE_FILE_H_

#include <cstddef>

#include "files/table.h"

class PageFile : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t room) override;
};

#endif  // DOE_SIM_WEB_PAGE_FILE_H_
