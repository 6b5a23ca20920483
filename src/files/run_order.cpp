// The stream is splitmix64. A shuffled run is a row drawn with the chance
// of its runs still to make, found through a Fenwick tree of those counts,
// so each order of the runs is as likely.

#include "files/run_order.h"

namespace {

// splitmix64's mix: a one-to-one scrambling of 64 bits that leaves 0 as 0.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
  return z ^ (z >> 31);
}

}  // namespace

// The runs made before are mixed into the seed, so that a session's later
// orders are not its first order again, nor one shifted by a draw; with
// none made before, the seed is the second's alone, as doe-sim-batch has
// always drawn it.
RunOrder::RunOrder(std::size_t rows, std::uint64_t replicates, bool shuffled,
                   std::uint64_t second, std::uint64_t earlier)
    : rows_(rows),
      replicates_(replicates),
      shuffled_(shuffled),
      state_(second ^ 0x6a09e667f3bcc909U ^ Mix(earlier)),
      left_(rows * replicates) {
  if (!shuffled_) return;
  tree_.assign(rows + 1, 0);
  for (std::size_t i = 1; i <= rows; ++i) {
    tree_[i] += replicates_;
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= rows) tree_[parent] += tree_[i];
  }
}

bool RunOrder::Next(std::size_t& row) {
  if (left_ == 0) return false;
  if (!shuffled_) {
    row = next_ / replicates_;
    ++next_;
  } else {
    row = Find(Below(left_));
    for (std::size_t i = row + 1; i <= rows_; i += i & (~i + 1)) --tree_[i];
  }
  --left_;
  return true;
}

// The next number of the stream.
std::uint64_t RunOrder::Draw() { return Mix(state_ += 0x9e3779b97f4a7c15U); }

// A number from 0 to n - 1, each as likely: draws above the largest
// multiple of n are drawn again.
std::uint64_t RunOrder::Below(std::uint64_t n) {
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  std::uint64_t x = Draw();
  while (x >= limit) x = Draw();
  return x % n;
}

// The row, from 0, that holds the run of index k among those left.
std::size_t RunOrder::Find(std::uint64_t k) const {
  std::size_t at = 0;
  std::size_t step = 1;
  while (step * 2 <= rows_) step *= 2;
  for (; step > 0; step /= 2) {
    if (at + step <= rows_ && tree_[at + step] <= k) {
      at += step;
      k -= tree_[at];
    }
  }
  return at;
}
