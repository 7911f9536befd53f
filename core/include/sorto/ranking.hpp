#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "sorto/phrase.hpp"
#include "sorto/role.hpp"
#include "sorto/variation.hpp"

namespace sorto {

// Picks at most three options from the pool, best first.
std::vector<Candidate> select_options(std::vector<Candidate> pool, Role role);

// Distances between phrases that several pools share, measured once. The caller names each phrase
// by a number below MAX_NAMES; one number must always stand for the same onsets, durations and
// pitches, which are all a distance reads.
class KnownDistances {
 public:
  // As many as a pool holds options: the tiled motif and three tries of each strategy.
  static constexpr std::size_t MAX_NAMES = 1 + STRATEGY_ORDER.size() * 3;
  // Larger than any distance.
  static constexpr std::uint32_t UNKNOWN = std::numeric_limits<std::uint32_t>::max();

  KnownDistances() { distances_.fill(UNKNOWN); }

  std::uint32_t find(std::size_t a, std::size_t b) const { return distances_[a * MAX_NAMES + b]; }
  void keep(std::size_t a, std::size_t b, std::uint32_t distance) {
    distances_[a * MAX_NAMES + b] = distance;
  }

 private:
  std::array<std::uint32_t, MAX_NAMES * MAX_NAMES> distances_;
};

// The same picks, with pool option i named `names[i]` in `known`.
std::vector<Candidate> select_options(std::vector<Candidate> pool, Role role,
                                      std::span<const std::size_t> names, KnownDistances& known);

// How different `a` (the option being ranked) is from `b` (an option already picked).
std::uint32_t phrase_distance(const Phrase& a, const Phrase& b);

}  // namespace sorto
