#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sorto/app/note_capture.hpp"
#include "sorto/phrase.hpp"
#include "sorto/story.hpp"

namespace sorto {

// How a take's sample times become a phrase.
struct RecordingShape {
  double ticks_per_sample = 0;
  Tick grid = 1;          // quantization step in ticks; 1 leaves the notes as played
  Meter meter{};          // the phrase starts at the bar of its first note
  std::uint64_t end = 0;  // samples: notes still held end here
  std::uint8_t bars = 0;  // a timed take keeps its whole length; 0 ends with the last note
};

// A take's note-ons and note-offs (in the order they came) as a monophonic phrase: where notes
// overlap the later one wins and the earlier is cut at its start, as legato playing means.
// Starts and ends snap to the grid; a note keeps at least one step. Empty without notes.
Phrase recorded_phrase(std::span<const CapturedNote> notes, const RecordingShape& shape);

// "Recorded motif N" with the smallest N no motif of `session` is named.
std::string recorded_motif_name(const Current& session);

}  // namespace sorto
