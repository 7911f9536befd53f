#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "sorto/app/clip_mailbox.hpp"
#include "sorto/phrase.hpp"
#include "sorto/story.hpp"

namespace sorto {

// Everything the audio thread may touch, and the only part of the session link it is handed.
// Single atomic words mirror what playback needs of the committed session; clips arrive through
// the mailbox; the playback generation advances with every audition request and stop, and every
// clip carries the generation it was compiled for. Nothing here allocates, locks or waits, so
// both sides call in freely. Methods are named for the side that calls them.
class PlaybackLink {
 public:
  PlaybackLink() = default;
  PlaybackLink(const PlaybackLink&) = delete;
  PlaybackLink& operator=(const PlaybackLink&) = delete;

  // Editor: publishes `package` to start at once, unless a request or stop came after
  // `seen_generation` was read; then returns false and publishes nothing.
  bool send_now(ClipPackage& package, std::uint64_t seen_generation);
  // Editor: publishes `package` to take over at the next bar line of the same generation.
  bool send_at_bar_line(ClipPackage& package, std::uint64_t seen_generation);
  // Makes every clip published so far worthless; the player stops at its next block. The editor
  // calls it for its stops and sound-relevant commits, the audio thread for host stops and resets.
  void stop();
  // Session store, at every commit: mirrors what playback needs of the committed session.
  void mirror_session(const Current& session);

  // Read by the audio thread at every block.
  std::uint64_t performance_revision() const { return performance_revision_.load(std::memory_order_acquire); }
  double session_tempo() const { return tempo_mirror_.load(std::memory_order_relaxed); }
  std::uint32_t bar_length() const { return bar_length_mirror_.load(std::memory_order_relaxed); }
  bool follows_host() const { return follow_host_mirror_.load(std::memory_order_relaxed); }
  bool midi_output() const { return midi_output_mirror_.load(std::memory_order_relaxed); }
  bool looping() const { return looping_mirror_.load(std::memory_order_relaxed); }

  // Audio thread: hands the oldest waiting clip to `visit` while its slot is held; false when
  // none waits.
  template <class Visit>
  bool pop_clip_with(Visit&& visit) {
    return mailbox_.pop_with(static_cast<Visit&&>(visit));
  }
  bool clip_waiting() const { return !mailbox_.empty(); }

  // Audio thread: what the editor shows and what its audition compiles follow.
  void publish_effective_tempo(double tempo) { effective_tempo_.store(tempo, std::memory_order_relaxed); }
  // Whether the host's transport reported a tempo in the last block.
  void publish_host_tempo_known(bool known) { host_tempo_known_.store(known, std::memory_order_relaxed); }
  // A clip popped from the mailbox is playing: no switch waits for it any more.
  void publish_switch_installed() { switch_pending_.store(false, std::memory_order_relaxed); }
  void publish_player_state(bool switch_pending, bool playing, double playhead);

  // Read by the editor: what the audio thread (or the editor's own last request) published.
  double effective_tempo() const { return effective_tempo_.load(std::memory_order_relaxed); }
  bool host_tempo_known() const { return host_tempo_known_.load(std::memory_order_relaxed); }
  double playhead() const { return playhead_.load(std::memory_order_relaxed); }
  bool switch_pending() const { return switch_pending_.load(std::memory_order_relaxed); }
  bool playing() const { return playing_.load(std::memory_order_relaxed); }

 private:
  // The editor pushes (through send_now and send_at_bar_line), the audio thread pops.
  ClipMailbox mailbox_;

  // Written by the editor's requests and stop.
  std::atomic<std::uint64_t> performance_revision_{0};
  // Written at every commit.
  std::atomic<double> tempo_mirror_{DEFAULT_TEMPO};
  std::atomic<std::uint32_t> bar_length_mirror_{TICKS_PER_WHOLE_NOTE};
  std::atomic<bool> follow_host_mirror_{false};
  std::atomic<bool> midi_output_mirror_{false};
  std::atomic<bool> looping_mirror_{true};
  // Written by the audio thread at every block; the editor's requests and stop clear
  // switch_pending and playing so that the editor sees its own request at once.
  std::atomic<double> effective_tempo_{std::numeric_limits<double>::quiet_NaN()};
  std::atomic<bool> host_tempo_known_{false};
  std::atomic<double> playhead_{0.0};
  std::atomic<bool> switch_pending_{false};
  std::atomic<bool> playing_{false};

  static_assert(std::atomic<double>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace sorto
