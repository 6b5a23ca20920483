// Tables as spreadsheets and statistics packages save them as text (CSV):
// rows of fields read one at a time from a stream of bytes, each with the
// number of the line it starts on; and rows written so that they read back
// the same.

#ifndef DOE_SIM_TABLE_H_
#define DOE_SIM_TABLE_H_

#include <cstddef>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

// The most bytes a row may take, the line ends inside its quotes included,
// and the most fields it may have. A longer row is not held: reading stops
// at it with an error.
constexpr std::size_t kMaxRowBytes = std::size_t{1} << 20;  // 1 MiB
constexpr std::size_t kMaxFields = 1000;

// Where a table's bytes come from: a file, standard input, or bytes that
// the web page holds.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies at most room bytes, the next ones, to buffer; returns how many,
  // 0 at the end.
  virtual std::size_t Read(char* buffer, std::size_t room) = 0;
};

// The bytes of a standard stream, as they are. in must outlive it.
class StreamBytes : public ByteSource {
 public:
  explicit StreamBytes(std::istream& in) : in_(in) {}
  std::size_t Read(char* buffer, std::size_t room) override;

 private:
  std::istream& in_;
};

// The bytes of a string, as they are. text must outlive it. (A string
// stream would do the same, but would bring the standard streams and their
// locales into the web page for one table read from memory.)
class TextBytes : public ByteSource {
 public:
  explicit TextBytes(const std::string& text) : text_(text) {}
  std::size_t Read(char* buffer, std::size_t room) override;

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

// The bytes of a C stream, as they are, with the error that stopped them,
// if any. file must outlive it.
class FileBytes : public ByteSource {
 public:
  explicit FileBytes(std::FILE* file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t room) override;
  // The errno of the read that failed; 0 while none has.
  int Error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

// One row of a table: its fields, unquoted and with spaces and tabs around
// them taken away, and the number of the line it starts on, from 1.
struct TableRow {
  long line = 0;
  std::vector<std::string> fields;
};

// Reads a table from a stream of bytes, which are taken as they are (UTF-8
// or any 8-bit code page alike).
//
// Lines end with LF, CR LF or CR alone; a UTF-8 byte-order mark at the very
// start is skipped. A field may be quoted: inside quotes the separator and
// line ends belong to the field, and "" stands for one quote; quotes
// elsewhere in a field are taken away. The separator is found from the
// first line that is not blank: a tab if it has one outside quotes,
// otherwise a semicolon if it has one, otherwise a comma.
class TableReader {
 public:
  // in must outlive the reader.
  explicit TableReader(ByteSource& in);

  // Reads the next row that has a nonempty field into row, and returns
  // true; rows whose fields are all empty, and blank lines, are skipped.
  // Returns false at the end of the table, and on an error: a row longer
  // than kMaxRowBytes or with more than kMaxFields fields, a zero byte (the
  // file is not text), or a quote still open at the end. Error() then says
  // which, and ErrorLine() on which line; nothing more is read after an
  // error. row is left unspecified when false is returned.
  bool Next(TableRow& row);

  // The separator, ',', ';' or '\t', once a line that is not blank has
  // been read; '\0' before.
  char Separator() const { return separator_; }

  // After Next has returned false: the error, or "" at the end of a good
  // table, and the line it is reported on: the line a zero byte is on, or
  // else the line the row starts on.
  const std::string& Error() const { return error_; }
  long ErrorLine() const { return error_line_; }

 private:
  // Reads the bytes of the next row up to its line end, its lines joined
  // by LF, into record_; returns false at the end of input or on an error.
  bool NextRecord();
  // What is said of a zero byte in the record being read.
  std::string ZeroByteProblem() const;
  // Skips a byte-order mark at the start of the input; returns whether
  // any byte was read.
  bool SkipByteOrderMark();
  // Stops reading with message, reported on line; returns false.
  bool Fail(long line, std::string message);

  // The next byte, taken or not; kEnd at the end of the input.
  int Peek();
  int Take();

  static constexpr int kEnd = -1;
  ByteSource& in_;
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
  bool started_ = false;  // the byte-order mark has been looked for
  long next_line_ = 1;
  std::string record_;
  long record_line_ = 0;
  char separator_ = '\0';
  bool stopped_ = false;
  std::string error_;
  long error_line_ = 0;
};

// c, or the text, with the letters A to Z in lower case and every other
// byte as it is.
char AsciiLower(char c);
std::string AsciiLower(const std::string& text);

// Whether field, a header's, is name: the same bytes, but for ASCII
// letters, which may be in either case ("Experiment" is experiment).
bool SameName(const std::string& field, const char* name);

// The UTF-8 byte-order mark, which TableReader skips at the start of a
// table and some spreadsheets want before CSV they are to open as UTF-8.
extern const char kByteOrderMark[];

// One row of a table written as CSV with separator, ending with a line
// end ("\n"): a field is quoted, its quotes doubled, when it holds a
// comma, semicolon, tab, quote or line end, or begins or ends with a
// space, so that TableReader reads back the same fields and finds the
// same separator.
std::string TableLine(const std::vector<std::string>& fields, char separator);

// A field that a person chose (a name, a file's name, a roster's cell),
// made to show as text in a spreadsheet rather than run as a formula: a
// field that begins with =, +, -, @, a tab or a carriage return, and is
// not a number (see ParseNumber, with separator: "-5" and "-0.5" stay as
// they are), is given a single quote ' before it, as OWASP's guidance on
// CSV injection has it ("=1+2" gives "'=1+2"). Any other field comes back
// as it is.
std::string SpreadsheetText(const std::string& field, char separator);

// A row as TableLine writes it, each field first made SpreadsheetText: the
// line written for a table of fields that people chose.
std::string SpreadsheetTextLine(const std::vector<std::string>& fields,
                                char separator);

// Reads a number as a table holds it: an optional sign, digits with an
// optional point (at least one digit before or after it), and an optional
// exponent (e or E, an optional sign and digits), with nothing around it.
// In a table separated by semicolons (separator ';') a decimal comma
// stands for the point as well, in a field that has one comma and no
// point. Stores the nearest double in value and returns true; returns false,
// leaving value as it was, for anything else. A magnitude too large for a
// double gives infinity. The program must keep the C locale, whose
// decimal separator is the point.
bool ParseNumber(const std::string& text, char separator, double& value);

#endif  // DOE_SIM_TABLE_H_
