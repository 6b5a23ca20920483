#include "class/name_fold.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

struct Composition {
  std::uint32_t base;
  std::uint32_t mark;
  std::uint32_t composed;
};

struct Fold {
  std::uint32_t letter;
  std::uint32_t folded;
};

#include "class/name_fold_table.inc"

// The letter base and mark make, or 0.
std::uint32_t Composed(std::uint32_t base, std::uint32_t mark) {
  const auto* const end = std::end(kCompositions);
  const auto* const found = std::lower_bound(
      std::begin(kCompositions), end, Composition{base, mark, 0},
      [](const Composition& a, const Composition& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
      });
  return found != end && found->base == base && found->mark == mark ? found->composed : 0;
}

std::uint32_t Folded(std::uint32_t letter) {
  const auto* const end = std::end(kFolds);
  const auto* const found =
      std::lower_bound(std::begin(kFolds), end, letter,
                       [](const Fold& a, std::uint32_t b) { return a.letter < b; });
  return found != end && found->letter == letter ? found->folded : letter;
}

// Reads the UTF-8 character at text[at]: stores it in code and its length
// in size and returns true; returns false for a byte that begins none.
bool Decode(const std::string& text, std::size_t at, std::uint32_t& code, std::size_t& size) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::uint32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    size = 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    code = lead & 0x1FU;
    size = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    code = lead & 0x0FU;
    size = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    code = lead & 0x07U;
    size = 4;
    least = 0x10000;
  } else {
    return false;
  }
  if (at + size > text.size()) return false;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0U) != 0x80) return false;
    code = (code << 6) | (byte(at + i) & 0x3FU);
  }
  return code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

void Encode(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string FoldedName(const std::string& text) {
  std::string folded;
  folded.reserve(text.size());
  // The last character written, and where it begins in folded; none (0)
  // after a byte that is not UTF-8.
  std::uint32_t last = 0;
  std::size_t last_at = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    std::size_t size = 0;
    if (!Decode(text, at, code, size)) {
      folded += text[at];
      ++at;
      last = 0;
      continue;
    }
    at += size;
    const std::uint32_t composed = last != 0 ? Composed(last, code) : 0;
    if (composed != 0) {
      // The accent joins the letter before it, which may take another.
      folded.resize(last_at);
      code = composed;
    }
    last = Folded(code);
    last_at = folded.size();
    Encode(last, folded);
  }
  return folded;
}
