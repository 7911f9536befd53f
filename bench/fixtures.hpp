#pragma once

#include "sorto/story.hpp"

namespace sorto::bench {

// 32 one-bar 4/4 blocks of a one-bar motif with 256 notes, over a four-chord progression:
// the most notes the engine can be asked to vary at once. No block has options yet.
Current dense_session();

// A valid session whose document is about 2 MB: a full bin of 256-note motifs with long names
// and 32 blocks with three dense options each.
Current large_session();

}  // namespace sorto::bench
