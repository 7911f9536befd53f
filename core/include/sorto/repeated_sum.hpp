// Pure arithmetic, safe on the audio thread.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace sorto {

// Sums of a constant step taken one at a time, x = x + step rounded after each, as a clock or a
// phase advances sample by sample, worked out in stretches with the very same results.
//
// Within one binade [b, 2b) of positive numbers the doubles are the multiples of one spacing u,
// so x + step rounds to x + d with the same d = u * round(step / u) for every x there, unless
// step / u falls exactly halfway between two integers (then the rounding follows x's last bit).
// x + j*d is exact there, and a stretch of sums costs one multiplication.

// How many sums from `x` add exactly `d` each, all of them staying below the binade's top; 0 when
// that cannot be known (x not a positive normal number, a halfway step, a step as large as x's binade).
inline std::uint64_t exact_sums(double x, double step, double& d) {
  if (!(x >= DBL_MIN) || !(step > 0.0) || !std::isfinite(x) || !std::isfinite(step)) return 0;
  int exponent = 0;
  std::frexp(x, &exponent);
  const double bottom = std::ldexp(1.0, exponent - 1);  // b
  if (step >= bottom) return 0;
  const double spacing = std::ldexp(1.0, exponent - 1 - (DBL_MANT_DIG - 1));  // u
  const double units = step / spacing;                                        // exact: a power-of-two scaling
  const double whole = std::floor(units);
  if (units - whole == 0.5) return 0;
  d = std::round(units) * spacing;
  // Sum j (from 0) starts at x + j*d; it stays in the binade while x + j*d + step < 2b, that is
  // step < room - j*d, where room and room - j*d are exact differences of multiples of u.
  const double room = 2.0 * bottom - x;
  if (!(step < room)) return 0;
  if (d == 0.0) return UINT64_MAX;  // each sum rounds back to x
  const auto fits = [&](double j) { return step < room - j * d; };
  double last = std::floor((room - step) / d);  // the last j that fits, give or take one
  while (last > 0.0 && !fits(last)) last -= 1.0;
  while (fits(last + 1.0)) last += 1.0;
  return static_cast<std::uint64_t>(last) + 1;
}

// Takes up to `limit` sums x = x + step, each only while `before(x)` holds for the x it starts
// from, and returns how many it took. `before` must hold for every x below one it holds for.
template <class Before>
std::uint64_t add_repeatedly(double& x, double step, std::uint64_t limit, Before&& before) {
  std::uint64_t done = 0;
  while (done < limit && before(x)) {
    double d = 0.0;
    const std::uint64_t run = std::min(limit - done, exact_sums(x, step, d));
    if (run <= 1) {
      x += step;
      ++done;
      continue;
    }
    // Sums 0 .. run-1 start at x + j*d; the first start for which `before` fails ends them.
    std::uint64_t taken = run;
    if (!before(x + static_cast<double>(run - 1) * d)) {
      std::uint64_t holds = 0;  // before(x + holds*d) is known to hold
      std::uint64_t fails = run - 1;
      while (fails - holds > 1) {
        const std::uint64_t middle = holds + (fails - holds) / 2;
        (before(x + static_cast<double>(middle) * d) ? holds : fails) = middle;
      }
      taken = fails;
    }
    x += static_cast<double>(taken) * d;
    done += taken;
  }
  return done;
}

}  // namespace sorto
