#pragma once

#include <cstdint>

#include "editor/frame.hpp"

namespace sorto::editor {

// Replaces W's motifs, blocks and next id by the demo's, keeping every setting; the welcome
// screen's "Load the demo" and the bin's "Demo" on an empty bin.
void load_demo(Frame& frame);

// The time span every thumbnail of the bin shows: the longest motif's bars, so that all of them
// share one time scale.
Tick shared_thumbnail_length(const Current& session);

// True while the motif with this id is what plays.
bool motif_plays(const Frame& frame, std::uint64_t motif);

// The motif inspector of the right side panel and the motif roll of the central area.
void draw_motif_inspector(Frame& frame, const Motif& shown);
void draw_motif_roll(Frame& frame, const Motif& shown);

// The notes of a motif: how many, and how many carry any lock.
std::size_t locked_notes(const Phrase& phrase);
// Toggles the lock flag `lock_mode` chooses (0 whole note, 1 pitch, 2 rhythm) on a note.
void toggle_lock(Note& note, std::uint8_t lock_mode);

// The session block at the bottom of the left side panel; it comes with the file operations.
void draw_session_block(Frame& frame);
// The height the session block needs, more while its "File paths" section is open.
float session_block_height(const Frame& frame);

}  // namespace sorto::editor
