/*
 * Folds a name in one pass over its UTF-8: each accent is joined to the letter before it where the
 * pair has an entry, and the result is then case-folded. Both lookups are binary searches, so the
 * included tables must stay sorted.
 */
#include "class/name_fold.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "escape.h"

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
  // Needs kCompositions in order of base, then mark; a pair out of order may be missed without any
  // error.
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

}  // namespace

std::string FoldedName(const std::string& text) {
  std::string folded;
  folded.reserve(text.size());
  // The last character written, and where it begins in folded; none (0)
  // after a byte that is not UTF-8.
  std::uint32_t last = 0;
  std::size_t last_at = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t character = 0;
    const std::size_t size = ParseUtf8(text, at, character);
    if (size == 0) {
      folded += text[at];
      ++at;
      // Keeps an accent after the bad byte from joining a letter before it.
      last = 0;
      continue;
    }
    at += size;
    std::uint32_t code = character;
    // last is already folded, so E then U+0301 is looked up as e then U+0301.
    const std::uint32_t composed = last != 0 ? Composed(last, code) : 0;
    if (composed != 0) {
      // The accent joins the letter before it, which may take another.
      folded.resize(last_at);
      code = composed;
    }
    last = Folded(code);
    // Taken before the append: in "Zoe" and U+0308 it is 2 for the e, which ë then replaces.
    last_at = folded.size();
    AppendUtf8(static_cast<char32_t>(last), folded);
  }
  return folded;
}
