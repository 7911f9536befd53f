#pragma once

namespace sorto::realtime {

// What the flagged thread did since the last call.
struct Counts {
  long allocations;
  long frees;
  long locks;
};

// Flags (or unflags) the calling thread: from then on its allocations, frees and lock calls count.
void mark_audio_thread(bool on);
Counts take_counts();

}  // namespace sorto::realtime
