#pragma once

#include <cstdint>
#include <vector>

#include "sorto/phrase.hpp"
#include "sorto/role.hpp"
#include "sorto/variation.hpp"

namespace sorto {

// Picks at most three options from the pool, best first.
std::vector<Candidate> select_options(std::vector<Candidate> pool, Role role);

// How different `a` (the option being ranked) is from `b` (an option already picked).
std::uint32_t phrase_distance(const Phrase& a, const Phrase& b);

}  // namespace sorto
