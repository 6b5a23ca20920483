#include "escape.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// Reads text as ShownText writes it: \\ for a backslash, \xHH for a byte.
// Returns false for text ShownText cannot have written.
bool Unescape(const std::string& shown, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      text += shown[i];
      continue;
    }
    if (i + 1 < shown.size() && shown[i + 1] == '\\') {
      text += '\\';
      i += 1;
      continue;
    }
    if (i + 3 >= shown.size() || shown[i + 1] != 'x') return false;
    const std::string hex = shown.substr(i + 2, 2);
    if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return false;
    }
    text += static_cast<char>(std::stoi(hex, nullptr, 16));
    i += 3;
  }
  return true;
}

// Whether shown is what a message may hold: no control byte, no DEL, and
// UTF-8 throughout.
void ExpectShowable(const std::string& shown, const std::string& input) {
  for (std::size_t at = 0; at < shown.size();) {
    char32_t code_point = 0;
    const std::size_t length = ParseUtf8(shown, at, code_point);
    ASSERT_GT(length, 0U) << "not UTF-8 at " << at << " for " << input;
    EXPECT_FALSE(code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F))
        << "a control at " << at << " for " << input;
    at += length;
  }
}

TEST(ShownTextTest, WritesEachClassOfBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"nothing", "", ""},
      {"printable ASCII", "Ann Lee, 20;-10 (x)! ~\"'#", "Ann Lee, 20;-10 (x)! ~\"'#"},
      // C0: each byte of 0x00 to 0x1F, tab, line feed and CR among them.
      {"a zero byte", "a\0b"s, "a\\x00b"},
      {"a tab", "-1\t0", "-1\\x090"},
      {"a line feed", "a\nb", "a\\x0ab"},
      {"a carriage return", "a\rb", "a\\x0db"},
      {"an escape sequence", "\x1b[2K\rgenuine", "\\x1b[2K\\x0dgenuine"},
      {"a title set by OSC", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"the last C0 byte", "\x1f", "\\x1f"},
      {"a space, the first that is not C0", " ", " "},
      {"DEL", "a\x7f", "a\\x7f"},
      // C1, U+0080 to U+009F: the two bytes of each.
      {"U+0080", "\xc2\x80", "\\xc2\\x80"},
      {"CSI, U+009B", "\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},
      {"U+009F", "\xc2\x9f", "\\xc2\\x9f"},
      {"U+00A0, the first after C1", "\xc2\xa0", "\xc2\xa0"},
      // UTF-8 beyond ASCII, of each length.
      {"accents", "Zoë Ünal, Élodie", "Zoë Ünal, Élodie"},
      {"Greek", "Δ1", "Δ1"},
      {"Chinese", "王芳", "王芳"},
      {"beyond the BMP", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"U+10FFFF, the last", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"U+D7FF and U+E000, around the surrogates", "\xed\x9f\xbf\xee\x80\x80",
       "\xed\x9f\xbf\xee\x80\x80"},
      // Bytes that are not UTF-8, each on its own.
      {"Windows-1252", "Gr\xf6\xdf" "e", "Gr\\xf6\\xdf" "e"},
      {"Latin-1 around ASCII", "\xe9t\xe9", "\\xe9t\\xe9"},
      {"a lone continuation byte", "\x80", "\\x80"},
      {"bytes that begin nothing", "\xf8\xfe\xff", "\\xf8\\xfe\\xff"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong NUL", "\xc0\x80", "\\xc0\\x80"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a character cut off at the end", "a\xe2\x82", "a\\xe2\\x82"},
      {"a character cut off by ASCII", "\xe2\x82" "A\xe2\x82\xac",
       "\\xe2\\x82" "A\xe2\x82\xac"},
      // A backslash is doubled, so that no \xHH can be forged.
      {"a backslash", "C:\\dir", "C:\\\\dir"},
      {"a forged escape", "\\x1b", "\\\\x1b"},
      {"a backslash before an escape", "\\\x1b", "\\\\\\x1b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.text), c.shown) << c.what;
  }
}

TEST(ShownTextTest, EveryByteOnItsOwn) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    const bool as_is = byte >= 0x20 && byte < 0x7f && byte != '\\';
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    const std::string expected = as_is ? text : byte == '\\' ? "\\\\" : hex;
    EXPECT_EQ(ShownText(text), expected) << byte;
  }
}

TEST(ShownTextTest, RandomBytesAreShowableAndReadBack) {
  // Mostly bytes a file may hold, with UTF-8's own and controls often.
  const std::string pieces[] = {"a", " ", "\\", "x", "1b", "\x1b", "\t", "\n",
                                "\r", "\x7f", "\xc2\x9b", "\xc2", "\x80",
                                "\xe9", "é", "王", "\xf0\x9f\x98\x80", "\xff",
                                "\xed\xa0\x80", "\0"s};
  std::mt19937 random(20240601);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    const std::string shown = ShownText(text);
    ExpectShowable(shown, text);
    std::string back;
    ASSERT_TRUE(Unescape(shown, back)) << shown;
    ASSERT_EQ(back, text) << shown;
    // A control is never shown as it is.
    if (HoldsControl(text)) {
      ASSERT_NE(shown, text);
    }
  }
}

TEST(HoldsControlTest, FindsControlsOfEachKind) {
  EXPECT_FALSE(HoldsControl(""));
  EXPECT_FALSE(HoldsControl("Zoë Ünal \\ 王芳 \xc2\xa0"));
  EXPECT_FALSE(HoldsControl("Gr\xf6\xdf" "e"));  // not UTF-8, but no control
  EXPECT_TRUE(HoldsControl("Ann\tLee"));
  EXPECT_TRUE(HoldsControl("Ann\n"));
  EXPECT_TRUE(HoldsControl("\x1b[31mAnn"));
  EXPECT_TRUE(HoldsControl("\0"s));
  EXPECT_TRUE(HoldsControl("Ann\x7f"));
  EXPECT_TRUE(HoldsControl("Ann\xc2\x85"));
  EXPECT_TRUE(HoldsControl("\xe9\x1b"));
}

}  // namespace

TEST(AppendUtf8Test, WritesWhatParseUtf8ReadsBackAtEveryLength) {
  // The first and last code point of each length, and some between.
  for (const char32_t code_point :
       {char32_t{0}, char32_t{0x41}, char32_t{0x7F}, char32_t{0x80}, char32_t{0xE9},
        char32_t{0x7FF}, char32_t{0x800}, char32_t{0x2591}, char32_t{0xD7FF},
        char32_t{0xE000}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x1F600},
        char32_t{0x10FFFF}}) {
    std::string text = "x";
    AppendUtf8(code_point, text);
    const std::size_t length = code_point < 0x80      ? 1
                               : code_point < 0x800   ? 2
                               : code_point < 0x10000 ? 3
                                                      : 4;
    ASSERT_EQ(text.size(), 1 + length) << static_cast<std::uint32_t>(code_point);
    char32_t read = 0;
    EXPECT_EQ(ParseUtf8(text, 1, read), length) << static_cast<std::uint32_t>(code_point);
    EXPECT_EQ(read, code_point);
  }
}
