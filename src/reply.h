// The user's replies: numbers read one at a time from a text stream, with
// the same outcome whatever the platform and its standard library.

#ifndef DOE_SIM_REPLY_H_
#define DOE_SIM_REPLY_H_

#include <cstdint>
#include <cstdio>

// Each read skips white space (space, tab, line ends, vertical tab, form
// feed), then takes characters for as long as they can continue a number.
// It leaves the first character that cannot unread, for the next read. The
// characters are taken even when they turn out to form no number ("-",
// "3e", "."), and a failed read stores nothing.
//
// A read fails when no number is formed: the input has ended or cannot be
// read (InputEnded tells), or the characters at hand are no number, or the
// number does not fit its target. Only a point is a decimal separator, and
// there is no digit grouping, whatever the locale.

// Reads a decimal number: an optional sign, digits with an optional point
// (at least one digit before or after it), then an optional exponent: e or
// E, an optional sign and at least one digit. Stores in level the nearest
// double and returns true; a number too small for a double gives 0 (or the
// nearest subnormal). Returns false, leaving level as it was, when no
// number is formed or its magnitude is too large for a double. The length
// of the number is unlimited; memory stays small.
bool ReadLevel(std::FILE* in, double& level);

// Reads a whole number: an optional sign and digits. Stores it in reply and
// returns true. Returns false, leaving reply as it was, when there is no
// digit or the number lies outside the 32-bit signed range (its digits are
// taken all the same). A point ends the number: "1.5" reads 1 and leaves
// ".5".
bool ReadWholeNumber(std::FILE* in, std::int32_t& reply);

// Discards the rest of the current line, its line end included.
void DiscardLine(std::FILE* in);

// Returns true once the input has ended or failed; every later read then
// fails without reading.
bool InputEnded(std::FILE* in);

#endif  // DOE_SIM_REPLY_H_
