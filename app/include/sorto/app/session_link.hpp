#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sorto/app/clip_mailbox.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

// What a background file operation hands back to the editor.
struct Imported {
  MidiFile file;
};
struct Exported {
  std::string path;
};
struct Saved {
  std::string path;
};
struct Loaded {
  Current session;  // already validated
};
struct Canceled {};
using JobResult = std::variant<Imported, Exported, Saved, Loaded, Canceled, Failure>;

struct FinishedJob {
  JobResult result;
  std::uint64_t launch_revision = 0;  // session_revision when the operation started
};

struct SessionSnapshot {
  std::uint64_t revision = 0;  // session_revision of the copy
  Current session;
};

// The one object shared by the editor, the audio thread, the host's main thread and the
// background operations. The committed session is a value behind a reader-writer lock and is
// only ever replaced whole. What the audio thread needs is mirrored into single atomic words,
// and clips reach it through the mailbox, so it never touches the lock. Every atomic is private
// and written through methods named for the side that calls them: the editor's commits and
// audition requests, the audio thread's publish_ methods. The lock and the job mutex are never
// held together.
class SessionLink {
 public:
  SessionLink();
  SessionLink(const SessionLink&) = delete;
  SessionLink& operator=(const SessionLink&) = delete;

  // The committed session and how many commits replaced it. Editor and host main thread.
  SessionSnapshot snapshot() const;
  std::uint64_t session_revision() const;

  // Editor: replaces the committed session when nobody committed since `expected_revision`.
  Status commit(std::uint64_t expected_revision, Current next);
  // Host main thread: replaces the committed session unconditionally and stops playback (state
  // restore).
  Status commit_restored(Current next);

  // Editor requests; the editor is the mailbox's only producer.
  // Compiles the timeline with the committed sound roles and publishes it to start at once.
  Status start_audition(const Phrase& timeline);
  // While playing, publishes the timeline to take over at the next bar line; otherwise starts it.
  Status update_audition(const Phrase& timeline);
  // Makes every clip published so far worthless; the player stops at its next block. Only
  // touches atomics, so the audio thread also calls it for host stops and resets.
  void stop_audition();

  // Background operations push their result; the editor takes it.
  void push_job_result(JobResult result, std::uint64_t launch_revision);
  // The most recently pushed result; taking one ends the background operation.
  std::optional<FinishedJob> take_job_result();
  // Editor: claims the single background-operation slot; false while another operation runs.
  bool try_begin_operation();
  bool operation_busy() const { return operation_busy_.load(std::memory_order_acquire); }
  // Gives the slot back for an operation that never started, so it has no result to take.
  void end_operation();

  // Read by the audio thread at every block. The playback generation advances with every
  // audition request and stop; every published clip carries the generation it was compiled for.
  std::uint64_t performance_revision() const { return performance_revision_.load(std::memory_order_acquire); }
  // Mirrors of the committed session, written at every commit.
  double session_tempo() const { return tempo_mirror_.load(std::memory_order_relaxed); }
  std::uint32_t bar_length() const { return bar_length_mirror_.load(std::memory_order_relaxed); }
  bool follows_host() const { return follow_host_mirror_.load(std::memory_order_relaxed); }
  bool midi_output() const { return midi_output_mirror_.load(std::memory_order_relaxed); }
  bool looping() const { return looping_mirror_.load(std::memory_order_relaxed); }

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

  // The editor pushes (through the audition requests), the audio thread pops.
  ClipMailbox mailbox;

 private:
  Status compile_clip(const Phrase& timeline, PerformanceClip& out) const;
  void publish_mirrors(const Current& session);
  void stop_playback();

  mutable std::shared_mutex session_mutex_;
  Current session_;
  std::uint64_t session_revision_ = 0;

  std::mutex jobs_mutex_;
  std::vector<FinishedJob> job_results_;
  std::atomic<bool> operation_busy_{false};

  // Written by the editor's requests and stop_audition.
  std::atomic<std::uint64_t> performance_revision_{0};
  // Written at every commit.
  std::atomic<double> tempo_mirror_{DEFAULT_TEMPO};
  std::atomic<std::uint32_t> bar_length_mirror_{TICKS_PER_WHOLE_NOTE};
  std::atomic<bool> follow_host_mirror_{false};
  std::atomic<bool> midi_output_mirror_{false};
  std::atomic<bool> looping_mirror_{true};
  // Written by the audio thread at every block; the editor's requests and stop_audition clear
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

namespace messages {
inline constexpr std::string_view SESSION_CHANGED =
    "Session changed while this operation was running. Try again.";
inline constexpr std::string_view AUDITION_CHANGED = "Session changed while preparing audition. Try again.";
}  // namespace messages

}  // namespace sorto
