#include "reply.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <cstdlib>

namespace {

// Significant digits kept of a level. A double lies nearest to every
// decimal number that agrees with it in the first 767 significant digits
// and a nonzero remainder, so 800 digits and a note of any nonzero digit
// after them round as the whole number does.
constexpr int kKeptDigits = 800;

// A decimal exponent beyond kExponentBound means overflow or underflow for
// every number of at most kKeptDigits digits. The digits of an exponent
// stop counting once it reaches kExponentCap (it stays below ten times
// that), far beyond any count of digits that input can hold, so that the
// sum of the two never wraps and never comes back into range.
constexpr long long kExponentBound = 100000;
constexpr long long kExponentCap = 100000000000000000;  // 1e17

// The next character of the input, or EOF; whether the input has ended;
// whether reading it has failed. The program reads from one thread only,
// so where the system offers them the calls that take no lock will do.
#if defined(__unix__) || defined(__APPLE__)
int Get(std::FILE* in) { return getc_unlocked(in); }
bool Ended(std::FILE* in) { return feof_unlocked(in) != 0; }
bool Failed(std::FILE* in) { return ferror_unlocked(in) != 0; }
#else
int Get(std::FILE* in) { return std::getc(in); }
bool Ended(std::FILE* in) { return std::feof(in) != 0; }
bool Failed(std::FILE* in) { return std::ferror(in) != 0; }
#endif

bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Skips white space and returns the first other character, taken from the
// input, or EOF. Once the input has ended or failed, nothing is read.
int SkipSpace(std::FILE* in) {
  if (InputEnded(in)) return EOF;
  int c = Get(in);
  while (IsSpace(c)) c = Get(in);
  return c;
}

// Takes an optional sign, c, and records whether it is a minus; returns
// the character after it, or c itself when it is no sign.
int TakeSign(std::FILE* in, int c, bool& negative) {
  negative = c == '-';
  return c == '+' || c == '-' ? Get(in) : c;
}

// Gives back the character that ended a number.
void PutBack(int c, std::FILE* in) {
  if (c != EOF) std::ungetc(c, in);
}

// The digits of a number as they are read: its value is 0.d1d2d3...
// times ten to the power scale, with d1 its first nonzero digit. Digits
// after the first kKeptDigits matter only in whether one is nonzero.
struct Digits {
  char kept[kKeptDigits];
  int count = 0;
  bool dropped_nonzero = false;
  long long scale = 0;
  bool any = false;  // any digit at all, zeros included
};

// Takes the digits of a number and its point, starting with c; returns
// the first character after them.
int ScanDigits(std::FILE* in, int c, Digits& digits) {
  bool point = false;
  for (;; c = Get(in)) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) return c;
    digits.any = true;
    if (digits.count == 0 && c == '0') {
      // A zero before the first significant digit.
      if (point) --digits.scale;
      continue;
    }
    if (!point) ++digits.scale;
    if (digits.count < kKeptDigits) {
      digits.kept[digits.count++] = static_cast<char>(c);
    } else if (c != '0') {
      digits.dropped_nonzero = true;
    }
  }
}

// Takes an exponent's sign and digits, after its e; returns the first
// character after them. Stores the exponent, capped, and whether it has a
// digit.
int ScanExponent(std::FILE* in, long long& exponent, bool& complete) {
  bool negative = false;
  int c = TakeSign(in, Get(in), negative);
  long long value = 0;
  complete = false;
  for (; IsDigit(c); c = Get(in)) {
    complete = true;
    if (value < kExponentCap) value = value * 10 + (c - '0');
  }
  exponent = negative ? -value : value;
  return c;
}

// Returns the double nearest to the number with the given sign, digits
// and exponent; infinity when it is too large.
double Nearest(bool negative, const Digits& digits, long long exponent) {
  if (digits.count == 0) return negative ? -0.0 : 0.0;
  // The kept digits in a form that strtod rounds correctly:
  // [-]0.<digits>[1]e<exponent>. The C locale is never changed, so strtod
  // takes the point.
  long long e = digits.scale + exponent;
  if (e > kExponentBound) e = kExponentBound;
  if (e < -kExponentBound) e = -kExponentBound;
  char text[1 + 2 + kKeptDigits + 1 + 1 + 8];
  char* out = text;
  if (negative) *out++ = '-';
  *out++ = '0';
  *out++ = '.';
  out = std::copy(digits.kept, digits.kept + digits.count, out);
  if (digits.dropped_nonzero) *out++ = '1';
  *out++ = 'e';
  out = std::to_chars(out, std::end(text) - 1, e).ptr;
  *out = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace

bool ReadLevel(std::FILE* in, double& level) {
  bool negative = false;
  int c = TakeSign(in, SkipSpace(in), negative);
  Digits digits;
  c = ScanDigits(in, c, digits);
  long long exponent = 0;
  bool exponent_complete = true;
  if ((c == 'e' || c == 'E') && digits.any) {
    c = ScanExponent(in, exponent, exponent_complete);
  }
  PutBack(c, in);
  if (!digits.any || !exponent_complete || Failed(in)) return false;
  const double value = Nearest(negative, digits, exponent);
  if (std::isinf(value)) return false;
  level = value;
  return true;
}

bool ReadWholeNumber(std::FILE* in, std::int32_t& reply) {
  bool negative = false;
  int c = TakeSign(in, SkipSpace(in), negative);
  const std::uint32_t limit = negative ? 2147483648U : 2147483647U;
  std::uint32_t magnitude = 0;
  bool any_digit = false;
  bool too_large = false;
  for (; IsDigit(c); c = Get(in)) {
    any_digit = true;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (magnitude > (limit - digit) / 10) {
      too_large = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  PutBack(c, in);
  if (!any_digit || too_large || Failed(in)) return false;
  const std::int64_t value = magnitude;
  reply = static_cast<std::int32_t>(negative ? -value : value);
  return true;
}

void DiscardLine(std::FILE* in) {
  if (InputEnded(in)) return;
  int c = Get(in);
  while (c != '\n' && c != EOF) c = Get(in);
}

bool InputEnded(std::FILE* in) {
  return Ended(in) || Failed(in);
}
