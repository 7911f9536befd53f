// Both sides: atomics and the lock-free mailbox only, nothing that allocates, locks or waits.
#include "sorto/app/playback_link.hpp"

namespace sorto {

// Succeeds only if no stop or other immediate send has bumped the revision since the caller read
// it; the package then carries the new revision and replaces playback at once.
bool PlaybackLink::send_now(ClipPackage& package, std::uint64_t seen_generation) {
  if (!performance_revision_.compare_exchange_strong(seen_generation, seen_generation + 1,
                                                     std::memory_order_acq_rel)) {
    return false;
  }
  switch_pending_.store(false, std::memory_order_relaxed);
  playing_.store(false, std::memory_order_relaxed);
  package.generation = seen_generation + 1;
  package.mode = SwitchMode::Immediate;
  mailbox_.push(package);
  return true;
}

// Unlike send_now, this leaves the revision unchanged and queues the package to take over at the
// next bar line, marking a switch as pending.
bool PlaybackLink::send_at_bar_line(ClipPackage& package, std::uint64_t seen_generation) {
  if (performance_revision() != seen_generation) return false;
  switch_pending_.store(true, std::memory_order_relaxed);
  package.generation = seen_generation;
  package.mode = SwitchMode::AtBarLine;
  mailbox_.push(package);
  return true;
}

void PlaybackLink::stop() {
  // Bumping the revision makes any send prepared against the old value fail its check.
  performance_revision_.fetch_add(1, std::memory_order_acq_rel);
  switch_pending_.store(false, std::memory_order_relaxed);
  playing_.store(false, std::memory_order_relaxed);
}

// Copies the session values that playback reads into atomics, so playback can read them without
// the session.
void PlaybackLink::mirror_session(const Current& session) {
  tempo_mirror_.store(session.tempo, std::memory_order_relaxed);
  bar_length_mirror_.store(bar_ticks(session.settings.meter), std::memory_order_relaxed);
  follow_host_mirror_.store(session.follow_host, std::memory_order_relaxed);
  midi_output_mirror_.store(session.audition == Audition::Midi, std::memory_order_relaxed);
  looping_mirror_.store(session.looping, std::memory_order_relaxed);
}

void PlaybackLink::publish_player_state(bool switch_pending, bool playing, double playhead) {
  switch_pending_.store(switch_pending, std::memory_order_relaxed);
  playing_.store(playing, std::memory_order_relaxed);
  playhead_.store(playhead, std::memory_order_relaxed);
}

}  // namespace sorto
