#include "files/run_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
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

// Every number of rows a design may have, odd and even, powers of two and
// their neighbours among them (the tree of counts is laid out by them),
// shuffled at several seconds and starts: each row's runs are made
// exactly its replicates' times, and no run after the last.
TEST(RunOrderTest, EveryRowKeepsItsReplicatesAtEverySize) {
  for (std::size_t rows = 1; rows <= 300; ++rows) {
    for (std::uint64_t replicates : {1, 2, 3, 5}) {
      for (std::uint64_t second : {std::uint64_t{0}, kSecond, std::uint64_t{1} << 53}) {
        const std::vector<std::size_t> made =
            Rows(rows, replicates, true, second, rows + replicates);
        std::vector<std::uint64_t> counts(rows, 0);
        bool in_range = true;
        for (std::size_t row : made) {
          if (row >= rows) {
            in_range = false;
            break;
          }
          ++counts[row];
        }
        ASSERT_TRUE(in_range) << rows << " rows: a row past the last";
        ASSERT_EQ(counts, std::vector<std::uint64_t>(rows, replicates))
            << rows << " rows, " << replicates << " replicates, second "
            << second;
      }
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
// standard deviations (50) of its 200; four rows once each, 4,800 times:
// each of the 24 orders within 4.1 standard deviations (57) of its 200;
// over the starts of a session at one second as over the seconds at one
// start.
TEST(RunOrderTest, EveryOrderIsAsLikely) {
  struct Case {
    std::size_t rows;
    std::size_t orders;
    int bound;
  };
  const Case cases[] = {{3, 6, 50}, {4, 24, 57}};
  const char* const names[] = {"over the starts at one second",
                               "over the seconds, after 7 runs"};
  for (const Case& c : cases) {
    const std::uint64_t draws = 200 * c.orders;
    for (int varied = 0; varied < 2; ++varied) {
      std::map<std::vector<std::size_t>, int> counts;
      for (std::uint64_t i = 0; i < draws; ++i) {
        ++counts[varied == 0 ? Rows(c.rows, 1, true, kSecond, i)
                             : Rows(c.rows, 1, true, i, 7)];
      }
      EXPECT_EQ(counts.size(), c.orders) << c.rows << " rows " << names[varied];
      for (const auto& [order, count] : counts) {
        std::string shown;
        for (std::size_t row : order) shown += std::to_string(row);
        EXPECT_LT(std::abs(count - 200), c.bound)
            << c.rows << " rows " << names[varied] << ": " << shown;
      }
    }
  }
}

}  // namespace
