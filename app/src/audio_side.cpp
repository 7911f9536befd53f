// Runs on the audio thread: atomics and the lock-free mailbox only, nothing that allocates,
// locks or waits.
#include "sorto/app/audio_side.hpp"

namespace sorto {

void begin_block(SessionLink& link, PlaybackEngine& engine) {
  std::uint64_t revision = link.performance_revision.load(std::memory_order_acquire);
  const bool looping = link.looping_mirror.load(std::memory_order_relaxed);
  const std::uint32_t bar_length = link.bar_length_mirror.load(std::memory_order_relaxed);
  engine.begin_block(revision, looping, bar_length);

  // The mailbox holds at most two packages, so two pops drain it.
  for (int i = 0; i < 2; ++i) {
    bool installed = false;
    const bool popped = link.mailbox.pop_with([&](const ClipPackage& package) {
      // A package newer than the revision read above was published after that read: the
      // block starts over with the newer generation, which is what the next block would
      // do anyway, instead of throwing a fresh clip away as stale.
      if (package.revision > revision) {
        revision = link.performance_revision.load(std::memory_order_acquire);
        engine.begin_block(revision, looping, bar_length);
      }
      installed = engine.accept(package.revision, package.mode, package.clip);
    });
    if (!popped) break;
    if (installed) link.switch_pending.store(false, std::memory_order_relaxed);
  }
}

BlockSettings block_settings(SessionLink& link, std::optional<double> host_tempo) {
  const double session_tempo = link.tempo_mirror.load(std::memory_order_relaxed);
  const bool follow_host = link.follow_host_mirror.load(std::memory_order_relaxed);
  BlockSettings settings;
  settings.tempo = follow_host && host_tempo ? *host_tempo : session_tempo;
  settings.midi_output = link.audition_mirror.load(std::memory_order_relaxed);
  link.effective_tempo.store(settings.tempo, std::memory_order_relaxed);
  return settings;
}

void end_block(SessionLink& link, const PlaybackEngine& engine) {
  link.switch_pending.store(engine.switch_pending() || !link.mailbox.empty(), std::memory_order_relaxed);
  link.playing.store(engine.playing(), std::memory_order_relaxed);
  link.playhead.store(engine.playhead(), std::memory_order_relaxed);
}

void host_stop(SessionLink& link, PlaybackEngine& engine) {
  link.stop_audition();
  engine.stop_player();
}

}  // namespace sorto
