#include "sorto/repeated_sum.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

namespace sorto {
namespace {

struct Outcome {
  double x;
  std::uint64_t sums;
};

Outcome one_at_a_time(double x, double step, std::uint64_t limit, double stop) {
  std::uint64_t sums = 0;
  for (; sums < limit && x < stop; ++sums) x += step;
  return {x, sums};
}

Outcome in_stretches(double x, double step, std::uint64_t limit, double stop) {
  const std::uint64_t sums = add_repeatedly(x, step, limit, [&](double at) { return at < stop; });
  return {x, sums};
}

void expect_same(double x, double step, std::uint64_t limit, double stop) {
  const Outcome plain = one_at_a_time(x, step, limit, stop);
  const Outcome fast = in_stretches(x, step, limit, stop);
  ASSERT_EQ(fast.sums, plain.sums) << x << " + " << step << " x " << limit << " < " << stop;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(fast.x), std::bit_cast<std::uint64_t>(plain.x))
      << x << " + " << step << " x " << limit << " < " << stop;
}

// Clock positions (negative in a lead-in, up to long timelines in ticks) and phases (radians),
// with steps of every size, stopped by the limit or by the stop value, across binades.
TEST(RepeatedSum, MatchesSumsTakenOneAtATime) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 20000; ++round) {
    const double x = (unit(random) - 0.1) * std::ldexp(1.0, static_cast<int>(unit(random) * 24) - 6);
    const double step = std::ldexp(unit(random) + 0.01, -static_cast<int>(unit(random) * 30));
    const auto limit = static_cast<std::uint64_t>(unit(random) * 5000);
    const double stop = unit(random) < 0.3 ? INFINITY : x + step * unit(random) * 6000;
    expect_same(x, step, limit, stop);
  }
}

TEST(RepeatedSum, EdgesOfTheArithmetic) {
  const double u = std::ldexp(1.0, -52);  // the spacing in [1, 2)
  const struct {
    double x, step;
    std::uint64_t limit;
    double stop;
  } cases[] = {
      {1.0, 2.5 * u, 1000, INFINITY},  // halfway steps round to even: no stretch
      {1.0, 3.5 * u, 1000, INFINITY},
      {1.0 + u, 2.5 * u, 1000, INFINITY},
      {1.0, 0.4 * u, 100000, INFINITY},           // too small to move x at all
      {1.0, 0.6 * u, 100000, INFINITY},           // one spacing a sum
      {2.0 - 10 * u, 0.7 * u, 100, INFINITY},     // into the next binade
      {0.0, 0.1, 100, INFINITY},                  // from zero
      {-3.0, 0.1, 100, 2.0},                      // through zero
      {DBL_MIN / 4, DBL_MIN / 3, 100, INFINITY},  // subnormal start
      {1.5, 0.75, 100, INFINITY},                 // a step as large as the binade
      {1e15, 0.1, 1000, INFINITY},                // a spacing above the step
      {4.0, 0.0576, 5000, 2.0 * 3.141592653589793},
      {100.0, 0.02, 512, 105.0},  // stopped inside a stretch
      {100.0, 0.02, 0, 105.0},    // nothing to do
      {100.0, 0.02, 512, 100.0},  // stopped before the first sum
  };
  for (const auto& c : cases) expect_same(c.x, c.step, c.limit, c.stop);
}

}  // namespace
}  // namespace sorto
