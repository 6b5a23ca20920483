/*
 * Decodes, checks and writes UTF-8, and escapes what a message must not show raw. ParseUtf8 is the
 * one decoder: ShownText, HoldsControl and IsUtf8 walk the text with it, moving on by the length
 * it returns, and differ in what they do on 0: escape one byte, step over one byte, or answer
 * false. AppendUtf8 goes the other way.
 */
#include "escape.h"

#include <cstddef>
#include <string>

namespace {

// Whether code_point is a control character: C0, DEL or C1.
bool IsControl(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

void AppendByte(std::string& shown, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  shown += "\\x";
  // The byte is unsigned, so the shift gives an index from 0 to 15; a negative char would index
  // before the table.
  shown += kHex[byte >> 4];
  shown += kHex[byte & 0x0F];
}

}  // namespace

std::size_t ParseUtf8(const std::string& text, std::size_t at,
                      char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t more = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    // least is the smallest value that needs this many bytes: 0xC0 0x80 would give 0, below 0x80,
    // and is refused further down as overlong.
    more = 1, value = lead & 0x1FU, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, value = lead & 0x0FU, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, value = lead & 0x07U, least = 0x10000;
  } else {
    return 0;
  }
  // With two bytes left, a lead that wants two more fails here (2 <= 2), before the loop could
  // read past the end.
  if (text.size() - at <= more) return 0;
  for (std::size_t k = 1; k <= more; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Six bits a byte: for 0xE2 0x82 0xAC, value goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3FU);
  }
  if (value < least || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  code_point = value;
  return more + 1;
}

std::string ShownText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code_point = 0;
    const std::size_t length = ParseUtf8(text, at, code_point);
    if (length == 0) {
      // A byte of no character; the bytes after it are looked at anew.
      AppendByte(shown, static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (IsControl(code_point)) {
      for (std::size_t k = 0; k < length; ++k) {
        AppendByte(shown, static_cast<unsigned char>(text[at + k]));
      }
    } else if (code_point == '\\') {
      shown += "\\\\";
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  return shown;
}

bool HoldsControl(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code_point = 0;
    const std::size_t length = ParseUtf8(text, at, code_point);
    if (length > 0 && IsControl(code_point)) return true;
    // A stray byte 0x9B is no character, and so no control here, though ShownText escapes it.
    at += length > 0 ? length : 1;
  }
  return false;
}

bool IsUtf8(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code_point = 0;
    const std::size_t length = ParseUtf8(text, at, code_point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(char32_t code_point, std::string& text) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // For U+00E9, 0xE9 >> 6 is 3 and the low six bits are 0x29, giving 0xC3 0xA9.
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}
