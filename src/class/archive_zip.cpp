// Zips read with libzip.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include "class/archive.h"
#include "files/table.h"

namespace {

// libzip's message for the error code code.
std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The bytes of an entry open for reading, as libzip unpacks them, with the
// error that stopped them, if any. libzip checks an entry's CRC at its
// end; its size is checked here, against the size the zip gives.
class EntryBytes : public ByteSource {
 public:
  // size: the entry's size as the zip gives it; -1 where it gives none.
  EntryBytes(zip_file_t* file, zip_int64_t size) : file_(file), size_(size) {}

  std::size_t Read(char* buffer, std::size_t room) override {
    if (!error_.empty() || ended_) return 0;
    const zip_int64_t got = zip_fread(file_, buffer, room);
    if (got < 0) {
      // A CRC that does not match, or deflated bytes that do not inflate,
      // said as the web page says them.
      error_ = kDamagedEntry;
      return 0;
    }
    if (got == 0) {
      ended_ = true;
      if (size_ >= 0 && read_ != size_) {
        error_ = "it is not of the size the zip gives";
      }
      return 0;
    }
    read_ += got;
    return static_cast<std::size_t>(got);
  }

  // Reads the rest of the entry, a block at a time, so that its end is
  // checked whatever the reader before read of it.
  void Finish() {
    std::vector<char> block(std::size_t{1} << 16);
    while (Read(block.data(), block.size()) > 0) {
    }
  }

  // Why reading stopped before the end, or the end was wrong; "" while
  // neither.
  const std::string& Error() const { return error_; }

 private:
  zip_file_t* file_;
  zip_int64_t size_;
  zip_int64_t read_ = 0;
  bool ended_ = false;
  std::string error_;
};

class Zip : public Archive {
 public:
  explicit Zip(zip_t* zip) : zip_(zip) {}
  ~Zip() override { zip_discard(zip_); }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  std::size_t Size() const override {
    const zip_int64_t entries = zip_get_num_entries(zip_, 0);
    return entries > 0 ? static_cast<std::size_t>(entries) : 0;
  }

  std::string Name(std::size_t i) const override {
    const char* name = zip_get_name(zip_, i, ZIP_FL_ENC_RAW);
    if (name == nullptr) return "";
    const std::string stored = name;
    // libzip reads a name in code page 437 only without the zip's UTF-8
    // mark: the same bytes back mean the mark, or ASCII.
    const char* strict = zip_get_name(zip_, i, ZIP_FL_ENC_STRICT);
    return EntryNameText(stored, strict != nullptr && stored == strict);
  }

  std::string Read(std::size_t i,
                   const std::function<void(ByteSource&)>& read) override {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip_, i, 0, &stat) != 0) {
      return "cannot read it: " + std::string(zip_strerror(zip_));
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
        stat.encryption_method != ZIP_EM_NONE) {
      return "cannot read it: it is encrypted";
    }
    // The methods the web page reads too, so that the two say the same of
    // every entry.
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
        stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
      return UnreadMethodText(stat.comp_method);
    }
    zip_file_t* const file = zip_fopen_index(zip_, i, 0);
    if (file == nullptr) {
      return "cannot read it: " + std::string(zip_strerror(zip_));
    }
    const bool sized = (stat.valid & ZIP_STAT_SIZE) != 0 &&
                       stat.size <= static_cast<zip_uint64_t>(INT64_MAX);
    EntryBytes bytes(file, sized ? static_cast<zip_int64_t>(stat.size) : -1);
    read(bytes);
    // Bytes that are not the entry's (a damaged entry, or sizes that are
    // not its own) show only at its end: what read made of them is worth
    // nothing unless the end is sound.
    bytes.Finish();
    zip_fclose(file);
    return bytes.Error().empty() ? "" : "cannot read it: " + bytes.Error();
  }

 private:
  zip_t* zip_;
};

}  // namespace

std::unique_ptr<Archive> OpenZip(const std::string& path, std::string& error) {
  // Opened here, so that a file that cannot be opened is said as every
  // other file is.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = std::string("cannot open it: ") + std::strerror(errno);
    return nullptr;
  }
  int code = 0;
  zip_t* const zip = zip_fdopen(descriptor, ZIP_RDONLY, &code);
  if (zip == nullptr) {
    // Kept by libzip only when the archive opens.
    close(descriptor);
    // The faults a page that reads zips itself tells apart are said in
    // the same words there.
    if (code == ZIP_ER_NOZIP) {
      error = UnopenedZip(ZipFault::kNotZip);
    } else if (code == ZIP_ER_INCONS) {
      error = UnopenedZip(ZipFault::kInconsistent);
    } else {
      error = "cannot open it as a zip: " + ZipErrorText(code);
    }
    return nullptr;
  }
  return std::make_unique<Zip>(zip);
}
