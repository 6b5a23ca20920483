// The order in which a design's runs are made: each of its rows a number
// of times, row by row as the file gives them, or in a random order that
// a clock second (and the runs made before, in a session) determines, so
// that the same second gives the same order on every platform and in the
// web page.

#ifndef DOE_SIM_RUN_ORDER_H_
#define DOE_SIM_RUN_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

class RunOrder {
 public:
  // The runs of rows rows, replicates times each (replicates at least 1).
  // Not shuffled, they come row by row, each row's runs together. Shuffled,
  // every order of them is as likely, drawn from a stream of its own (not
  // the noise's) seeded from second and earlier, the runs a session made
  // before these: doe-sim-batch, whose runs are its session's first, has
  // earlier 0; another earlier at the same second gives another order.
  RunOrder(std::size_t rows, std::uint64_t replicates, bool shuffled,
           std::uint64_t second, std::uint64_t earlier = 0);

  // Stores the next run's row (from 0) in row and returns true; returns
  // false when every run has been made.
  bool Next(std::size_t& row);

 private:
  std::uint64_t Draw();
  std::uint64_t Below(std::uint64_t n);
  std::size_t Find(std::uint64_t k) const;

  std::size_t rows_;
  std::uint64_t replicates_;
  bool shuffled_;
  std::uint64_t state_;
  std::uint64_t left_;
  std::uint64_t next_ = 0;
  std::vector<std::uint64_t> tree_;  // 1-based
};

#endif  // DOE_SIM_RUN_ORDER_H_
