// Runs on the audio thread: atomics and the lock-free mailbox only, nothing that allocates,
// locks or waits.
#include "sorto/app/audio_side.hpp"

namespace sorto {

void begin_block(PlaybackLink& link, PlaybackEngine& engine) {
  std::uint64_t generation = link.performance_revision();
  const bool looping = link.looping();
  const std::uint32_t bar_length = link.bar_length();
  engine.begin_block(generation, looping, bar_length);

  // The mailbox holds at most two packages, so two pops drain it.
  for (int i = 0; i < 2; ++i) {
    bool installed = false;
    const bool popped = link.pop_clip_with([&](const ClipPackage& package) {
      // A package newer than the generation read above was published after that read: the
      // block starts over with the newer generation, which is what the next block would
      // do anyway, instead of throwing a fresh clip away as stale.
      if (package.generation > generation) {
        generation = link.performance_revision();
        engine.begin_block(generation, looping, bar_length);
      }
      installed = engine.accept(package.generation, package.mode, package.clip);
    });
    if (!popped) break;
    if (installed) link.publish_switch_installed();
  }
}

BlockSettings block_settings(PlaybackLink& link, std::optional<double> host_tempo) {
  BlockSettings settings;
  settings.tempo = link.follows_host() && host_tempo ? *host_tempo : link.session_tempo();
  settings.midi_output = link.midi_output();
  link.publish_effective_tempo(settings.tempo);
  link.publish_host_tempo_known(host_tempo.has_value());
  return settings;
}

void end_block(PlaybackLink& link, const PlaybackEngine& engine) {
  link.publish_player_state(engine.switch_pending() || link.clip_waiting(), engine.playing(),
                            engine.playhead());
}

void host_stop(PlaybackLink& link, PlaybackEngine& engine) {
  link.stop();
  engine.stop_player();
}

}  // namespace sorto
