#pragma once

#include <cstdint>

#include "frame.hpp"

namespace sorto::editor {

// The time span every thumbnail of the bin shows: the longest motif's bars, so that all of them
// share one time scale.
Tick shared_thumbnail_length(const Current& session);

// The bin's recording row ("Record", its length and grid) and, while a recording is armed or
// runs, what it has taken in so far.
void draw_recording(Frame& frame);

// The motif inspector of the right side panel and the motif roll of the central area.
void draw_motif_inspector(Frame& frame, const Motif& shown);
void draw_motif_roll(Frame& frame, const Motif& shown);

}  // namespace sorto::editor
