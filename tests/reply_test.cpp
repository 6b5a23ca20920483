/*
 * Puts strings through the two readers of replies, one for a double and one for a 32-bit whole
 * number, and checks what they do to a C stream. ReadFrom opens the string as a FILE, calls one
 * reader, asks whether the input has ended, then collects what is left, so one result holds
 * success, value, end and rest. The tables state these outcomes outright. With GCC's library,
 * CompareLevel and CompareWhole also give hand-picked and random strings to a std::istringstream
 * and demand the same outcome. The InputTest cases keep one stream open over several calls
 * instead.
 */
#include "reply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#if defined(__GLIBCXX__)
#include <locale>
#include <sstream>
#endif

namespace {

// A value that no read in these tests gives, to show that a failed read
// stores nothing.
const double kUnsetLevel = -123.25;
const std::int32_t kUnsetWhole = -77;

// The input, opened as a stream of the C library. input must outlive it.
std::FILE* Open(const std::string& input) {
#if defined(__unix__) || defined(__APPLE__)
  // In memory, where the system has it: fast enough for many cases.
  return fmemopen(const_cast<char*>(input.data()), input.size(), "r");
#else
  // The fallback goes through a temporary file. The rewind is needed: a stream just written to has
  // to be repositioned before it can be read, and the reading must start at the first byte.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(input.data(), 1, input.size(), file);
  std::rewind(file);
  return file;
#endif
}

// What is left of the input after a read.
std::string Rest(std::FILE* file) {
  std::string rest;
  // An int, since getc gives bytes as 0 to 255 and EOF as a negative number. In a char, the byte
  // 0xFF could pass for EOF and cut the rest short.
  int c;
  while ((c = std::getc(file)) != EOF) rest += static_cast<char>(c);
  return rest;
}

// What one read made of an input: whether it read, the value stored
// (unset when nothing was), what it left, and whether the input ended.
template <typename T>
struct Read {
  bool read;
  T value;
  std::string rest;
  bool ended;
};

// The reader is passed as a plain function, so one body serves both types. It gets a reference to
// the result's own value, which already holds unset: what it stores, or leaves alone, is what the
// test sees.
template <typename T>
Read<T> ReadFrom(const std::string& input, bool (*reader)(std::FILE*, T&),
                 T unset) {
  Read<T> result{false, unset, "", false};
  std::FILE* file = Open(input);
  // An input that cannot be opened comes back as a failed read with nothing left and the input not
  // ended.
  if (file == nullptr) return result;
  result.read = reader(file, result.value);
  // Asked before Rest, which reads on to EOF and would make any input look ended.
  result.ended = InputEnded(file);
  result.rest = Rest(file);
  std::fclose(file);
  return result;
}

using LevelRead = Read<double>;
using WholeRead = Read<std::int32_t>;

LevelRead ReadLevelFrom(const std::string& input) {
  return ReadFrom(input, ReadLevel, kUnsetLevel);
}

WholeRead ReadWholeFrom(const std::string& input) {
  return ReadFrom(input, ReadWholeNumber, kUnsetWhole);
}

bool SameDouble(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;  // tells -0 from 0
}

// Characters are taken as long as they can continue a number, and only then is the number judged.
// In "3ex" the 3 and the e are taken and x stops the run; the exponent has no digit, so the read
// fails with just "x" left. Hexadecimal is not known: "0x14" reads as 0 and leaves "x14".
TEST(ReadLevelTest, ReadsNumbersAndLeavesTheRest) {
  const double kMax = std::numeric_limits<double>::max();
  struct Case {
    const char* input;
    bool read;
    double value;
    const char* rest;
  } cases[] = {
      {"30", true, 30, ""},
      {"  \t\n\r\v\f30\n", true, 30, "\n"},
      {"30.0 -5", true, 30, " -5"},
      {"3e1", true, 30, ""},
      {"+30", true, 30, ""},
      {"030", true, 30, ""},
      {"30.", true, 30, ""},
      {".5x", true, 0.5, "x"},
      {"300e-1", true, 30, ""},
      {"3.0E+01", true, 30, ""},
      {"-0", true, -0.0, ""},
      {"-0.0e-0", true, -0.0, ""},
      {"0e999999999999999999999", true, 0, ""},
      {"1e-400", true, 0, ""},
      {"-1e-400", true, -0.0, ""},
      {"4.9406564584124654e-324", true, 4.9406564584124654e-324, ""},
      {"1.7976931348623157e308", true, kMax, ""},
      // Rounds to the largest double, not beyond.
      {"1.797693134862315807e308", true, kMax, ""},
      {"30abc", true, 30, "abc"},
      {"0x14", true, 0, "x14"},
      {"0x1p4", true, 0, "x1p4"},
      {"1.2.3", true, 1.2, ".3"},
      {"1e5.3", true, 1e5, ".3"},
      {"1e5e3", true, 1e5, "e3"},
      {"1.5\n", true, 1.5, "\n"},
      // No number, or none that fits a double. The characters that could
      // begin one are taken all the same.
      {"", false, 0, ""},
      {"   ", false, 0, ""},
      {"abc", false, 0, "abc"},
      {"inf", false, 0, "inf"},
      {"nan", false, 0, "nan"},
      {"e5", false, 0, "e5"},
      {"-", false, 0, ""},
      {"- 5", false, 0, " 5"},
      {"+-5", false, 0, "-5"},
      {".", false, 0, ""},
      {".e5", false, 0, "e5"},
      {"3e", false, 0, ""},
      {"3e+", false, 0, ""},
      {"3ex", false, 0, "x"},
      {"1e+-5", false, 0, "-5"},
      {"1e.5", false, 0, ".5"},
      {"1e999", false, 0, ""},
      {"-1e999", false, 0, ""},
      {"1.797693134862315808e308", false, 0, ""},
  };
  for (const Case& c : cases) {
    const LevelRead got = ReadLevelFrom(c.input);
    EXPECT_EQ(got.read, c.read) << "input \"" << c.input << '"';
    // The table's value counts only where the read succeeds. After a failed read the marker must
    // still be there, so a reader that stores 0 on failure is caught.
    EXPECT_TRUE(SameDouble(got.value, c.read ? c.value : kUnsetLevel))
        << "input \"" << c.input << "\" gave " << got.value;
    EXPECT_EQ(got.rest, c.rest) << "input \"" << c.input << '"';
  }
}

// Digits and exponent have to be weighed together, as either alone may be far outside a double's
// range. "0.", a million zeros and "37e1000002" make 37 * 10^-1000002 * 10^1000002, which is 37.
TEST(ReadLevelTest, LongRepliesRoundAsAWholeAndStaySmall) {
  const std::string kMillion(1000000, '0');
  struct Case {
    std::string input;
    bool read;
    double value;
  } cases[] = {
      // 3 * 10^1000000 * 10^-999999.
      {"3" + kMillion + "e-999999", true, 30},
      {"30." + kMillion + "1", true, 30},
      {"0." + kMillion + "1", true, 0},
      {"1" + kMillion, false, 0},
      {"-1" + kMillion, false, 0},
      {"1e1" + kMillion, false, 0},
      {"1e-1" + kMillion, true, 0},
      {"1e-" + kMillion + "5", true, 1e-5},
      {"0" + kMillion + "37", true, 37},
      {"0." + kMillion + "37e1000002", true, 37},
      // 2^53 + 1 lies halfway between two doubles and goes to the even
      // one; a nonzero digit a million places later tips it up.
      {"9007199254740993", true, 9007199254740992.0},
      {"9007199254740993." + kMillion, true, 9007199254740992.0},
      {"9007199254740993." + kMillion + "1", true, 9007199254740994.0},
      {"9007199254740993" + kMillion + "1e-1000001", true,
       9007199254740994.0},
  };
  for (const Case& c : cases) {
    // The space ends the number. A reader that stopped early, at some fixed count of digits, would
    // leave digits in front of " next".
    const LevelRead got = ReadLevelFrom(c.input + " next");
    // A case is named by its first 20 characters and its length, or a failure would print a
    // million digits.
    const std::string name = c.input.substr(0, 20) + "... (" +
                             std::to_string(c.input.size()) + " characters)";
    EXPECT_EQ(got.read, c.read) << name;
    EXPECT_TRUE(SameDouble(got.value, c.read ? c.value : kUnsetLevel))
        << name << " gave " << got.value;
    EXPECT_EQ(got.rest, " next") << name;
  }
}

// The range is -2^31 to 2^31 - 1. Digits beyond it are still taken, so "2147483648 1" fails and
// leaves " 1". A point or an e is no part of a whole number: "1.5" gives 1 and leaves ".5". The
// least value is written as -2147483647 - 1 because 2147483648 itself does not fit a 32-bit int.
TEST(ReadWholeNumberTest, ReadsWholeNumbersOfThirtyTwoBits) {
  struct Case {
    const char* input;
    bool read;
    std::int32_t value;
    const char* rest;
  } cases[] = {
      {"0", true, 0, ""},
      {"\n 1\n", true, 1, "\n"},
      {"+1", true, 1, ""},
      {"-0", true, 0, ""},
      {"00001 0", true, 1, " 0"},
      {"1.5", true, 1, ".5"},
      {"0x1", true, 0, "x1"},
      {"2e3", true, 2, "e3"},
      {"2147483647", true, 2147483647, ""},
      {"-2147483648", true, -2147483647 - 1, ""},
      {"2147483648 1", false, 0, " 1"},
      {"-2147483649", false, 0, ""},
      {"99999999999999999999999", false, 0, ""},
      {"", false, 0, ""},
      {".5", false, 0, ".5"},
      {"-", false, 0, ""},
      {"+-1", false, 0, "-1"},
      {"x1", false, 0, "x1"},
  };
  for (const Case& c : cases) {
    const WholeRead got = ReadWholeFrom(c.input);
    EXPECT_EQ(got.read, c.read) << "input \"" << c.input << '"';
    EXPECT_EQ(got.value, c.read ? c.value : kUnsetWhole)
        << "input \"" << c.input << '"';
    EXPECT_EQ(got.rest, c.rest) << "input \"" << c.input << '"';
  }
  // Leading zeros must not count towards overflow, however many there are.
  const std::string zeros(3000000, '0');
  const WholeRead padded = ReadWholeFrom(zeros + "1 next");
  EXPECT_TRUE(padded.read);
  EXPECT_EQ(padded.value, 1);
  EXPECT_EQ(padded.rest, " next");
}

TEST(InputTest, EndsOnceAndForAll) {
  // A number that runs into the end of the input is read; nothing after.
  const std::string input = "30";
  std::FILE* file = Open(input);
  ASSERT_NE(file, nullptr);
  double level = kUnsetLevel;
  EXPECT_FALSE(InputEnded(file));
  EXPECT_TRUE(ReadLevel(file, level));
  EXPECT_EQ(level, 30);
  // The number stops only where the input does, so the reader has already met the end while
  // looking for another digit.
  EXPECT_TRUE(InputEnded(file));
  std::int32_t whole = kUnsetWhole;
  EXPECT_FALSE(ReadWholeNumber(file, whole));
  EXPECT_FALSE(ReadLevel(file, level));
  EXPECT_EQ(whole, kUnsetWhole);
  EXPECT_EQ(level, 30);
  std::fclose(file);

  // A number followed by a line end leaves the input open.
  const LevelRead line = ReadLevelFrom("30\n");
  EXPECT_FALSE(line.ended);
}

TEST(InputTest, DiscardsTheRestOfTheLine) {
  const std::string input = "abc 30\n\n-5\nxyz";
  std::FILE* file = Open(input);
  ASSERT_NE(file, nullptr);
  double level = kUnsetLevel;
  // No part of "abc" can begin a number, so it stays in the stream. DiscardLine then drops it
  // together with " 30" and the line end, and the next read passes over the empty line to -5.
  EXPECT_FALSE(ReadLevel(file, level));
  DiscardLine(file);
  EXPECT_FALSE(InputEnded(file));
  EXPECT_TRUE(ReadLevel(file, level));
  EXPECT_EQ(level, -5);
  DiscardLine(file);  // only the line end after -5
  EXPECT_FALSE(ReadLevel(file, level));
  // "xyz" has no line end, so here DiscardLine has to stop at the end of the input.
  DiscardLine(file);
  EXPECT_TRUE(InputEnded(file));
  std::fclose(file);
}

TEST(InputTest, ReadErrorEndsTheInput) {
  // Reading a directory fails (EISDIR) where it can be opened at all.
  std::FILE* file = std::fopen(".", "r");
  if (file == nullptr) GTEST_SKIP() << "a directory cannot be opened here";
  double level = kUnsetLevel;
  std::int32_t whole = kUnsetWhole;
  EXPECT_FALSE(ReadLevel(file, level));
  EXPECT_FALSE(ReadWholeNumber(file, whole));
  // A read error sets the stream's error flag and not its end-of-file flag. InputEnded has to
  // count both, or a loop that waits for the end would run on.
  EXPECT_TRUE(InputEnded(file));
  EXPECT_EQ(level, kUnsetLevel);
  EXPECT_EQ(whole, kUnsetWhole);
  std::fclose(file);
}

#if defined(__GLIBCXX__)

// The reading above was made to agree with GCC's standard library, reading
// a double or an int from a stream in the classic locale. Compare the two
// on hand-picked and random replies: the same success, value and rest.

struct StreamRead {
  bool read;
  std::string rest;
  bool ended;
};

template <typename T>
StreamRead ReadFromStream(const std::string& input, T& value) {
  std::istringstream stream(input);
  // Fixes the decimal point as '.', whatever the global locale is.
  stream.imbue(std::locale::classic());
  stream >> value;
  // The flags are noted before clear() resets them. The rest is then copied with
  // istreambuf_iterator, which keeps whitespace where >> would skip it.
  StreamRead result{!stream.fail(), "", stream.eof()};
  stream.clear();
  result.rest.assign(std::istreambuf_iterator<char>(stream),
                     std::istreambuf_iterator<char>());
  return result;
}

// On failure the stream may store a value of its own, such as the largest double for "1e309",
// while ReadLevel stores nothing. So the stream's value is compared only after a success. A failed
// ASSERT leaves just this function, and the caller's loop goes on.
void CompareLevel(const std::string& input) {
  double expected = 0;
  const StreamRead stream = ReadFromStream(input, expected);
  const LevelRead got = ReadLevelFrom(input);
  ASSERT_EQ(got.read, stream.read) << "input \"" << input << '"';
  if (got.read) {
    ASSERT_TRUE(SameDouble(got.value, expected))
        << "input \"" << input << "\": " << got.value << " vs " << expected;
  } else {
    ASSERT_TRUE(SameDouble(got.value, kUnsetLevel)) << "input \"" << input << '"';
  }
  ASSERT_EQ(got.rest, stream.rest) << "input \"" << input << '"';
  ASSERT_EQ(got.ended, stream.ended) << "input \"" << input << '"';
}

void CompareWhole(const std::string& input) {
  int expected = 0;
  const StreamRead stream = ReadFromStream(input, expected);
  const WholeRead got = ReadWholeFrom(input);
  ASSERT_EQ(got.read, stream.read) << "input \"" << input << '"';
  ASSERT_EQ(got.value, got.read ? expected : kUnsetWhole)
      << "input \"" << input << '"';
  ASSERT_EQ(got.rest, stream.rest) << "input \"" << input << '"';
  ASSERT_EQ(got.ended, stream.ended) << "input \"" << input << '"';
}

// Several entries sit on either side of a limit: 2.4703282292062327e-324 is just under half the
// smallest double and rounds to 0, while the one ending in 8 rounds up to that double.
// 1.7976931348623158e308 still rounds to the largest double, and the one ending in 9 overflows.
const char* const kHandPicked[] = {
    "0x14", "0x1p4", "inf", "nan", "INF", "1e-400", "0x", "30abc", "+", "-",
    ".", "+.", "-.", "+.5", "e", "E5", "1e", "1E+", "1e-", "1e+5", "1e-5x",
    "00030", "000", "0.000", "-000.000e000", "0.", ".0", "0e", "30 ", " 30",
    "\n\n30\n", "2147483647", "2147483648", "-2147483648", "-2147483649",
    "4294967296", "9223372036854775807", "9223372036854775808",
    "18446744073709551616", "-9223372036854775809", "20.0000000000000001",
    "19.99999999999999999", "2.4703282292062327e-324",
    "2.4703282292062328e-324", "1.7976931348623158e308",
    "1.7976931348623159e308", "1e308", "1e309", "-1e309", "1e-323",
    "1.5", ".5", "5.", "1..5", "1.e5", "1.e", "--1", "+-1", "-+1", " \t",
    "",
};

TEST(StandardStreamAgreement, HandPickedReplies) {
  for (const char* input : kHandPicked) {
    CompareLevel(input);
    CompareWhole(input);
  }
  // The largest double has 309 digits, so 320 nines overflow on their own, while "3", 320 zeros
  // and "e-319" come to 30.
  const std::string nines(320, '9');
  const std::string zeros(320, '0');
  for (const std::string& input :
       {nines, "-" + nines, "0." + zeros + "1", "1" + zeros + "e-320",
        "1" + zeros + "e-321 ", "3" + zeros + "e-319", nines + "e-320",
        "." + nines + "e-300", "30." + zeros + "1", zeros + "30",
        "1e" + zeros + "5"}) {
    CompareLevel(input);
    CompareWhole(input);
  }
}

TEST(StandardStreamAgreement, RandomReplies) {
  // The seed is fixed, so a failing input turns up again on the next run.
  std::mt19937 random(20261215);
  const char kAlphabet[] = "0123456789+-.eE xX\t\nabi";
  const auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  for (int i = 0; i < 100000; ++i) {
    std::string input;
    if (i % 2 == 0) {
      // Any characters that can take part in a number, and a few that
      // cannot.
      const int length = pick(12);
      for (int j = 0; j < length; ++j) {
        // The - 1 leaves out the zero byte that ends the literal.
        input += kAlphabet[pick(sizeof kAlphabet - 1)];
      }
    } else {
      // Something shaped like a number, with its parts at random.
      if (pick(3) == 0) input += " \n"[pick(2)];
      if (pick(3) == 0) input += "+-"[pick(2)];
      // One number in four may have up to 399 digits, enough to pass the range of a double; the
      // others have at most 24. A count of 0 gives shapes such as ".5" or a bare exponent.
      const int digit_count = pick(4) == 0 ? pick(400) : pick(25);
      for (int j = 0; j < digit_count; ++j) input += "0123456789"[pick(10)];
      if (pick(2) == 0) {
        input += '.';
        const int fraction_count = pick(20);
        for (int j = 0; j < fraction_count; ++j) {
          input += "0123456789"[pick(10)];
        }
      }
      if (pick(2) == 0) {
        input += "eE"[pick(2)];
        if (pick(2) == 0) input += "+-"[pick(2)];
        input += std::to_string(pick(4) == 0 ? pick(100000) : pick(400));
      }
      if (pick(2) == 0) input += " .e+-x\n5"[pick(8)];
    }
    CompareLevel(input);
    CompareWhole(input);
  }
}

#endif  // __GLIBCXX__

}  // namespace
