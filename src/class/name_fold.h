// Names compared as a person reads them: the same letters, whether an
// accent is part of its letter or written after it, and in either case.

#ifndef DOE_SIM_NAME_FOLD_H_
#define DOE_SIM_NAME_FOLD_H_

#include <string>

// text, UTF-8, with each letter of the Latin, Greek and Cyrillic alphabets
// that is written as a letter and combining accents (as a Mac writes file
// names: "Zoe" and U+0308) made the one letter they are ("Zoë"), as most
// systems write it, and each such letter, and each ASCII letter, in folded
// case ("zoë"). Everything else, and bytes that are not UTF-8, are kept as
// they are.
std::string FoldedName(const std::string& text);

#endif  // DOE_SIM_NAME_FOLD_H_
