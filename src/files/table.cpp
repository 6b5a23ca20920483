#include "files/table.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Whether field must be quoted to be read back as it is.
bool NeedsQuotes(const std::string& field) {
  if (field.find_first_of(",;\t\"\r\n") != std::string::npos) return true;
  return !field.empty() && (field.front() == ' ' || field.back() == ' ');
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

// The separator of a table whose first line that is not blank is line.
char FindSeparator(const std::string& line) {
  bool quoted = false;
  bool semicolon = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '\t') {
      return '\t';
    } else if (!quoted && c == ';') {
      semicolon = true;
    }
  }
  return semicolon ? ';' : ',';
}

// Takes spaces and tabs from both ends of field.
void Trim(std::string& field) {
  const std::size_t last = field.find_last_not_of(" \t");
  field.erase(last == std::string::npos ? 0 : last + 1);
  field.erase(0, field.find_first_not_of(" \t"));
}

// Splits record at separator into fields, reusing the strings already
// there. Returns false when there are more than kMaxFields.
bool Split(const std::string& record, char separator,
           std::vector<std::string>& fields) {
  // Where a quote leaves off: outside quotes, inside them, or just after a
  // closing quote, where another quote is a doubled one.
  enum { kOutside, kInside, kClosed } state = kOutside;
  std::size_t count = 0;
  if (fields.empty()) fields.emplace_back();
  fields[0].clear();
  for (const char c : record) {
    if (state == kInside) {
      if (c == '"') {
        state = kClosed;
      } else {
        fields[count] += c;
      }
      continue;
    }
    if (c == '"') {
      if (state == kClosed) fields[count] += '"';
      state = kInside;
    } else if (c == separator) {
      state = kOutside;
      if (++count == kMaxFields) return false;
      if (count == fields.size()) fields.emplace_back();
      fields[count].clear();
    } else {
      state = kOutside;
      fields[count] += c;
    }
  }
  fields.resize(count + 1);
  for (std::string& field : fields) Trim(field);
  return true;
}

bool AllEmpty(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const std::string& field) { return field.empty(); });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at text[at].
std::size_t Digits(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

// Whether text is a number with a point in the form ParseNumber reads.
bool IsNumber(const std::string& text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = Digits(text, at);
  at += digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fraction = Digits(text, at);
    at += fraction;
    digits += fraction;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent = Digits(text, at);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

// Powers of ten that a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The largest whole number below which every whole number is a double.
constexpr std::uint64_t kMaxExact = std::uint64_t{1} << 53;

// Reads the digits of a number as IsNumber takes it, from at up to its
// exponent (or its end), as the whole number digits they make and the
// decimal exponent that puts the point back (minus one for each digit after
// it); leaves at after them. Returns false when they make more than
// kMaxExact.
bool ReadSignificand(const std::string& text, std::size_t& at,
                     std::uint64_t& digits, long& exponent) {
  bool point = false;
  for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
    if (text[at] == '.') {
      point = true;
      continue;
    }
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (digits > (kMaxExact - digit) / 10) return false;
    digits = digits * 10 + digit;
    if (point) --exponent;
  }
  return true;
}

// Adds to exponent the exponent written at text[at], if any: e or E, an
// optional sign and digits. Returns false for one too large to matter here.
bool AddWrittenExponent(const std::string& text, std::size_t at,
                        long& exponent) {
  if (at == text.size()) return true;
  ++at;
  const bool down = text[at] == '-';
  if (text[at] == '+' || text[at] == '-') ++at;
  long written = 0;
  for (; at < text.size(); ++at) {
    if (written > 1000) return false;
    written = written * 10 + (text[at] - '0');
  }
  exponent += down ? -written : written;
  return true;
}

// Reads text, a number as IsNumber takes it, without the C library where
// that is exact: its digits make a whole number m of at most 2^53 and its
// decimal exponent e lies within 22 of 0, so that m and 10^|e| are both
// doubles and one multiplication or division rounds m * 10^e correctly,
// to the very double strtod gives. Stores it in value and returns true;
// returns false, leaving value alone, for any other number.
bool ReadExactly(const std::string& text, double& value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++at;
  std::uint64_t digits = 0;
  long exponent = 0;
  if (!ReadSignificand(text, at, digits, exponent) ||
      !AddWrittenExponent(text, at, exponent) || exponent < -22 ||
      exponent > 22) {
    return false;
  }
  double magnitude = static_cast<double>(digits);
  if (exponent < 0) {
    magnitude /= kExactTens[-exponent];
  } else {
    magnitude *= kExactTens[exponent];
  }
  value = negative ? -magnitude : magnitude;
  return true;
#else
  // Where arithmetic is wider than a double, one operation may round twice.
  static_cast<void>(text);
  static_cast<void>(value);
  return false;
#endif
}

// What is wrong with a row longer than kMaxRowBytes, whose last byte is
// quoted or not.
std::string TooLong(bool quoted) {
  const std::string limit = std::to_string(kMaxRowBytes) + " bytes";
  if (quoted) return "a quote opened on this line is not closed within " + limit;
  return "the row is longer than " + limit;
}

}  // namespace

std::size_t StreamBytes::Read(char* buffer, std::size_t room) {
  in_.read(buffer, static_cast<std::streamsize>(room));
  return static_cast<std::size_t>(in_.gcount());
}

std::size_t TextBytes::Read(char* buffer, std::size_t room) {
  const std::size_t size = text_.copy(buffer, room, at_);
  at_ += size;
  return size;
}

std::size_t FileBytes::Read(char* buffer, std::size_t room) {
  const std::size_t size = std::fread(buffer, 1, room, file_);
  if (size < room && std::ferror(file_) != 0 && error_ == 0) {
    error_ = errno != 0 ? errno : EIO;
  }
  return size;
}

TableReader::TableReader(ByteSource& in) : in_(in), block_(std::size_t{1} << 16) {}

int TableReader::Peek() {
  if (at_ == size_) {
    if (ended_) return kEnd;
    at_ = 0;
    size_ = in_.Read(block_.data(), block_.size());
    if (size_ == 0) {
      ended_ = true;
      return kEnd;
    }
  }
  return static_cast<unsigned char>(block_[at_]);
}

int TableReader::Take() {
  const int c = Peek();
  if (c != kEnd) ++at_;
  return c;
}

bool TableReader::Fail(long line, std::string message) {
  stopped_ = true;
  error_line_ = line;
  error_ = std::move(message);
  return false;
}

bool TableReader::SkipByteOrderMark() {
  std::size_t matched = 0;
  while (matched < 3 &&
         Peek() == static_cast<unsigned char>(kByteOrderMark[matched])) {
    Take();
    ++matched;
  }
  // As much of a mark as the input begins with is text.
  if (matched < 3) record_.assign(kByteOrderMark, matched);
  return matched > 0;
}

std::string TableReader::ZeroByteProblem() const {
  // UTF-16, as some sites and spreadsheets export tables, begins with its
  // byte-order mark: named, for it is text, but not UTF-8.
  if (next_line_ == 1 && record_.size() >= 2 &&
      (record_.compare(0, 2, "\xff\xfe") == 0 ||
       record_.compare(0, 2, "\xfe\xff") == 0)) {
    return "this is UTF-16 text, not UTF-8: save it as CSV UTF-8";
  }
  return "a zero byte: this is not a text file (save it as CSV)";
}

bool TableReader::NextRecord() {
  if (stopped_) return false;
  record_.clear();
  record_line_ = next_line_;
  bool any = false;  // a byte or a line end has been read
  if (!started_) {
    started_ = true;
    any = SkipByteOrderMark();
  }
  bool quoted = false;
  for (;;) {
    const int c = Take();
    if (c == kEnd) {
      if (!quoted) return any;
      return Fail(record_line_, "a quote opened on this line is not closed");
    }
    any = true;
    if (c == '\n' || c == '\r') {
      if (c == '\r' && Peek() == '\n') Take();
      ++next_line_;
      if (!quoted) return true;
    } else if (c == '\0') {
      return Fail(next_line_, ZeroByteProblem());
    } else if (c == '"') {
      quoted = !quoted;
    }
    if (record_.size() == kMaxRowBytes) return Fail(record_line_, TooLong(quoted));
    record_ += c == '\r' ? '\n' : static_cast<char>(c);
  }
}

bool TableReader::Next(TableRow& row) {
  while (NextRecord()) {
    if (separator_ == '\0') {
      if (IsBlank(record_)) continue;
      separator_ = FindSeparator(record_);
    }
    if (!Split(record_, separator_, row.fields)) {
      return Fail(record_line_, "the row has more than " +
                                    std::to_string(kMaxFields) + " fields");
    }
    if (AllEmpty(row.fields)) continue;
    row.line = record_line_;
    return true;
  }
  return false;
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  std::transform(text.begin(), text.end(), lower.begin(),
                 [](char c) { return AsciiLower(c); });
  return lower;
}

bool SameName(const std::string& field, const char* name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i == field.size() || AsciiLower(field[i]) != AsciiLower(name[i])) return false;
  }
  return i == field.size();
}

std::string TableLine(const std::vector<std::string>& fields, char separator) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += separator;
    const std::string& field = fields[i];
    if (!NeedsQuotes(field)) {
      line += field;
      continue;
    }
    line += '"';
    for (const char c : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\n";
}

std::string SpreadsheetText(const std::string& field, char separator) {
  // What a spreadsheet takes a formula to begin with.
  const std::string formula_starts = "=+-@\t\r";
  double number = 0;
  if (field.empty() ||
      formula_starts.find(field[0]) == std::string::npos ||
      ParseNumber(field, separator, number)) {
    return field;
  }
  return '\'' + field;
}

std::string SpreadsheetTextLine(const std::vector<std::string>& fields,
                                char separator) {
  std::vector<std::string> texts(fields.size());
  std::transform(fields.begin(), fields.end(), texts.begin(),
                 [separator](const std::string& field) {
                   return SpreadsheetText(field, separator);
                 });
  return TableLine(texts, separator);
}

bool ParseNumber(const std::string& text, char separator, double& value) {
  std::string number = text;
  if (separator == ';' && number.find('.') == std::string::npos &&
      std::count(number.begin(), number.end(), ',') == 1) {
    number[number.find(',')] = '.';
  }
  if (!IsNumber(number)) return false;
  if (!ReadExactly(number, value)) value = std::strtod(number.c_str(), nullptr);
  return true;
}
