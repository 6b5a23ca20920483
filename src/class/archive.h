// Hand-ins in a zip, as a course site's bulk download gives them, read in
// place: the names of its entries, and each entry's bytes handed to a
// reader a block at a time as they are unpacked, nothing written to disk.

#ifndef DOE_SIM_ARCHIVE_H_
#define DOE_SIM_ARCHIVE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "files/table.h"

// An archive open for reading. Its entries are numbered from 0.
class Archive {
 public:
  virtual ~Archive() = default;
  // How many entries it has.
  virtual std::size_t Size() const = 0;
  // The name of entry i (i < Size()), its bytes as they are stored, in no
  // other encoding. A folder's name ends with a slash.
  virtual std::string Name(std::size_t i) const = 0;
  // Hands the bytes of entry i, from the start, to read, which may stop
  // reading at any point. Returns "" when they were all read as they came,
  // or else why not ("cannot read it: it is encrypted", "cannot read it:
  // it is damaged in the zip", UnreadMethodText): a damaged entry, or one whose sizes in the archive are
  // not its own, is found out by the end of its bytes. What read made of
  // them is then worth nothing. Holds a block of the entry at a time,
  // whatever its size.
  virtual std::string Read(std::size_t i,
                           const std::function<void(ByteSource&)>& read) = 0;
};

// Why an entry's bytes are worth nothing when they are not the ones the
// zip describes (a CRC that does not match, deflated bytes that do not
// inflate), after "cannot read it: ", in the command and the web page.
inline constexpr char kDamagedEntry[] = "it is damaged in the zip";

// What is said of an entry compressed with method, one that is neither
// stored (0) nor deflated (8), the methods the command and the web page
// both read: "cannot read it: it is compressed with method 12, which is
// not read (only stored and deflated entries are)".
std::string UnreadMethodText(unsigned method);

// An entry's name as text, from its bytes as the zip stores them: as they
// are when the zip marks the name UTF-8 (utf8_flag) or they are UTF-8
// text; else in code page 437, which the zip format gives names without
// the mark and Windows writes them in, each byte as its character in
// UTF-8 ("Zo\x89" is "Zoë"). The command and the web page name entries so.
std::string EntryNameText(const std::string& stored, bool utf8_flag);

// Opens the zip at path for reading. Returns it; or null, with why in
// error: "cannot open it: No such file or directory", "cannot open it as
// a zip: Not a zip archive", or, in a program built without zip support,
// "this doe-sim-class was built without zip support: unzip it and grade
// its folder".
std::unique_ptr<Archive> OpenZip(const std::string& path, std::string& error);

// Ways a file is found not to be a zip that can be opened: no zip's end
// record, or an entry's record not where the zip puts it (kNotZip); a
// zip whose directory is not where, or not of the size, its end record
// gives (kInconsistent).
enum class ZipFault { kNotZip, kInconsistent };

// What is said of a zip that cannot be opened for fault, in libzip's words
// for it: "cannot open it as a zip: Not a zip archive", "cannot open it
// as a zip: Zip archive inconsistent".
std::string UnopenedZip(ZipFault fault);

// Why an entry named name is refused, never read, or "" for a name that
// may be read as a path inside its archive. A name that would reach
// outside the archive were it unpacked is refused: one with a ".."
// component, a slash or a backslash taken alike as separators ("its path
// leaves the archive"); one that begins with a slash or a backslash ("its
// path is absolute") or a drive letter such as "C:" ("its path names a
// drive"); and, as a path must be text a person can read, one that is not
// UTF-8 (see IsUtf8: "its name is not UTF-8 text"), that holds a control
// character (see HoldsControl: "its name holds control characters"), or
// that is empty ("its name is empty").
std::string RefusedEntryName(const std::string& name);

#endif  // DOE_SIM_ARCHIVE_H_
