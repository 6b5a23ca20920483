/*
 * Turns literal text into rows, numbers and output lines and compares each with what the table
 * code should give. ReadAll drives a TableReader to its end and gathers rows, line numbers,
 * separator and error into one Table, which the reader tests check case by case. ParseNumber is
 * called directly, with chosen texts and then with random ones held against strtod. The writing
 * helpers come last, and one of their lines goes back through ReadAll, so writing and reading are
 * checked against each other.
 */
#include "files/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Fields = std::vector<std::string>;

// What a reader makes of a whole input.
struct Table {
  // Grows in step with rows: lines[i] is the line, counted from 1, on which rows[i] starts.
  // Skipped rows leave gaps in the numbers.
  std::vector<long> lines;
  std::vector<Fields> rows;
  // Stays '\0' when the input has nothing but blank lines, as no line then decides a separator.
  char separator = '\0';
  std::string error;
  // 0 goes with an empty error, since real lines count from 1.
  long error_line = 0;
};

// Rows delivered before an error are kept, so a failing input yields both its good rows and the
// error that ended them.
Table ReadAll(const std::string& input) {
  std::istringstream stream(input);
  StreamBytes in(stream);
  TableReader reader(in);
  Table table;
  TableRow row;
  while (reader.Next(row)) {
    table.lines.push_back(row.line);
    table.rows.push_back(row.fields);
  }
  // Nothing more once the reader has stopped.
  EXPECT_FALSE(reader.Next(row)) << input;
  table.separator = reader.Separator();
  table.error = reader.Error();
  table.error_line = reader.ErrorLine();
  return table;
}

TEST(TableReaderTest, ReadsRowsAsSpreadsheetsSaveThem) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<long> lines;
    std::vector<Fields> rows;
    char separator;
  };
  const Case cases[] = {
      {"LF", "a,b\nc,d\n", {1, 2}, {{"a", "b"}, {"c", "d"}}, ','},
      {"CR LF, no line end at the end", "a,b\r\nc,d", {1, 2},
       {{"a", "b"}, {"c", "d"}}, ','},
      {"CR alone, an empty line between", "a\rb\r\rc\r", {1, 2, 4},
       {{"a"}, {"b"}, {"c"}}, ','},
      {"CR CR LF is two line ends", "a\r\r\nb\n", {1, 3}, {{"a"}, {"b"}},
       ','},
      {"a byte-order mark", "\xEF\xBB\xBF" "A,B\n1,2\n", {1, 2},
       {{"A", "B"}, {"1", "2"}}, ','},
      {"part of a byte-order mark is text", "\xEF\xBBx,y\n", {1},
       {{"\xEF\xBBx", "y"}}, ','},
      {"a byte-order mark cut off is a row of text", "\xEF\xBB", {1},
       {{"\xEF\xBB"}}, ','},
      {"a byte-order mark later is text", "a\n\xEF\xBB\xBF" "b\n", {1, 2},
       {{"a"}, {"\xEF\xBB\xBF" "b"}}, ','},
      {"semicolons, commas inside fields", "a;b,c\n1,5;2\n", {1, 2},
       {{"a", "b,c"}, {"1,5", "2"}}, ';'},
      {"a tab beats a semicolon", "a;b\tc\n", {1}, {{"a;b", "c"}}, '\t'},
      {"separators inside quotes do not count", "\"a\tb;c\",d\n", {1},
       {{"a\tb;c", "d"}}, ','},
      {"blank lines before the first row do not decide", "\n  \t \na;b\n",
       {3}, {{"a", "b"}}, ';'},
      {"rows of empty fields are skipped", "a;b\n;\n \t; \n\"\";\nc;d\n",
       {1, 5}, {{"a", "b"}, {"c", "d"}}, ';'},
      {"but decide the separator", ";;\na,b;c\n", {2}, {{"a,b", "c"}}, ';'},
      {"spaces and tabs around fields, inside quotes too",
       " a ,\"\t b \t\"  , c \n", {1}, {{"a", "b", "c"}}, ','},
      {"a doubled quote is one quote", "\"a\"\"b\",\"\"\"\",\"\"\n", {1},
       {{"a\"b", "\"", ""}}, ','},
      {"quotes elsewhere are taken away", "a\"b\"c,\"x\" \"y\",d\"\"e\n", {1},
       {{"abc", "x y", "de"}}, ','},
      {"line ends inside quotes, numbered", "h\n\"a\r\nb\rc\nd\",e\nf\n",
       {1, 2, 6}, {{"h"}, {"a\nb\nc\nd", "e"}, {"f"}}, ','},
      {"empty fields keep their place", ",a,,\n", {1}, {{"", "a", "", ""}},
       ','},
      {"other bytes are kept", "Gr\xF6\xDF" "e;\x96\n", {1},
       {{"Gr\xF6\xDF" "e", "\x96"}}, ';'},
      {"nothing at all", "", {}, {}, '\0'},
      {"only blank lines", "\n \r\n\t\r", {}, {}, '\0'},
  };
  for (const Case& c : cases) {
    const Table table = ReadAll(c.input);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which input failed, as many hold unprintable bytes.
    EXPECT_EQ(table.lines, c.lines) << c.name;
    EXPECT_EQ(table.rows, c.rows) << c.name;
    EXPECT_EQ(table.separator, c.separator) << c.name;
    EXPECT_EQ(table.error, "") << c.name;
  }
}

// An error ends the reading for good: the row b after an overlong row is never delivered, so the
// count stays 1.
TEST(TableReaderTest, StopsAtWhatIsNoTable) {
  const std::string limit = std::to_string(kMaxRowBytes);
  const std::string longest(kMaxRowBytes, 'x');
  std::string widest = "x";
  // Starts at 1 because the first x is already a field, giving exactly kMaxFields. One more ",x"
  // in the cases below goes over the limit.
  for (std::size_t i = 1; i < kMaxFields; ++i) widest += ",x";
  struct Case {
    const char* name;
    std::string input;
    std::size_t rows;  // read before the error
    long error_line;
    std::string error;
  };
  // The open quote is reported where it opens, the zero byte where it stands, one line after its
  // row began. That input needs the s suffix, as a plain literal would be cut at the zero byte.
  // The quotes count towards the row limit: a quoted field of kMaxRowBytes fails, while one two
  // bytes shorter just fits.
  const Case cases[] = {
      {"a quote left open", "a\nb,\"c\nd\n\ne", 1, 2,
       "a quote opened on this line is not closed"},
      {"a zero byte, on the line it is on", "a\n\"b\nc\0\",d\n"s, 1, 3,
       "a zero byte: this is not a text file (save it as CSV)"},
      {"a row one byte too long", "a\n" + longest + "x\nb\n", 1, 2,
       "the row is longer than " + limit + " bytes"},
      {"a quoted row too long", "a\n\"" + longest + "\"\nb\n", 1, 2,
       "a quote opened on this line is not closed within " + limit +
           " bytes"},
      {"a row with one field too many", "a\n" + widest + ",x\n", 1, 2,
       "the row has more than " + std::to_string(kMaxFields) + " fields"},
      {"the longest and widest rows are fine",
       longest + "\n" + widest + "\n\"" + longest.substr(2) + "\"\n", 3, 0,
       ""},
  };
  for (const Case& c : cases) {
    const Table table = ReadAll(c.input);
    EXPECT_EQ(table.rows.size(), c.rows) << c.name;
    EXPECT_EQ(table.error, c.error) << c.name;
    EXPECT_EQ(table.error_line, c.error_line) << c.name;
  }
}

// The second row has fewer fields than the first, so b and c would show up here if Next left old
// fields behind.
TEST(TableReaderTest, ReusesTheRowGiven) {
  std::istringstream stream("a,b,c\n\"d\"\n");
  StreamBytes in(stream);
  TableReader reader(in);
  TableRow row;
  ASSERT_TRUE(reader.Next(row));
  ASSERT_TRUE(reader.Next(row));
  EXPECT_EQ(row.fields, Fields{"d"});
  EXPECT_EQ(row.line, 2);
}

TEST(ParseNumberTest, ReadsNumbersAsTablesHoldThem) {
  // No text below reads as this value, so finding it afterwards proves that a refused text stored
  // nothing.
  const double kUnset = -123.25;
  const double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    char separator;
    bool read;
    double value;  // kUnset when nothing is stored
  };
  // Numbers out of range are still read: too small becomes 0, too large becomes an infinity. With
  // a semicolon separator "-0,25e1" is -0.25 times 10, so -2.5, but "1.000,5" is refused rather
  // than guessed at.
  const Case cases[] = {
      {"30", ',', true, 30},
      {"+30", ',', true, 30},
      {"-7", ',', true, -7},
      {"30.", ',', true, 30},
      {".5", ',', true, 0.5},
      {"030.000", ',', true, 30},
      {"3e1", ',', true, 30},
      {"300E-1", ',', true, 30},
      {"3.0e+01", ',', true, 30},
      {"20.0000000000000000001", ',', true, 20},
      {"0.1", ',', true, 0.1},
      {"1e-400", ',', true, 0},
      {"1e400", ',', true, kInfinity},
      {"-1e400", ',', true, -kInfinity},
      // Decimal commas after semicolons only, with one comma and no point.
      {"30,5", ';', true, 30.5},
      {"-0,25e1", ';', true, -2.5},
      {",5", ';', true, 0.5},
      {"5,", ';', true, 5},
      {"30.5", ';', true, 30.5},
      {"30,5", ',', false, kUnset},
      {"30,5", '\t', false, kUnset},
      {"1,000,5", ';', false, kUnset},
      {"1.000,5", ';', false, kUnset},
      {"1,5.0", ';', false, kUnset},
      // Not numbers.
      {"", ',', false, kUnset},
      {"-", ',', false, kUnset},
      {".", ',', false, kUnset},
      {"+.", ',', false, kUnset},
      {"e5", ',', false, kUnset},
      {"3e", ',', false, kUnset},
      {"3e+", ',', false, kUnset},
      {"3.5.", ',', false, kUnset},
      {"--3", ',', false, kUnset},
      {" 30", ',', false, kUnset},
      {"30 ", ',', false, kUnset},
      {"0x1A", ',', false, kUnset},
      {"inf", ',', false, kUnset},
      {"nan", ',', false, kUnset},
      {"1_000", ',', false, kUnset},
      {"30\xB0", ',', false, kUnset},
  };
  for (const Case& c : cases) {
    // Reset for each case, or a value left by the previous one could hide a missing or an unwanted
    // store.
    double value = kUnset;
    EXPECT_EQ(ParseNumber(c.text, c.separator, value), c.read)
        << c.text << " with " << c.separator;
    EXPECT_EQ(value, c.value) << c.text << " with " << c.separator;
  }
  // A number of many digits rounds as a whole.
  double value = kUnset;
  // The text lies 1e-5001 below 30, far less than half the gap between neighbouring doubles there,
  // so the nearest double is 30 itself.
  EXPECT_TRUE(ParseNumber("29." + std::string(5000, '9') + "9", ',', value));
  EXPECT_EQ(value, 30);
  // A string with a zero byte in it is no number.
  EXPECT_FALSE(ParseNumber(std::string("30\0", 3), ',', value));
  // -0 is zero, with its sign.
  EXPECT_TRUE(ParseNumber("-0", ',', value));
  EXPECT_EQ(value, 0);
  // The comparison above holds for 0 and -0 alike; the sign bit alone tells them apart.
  EXPECT_TRUE(std::signbit(value));
}

// Numbers of every shape a table holds, from a fixed seed, read as the C
// library reads them, to the bit: short decimals take a quicker road than
// strtod, and it must end at the same double.
TEST(ParseNumberTest, GivesTheDoubleTheCLibraryGives) {
  // The standard fixes this generator's output for a seed, and taking remainders avoids library
  // distributions, whose results may differ between platforms, so a failure can be repeated.
  std::mt19937_64 random(20261215);
  const auto below = [&random](unsigned n) {
    return static_cast<unsigned>(random() % n);
  };
  // Gives 0 to most digits, so the result may be empty.
  const auto digits = [&](unsigned most) {
    std::string text;
    const unsigned count = below(most + 1);
    for (unsigned i = 0; i < count; ++i) text += static_cast<char>('0' + below(10));
    return text;
  };
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = below(3) == 0 ? "-" : below(8) == 0 ? "+" : "";
    // One draw in four allows up to 20 digits, more than a double or a 64-bit integer can hold
    // exactly; the rest stay short.
    const std::string whole = digits(below(4) == 0 ? 20 : 7);
    const std::string fraction = below(3) == 0 ? "" : "." + digits(below(4) == 0 ? 20 : 6);
    // Without a digit on either side of the point, as in "-" or "+.", the text is no number. This
    // drops roughly 4% of the draws.
    if (whole.empty() && fraction.size() < 2) continue;
    text += whole + fraction;
    if (below(4) == 0) {
      text += below(2) == 0 ? "e" : "E";
      if (below(2) == 0) text += below(2) == 0 ? "-" : "+";
      // Exponents reach 39 either way, past 10^22, the largest power of ten a double holds
      // exactly.
      text += std::to_string(below(40));
    }
    double value = 0;
    ASSERT_TRUE(ParseNumber(text, ',', value)) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    // Comparing bytes also catches a wrong sign on zero, which == would let pass.
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
        << text << " gives " << value << ", the C library " << expected;
    ++checked;
  }
  // Fails if a change to the generator makes it skip so many draws that the test proves little.
  EXPECT_GT(checked, 150000);
}

// A bare c;d in a first row would make the reader choose the semicolon, even in a line written
// with commas. The empty field needs no quotes.
TEST(TableLineTest, QuotesWhatTheReaderWouldTrimOrSplit) {
  // Fields a reader would trim or split are quoted, whatever the separator.
  EXPECT_EQ(TableLine({" a", "b ", "c;d", "e\tf", "g\nh", "", "i"}, ','),
            "\" a\",\"b \",\"c;d\",\"e\tf\",\"g\nh\",,i\n");
}

// The first character raises the suspicion, and reading as a number under the given separator
// clears it. Hence a=b and a field starting with a space stay unchanged, while "-0,5" gains a
// quote after commas but not after semicolons.
TEST(SpreadsheetTextTest, GivesAFormulaAQuoteAndLeavesNumbers) {
  struct Case {
    std::string field;
    char separator;
    std::string text;
  } cases[] = {
      // What a spreadsheet would run.
      {"=1+2", ',', "'=1+2"},
      {"=HYPERLINK(\"http://x\",\"y\").csv", ',',
       "'=HYPERLINK(\"http://x\",\"y\").csv"},
      {"+cmd|' /C calc'!A0", ',', "'+cmd|' /C calc'!A0"},
      {"-2+3", ',', "'-2+3"},
      {"@SUM(A1:A9)", ';', "'@SUM(A1:A9)"},
      {"\t=1", ',', "'\t=1"},
      {"\r=1", ',', "'\r=1"},
      {"-", ',', "'-"},
      {"+44 20 7946 0000", ',', "'+44 20 7946 0000"},
      // A decimal comma is a number only after semicolons.
      {"-0,5", ',', "'-0,5"},
      {"-0,5", ';', "-0,5"},
      // Numbers stay as they are.
      {"-5", ',', "-5"},
      {"-0.5", ',', "-0.5"},
      {"+3", ',', "+3"},
      {"-1e-3", '\t', "-1e-3"},
      // Anything else too.
      {"", ',', ""},
      {"Ann Lee", ',', "Ann Lee"},
      {"a=b", ',', "a=b"},
      {"'=1", ',', "'=1"},
      {" =1", ',', " =1"},
      {"1797327000", ',', "1797327000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpreadsheetText(c.field, c.separator), c.text) << c.field;
  }
}

TEST(SpreadsheetTextTest, ALineOfThemReadsBackWithTheQuote) {
  const std::string line =
      SpreadsheetTextLine({"=1+2", "-5", "Ann", "@x;y", "-0,5"}, ';');
  // The apostrophe goes on before the quoting, so it ends up inside the double quotes. "-0,5" is a
  // number here and gets none, but its comma still has it quoted.
  EXPECT_EQ(line, "'=1+2;-5;Ann;\"'@x;y\";\"-0,5\"\n");
  // The reader removes the double quotes but keeps the apostrophe as text, so a formula does not
  // come back in its original form.
  EXPECT_EQ(ReadAll(line).rows,
            std::vector<Fields>({{"'=1+2", "-5", "Ann", "'@x;y", "-0,5"}}));
}

}  // namespace
