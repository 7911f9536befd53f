// Audio thread: everything declared here runs there.
#pragma once

#include <optional>

#include "sorto/app/playback_link.hpp"
#include "sorto/player.hpp"

namespace sorto {

// The audio thread's side of the playback link. Everything here only loads and stores atomics
// and pops the mailbox: no allocation, no lock, no waiting. Between begin_block and end_block the
// caller runs PlaybackEngine::audio_step once per sample with the block's settings.

// Start of a block: follows the playback generation and the looping and bar-length mirrors, and
// hands the engine what the mailbox holds.
void begin_block(PlaybackLink& link, PlaybackEngine& engine);

struct BlockSettings {
  double tempo = DEFAULT_TEMPO;  // the effective tempo
  bool midi_output = false;
};

// The tempo and MIDI output of this block. The effective tempo is the host's when the session
// follows the host and the host reports one, else the session's own; it is published for the
// editor's audition compiles.
BlockSettings block_settings(PlaybackLink& link, std::optional<double> host_tempo);

// End of a block: publishes whether a switch waits, whether the player runs, and its position.
void end_block(PlaybackLink& link, const PlaybackEngine& engine);

// A host transport stop or a reset: stops playback and makes every clip in flight stale.
void host_stop(PlaybackLink& link, PlaybackEngine& engine);

}  // namespace sorto
