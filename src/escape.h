// Text from outside the program (a file's bytes, a path, a command-line
// argument) as a message shows it: on one line, with nothing that a
// terminal would take as a command, and every byte told apart.

#ifndef DOE_SIM_ESCAPE_H_
#define DOE_SIM_ESCAPE_H_

#include <cstddef>
#include <string>

// Returns text with each control character and each byte that is not part
// of valid UTF-8 written as \xHH (two lower-case hexadecimal digits, the
// byte's value), and each backslash written as \\, so that no \xHH can be
// forged; every other character, UTF-8 beyond ASCII among it, stays as it
// is. The control characters are C0 (0x00 to 0x1F: tab, line feed and
// carriage return among them), DEL (0x7F) and C1 (U+0080 to U+009F, whose
// two UTF-8 bytes are each written \xHH: "\xc2\x9b"). Valid UTF-8 is as
// ParseUtf8 below reads it. Text of printable ASCII without a backslash
// comes back as it is.
std::string ShownText(const std::string& text);

// Whether text holds a control character as ShownText writes it: a C0 byte,
// DEL, or a C1 control in UTF-8.
bool HoldsControl(const std::string& text);

// Whether text is all valid UTF-8, as ParseUtf8 reads it.
bool IsUtf8(const std::string& text);

// The length of the UTF-8 character that starts at text[at], 1 to 4, or 0
// when the bytes there are no valid UTF-8: a byte that begins no
// character, a character cut off, an overlong form, a surrogate (U+D800 to
// U+DFFF) or a value beyond U+10FFFF. at must be less than text.size().
// Stores the character's code point in code_point when it is valid.
std::size_t ParseUtf8(const std::string& text, std::size_t at,
                      char32_t& code_point);

// Appends code_point, at most U+10FFFF, to text in UTF-8: ParseUtf8's
// inverse.
void AppendUtf8(char32_t code_point, std::string& text);

#endif  // DOE_SIM_ESCAPE_H_
