#include "files/run_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr std::uint64_t kSecond = 1797327000;  // 2026-12-15 09:30:00 UTC

// Every run's row, in the order made.
std::vector<std::size_t> Rows(std::size_t rows, std::uint64_t replicates,
                              bool shuffled, std::uint64_t second,
                              std::uint64_t earlier = 0) {
  RunOrder order(rows, replicates, shuffled, second, earlier);
  std::vector<std::size_t> made;
  std::size_t row = 0;
  while (order.Next(row)) made.push_back(row);
  EXPECT_FALSE(order.Next(row)) << "runs after the last";
  return made;
}

TEST(RunOrderTest, RowByRowOrShuffledEveryRowItsReplicates) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::uint64_t replicates;
    bool shuffled;
    std::uint64_t second;
    std::uint64_t earlier;
  };
  const Case cases[] = {
      {"one run", 1, 1, true, kSecond, 0},
      {"the L9 three times", 9, 3, true, kSecond, 0},
      {"after 18 runs", 9, 3, true, kSecond, 18},
      {"the full factorial, after a million runs", 81, 2, true, 0, 1000000},
      {"second and runs made at 2^53", 5, 4, true, std::uint64_t{1} << 53,
       std::uint64_t{1} << 53},
      {"an odd number of rows", 7, 5, true, 4296201863, 3},
      {"row by row", 4, 3, false, kSecond, 5},
  };
  for (const Case& c : cases) {
    const std::vector<std::size_t> made =
        Rows(c.rows, c.replicates, c.shuffled, c.second, c.earlier);
    std::vector<std::size_t> sorted = made;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> expected;
    for (std::size_t row = 0; row < c.rows; ++row) {
      expected.insert(expected.end(), c.replicates, row);
    }
    EXPECT_EQ(sorted, expected) << c.name;
    if (!c.shuffled) {
      EXPECT_EQ(made, expected) << c.name;
    }
  }
}

// The order doe-sim-batch --random-order has made since it was written (a
// session's first runs): a change to it would make results files of
// before fail their check.
TEST(RunOrderTest, TheFirstRunsOfASessionInDoeSimBatchsOrder) {
  EXPECT_EQ(Rows(9, 2, true, kSecond),
            (std::vector<std::size_t>{4, 3, 6, 5, 8, 7, 2, 1, 7, 5, 2, 8, 1,
                                      6, 4, 0, 0, 3}));
  EXPECT_EQ(Rows(9, 1, true, 0),
            (std::vector<std::size_t>{6, 4, 8, 2, 5, 0, 1, 7, 3}));
}

// A session that runs a design in random order again, or another design,
// after some runs gets another order each time: of the L9 three times
// (about 10^21 orders), 200 starts at one second give 200 orders, and
// 200 seconds at one start do too.
TEST(RunOrderTest, EachStartAndEachSecondAnotherOrder) {
  std::set<std::vector<std::size_t>> by_start;
  std::set<std::vector<std::size_t>> by_second;
  for (std::uint64_t i = 0; i < 200; ++i) {
    by_start.insert(Rows(9, 3, true, kSecond, i));
    by_second.insert(Rows(9, 3, true, kSecond + i, 27));
  }
  EXPECT_EQ(by_start.size(), 200U);
  EXPECT_EQ(by_second.size(), 200U);
}

// Three rows once each, 1,200 times: each of the 6 orders within 3.9
// standard deviations (50) of its 200, over the starts of a session at
// one second as over the seconds at one start.
TEST(RunOrderTest, EveryOrderIsAsLikely) {
  const char* const names[] = {"over the starts at one second",
                               "over the seconds, after 7 runs"};
  for (int varied = 0; varied < 2; ++varied) {
    std::map<std::vector<std::size_t>, int> counts;
    for (std::uint64_t i = 0; i < 1200; ++i) {
      ++counts[varied == 0 ? Rows(3, 1, true, kSecond, i)
                           : Rows(3, 1, true, i, 7)];
    }
    EXPECT_EQ(counts.size(), 6U) << names[varied];
    for (const auto& [order, count] : counts) {
      EXPECT_LT(std::abs(count - 200), 50)
          << names[varied] << ": " << order[0] << order[1] << order[2];
    }
  }
}

}  // namespace
