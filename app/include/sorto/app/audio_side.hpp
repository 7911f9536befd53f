// Audio thread: everything declared here runs there.
#pragma once

#include <cstdint>
#include <optional>

#include "sorto/app/playback_link.hpp"
#include "sorto/player.hpp"

namespace sorto {

// The audio thread's side of the playback link. Everything here only loads and stores atomics
// and pops the mailbox: no allocation, no lock, no waiting. Between begin_block and end_block the
// caller renders the block's samples with the block's settings (render_frames).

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

// `frames` samples, the same as PlaybackEngine::audio_step run once for each: the stretches in
// which nothing is sent or changes in one go, every other sample through audio_step, its events
// handed to on_events(offset, batch). `heard` receives the samples; when it is null nobody
// hears them and the voices skip their waveforms.
template <class OnEvents>
void render_frames(PlaybackEngine& engine, const BlockSettings& settings, EventBatch& batch, float* heard,
                   std::uint32_t frames, OnEvents&& on_events) {
  std::uint32_t done = 0;
  while (done < frames) {
    done += engine.render_quiet(settings.tempo, settings.midi_output,
                                heard == nullptr ? nullptr : heard + done, frames - done);
    if (done == frames) break;
    const float sample = engine.audio_step(settings.tempo, settings.midi_output, batch, heard != nullptr);
    on_events(done, static_cast<const EventBatch&>(batch));
    if (heard != nullptr) heard[done] = sample;
    ++done;
  }
}

// End of a block: publishes whether a switch waits, whether the player runs, and its position.
void end_block(PlaybackLink& link, const PlaybackEngine& engine);

// A host transport stop or a reset: stops playback and makes every clip in flight stale.
void host_stop(PlaybackLink& link, PlaybackEngine& engine);

}  // namespace sorto
