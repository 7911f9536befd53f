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
  std::uint64_t revision = 0;
  Current session;
};

// The one object shared by the editor, the audio thread, the host's main thread and the
// background operations. The committed session is a value behind a reader-writer lock and is
// only ever replaced whole. What the audio thread needs is mirrored into single atomic words,
// and clips reach it through the mailbox, so it never touches the lock.
//
// Threads: the editor calls snapshot, commit and the audition operations (it is the mailbox's
// only producer); the host's main thread calls commit_restored and snapshot; background
// operations call push_job_result. stop_audition only touches atomics, so the audio thread may
// use it for host stops and resets. The lock and the job mutex are never held together.
class SessionLink {
 public:
  SessionLink();
  SessionLink(const SessionLink&) = delete;
  SessionLink& operator=(const SessionLink&) = delete;

  SessionSnapshot snapshot() const;
  std::uint64_t session_revision() const;

  // Replaces the committed session when nobody committed since `expected_revision`.
  Status commit(std::uint64_t expected_revision, Current next);
  // Replaces the committed session unconditionally and stops playback (host state restore).
  Status commit_restored(Current next);

  // Compiles the timeline with the committed sound roles and publishes it to start at once.
  Status start_audition(const Phrase& timeline);
  // While playing, publishes the timeline to take over at the next bar line; otherwise starts it.
  Status update_audition(const Phrase& timeline);
  // Makes every clip published so far worthless; the player stops at its next block.
  void stop_audition();

  void push_job_result(JobResult result, std::uint64_t launch_revision);
  // The most recently pushed result; taking one ends the background operation (operation_busy).
  std::optional<FinishedJob> take_job_result();
  // Claims the single background-operation slot; false while another operation runs.
  bool try_begin_operation();
  // Gives the slot back for an operation that never started, so it has no result to take.
  void end_operation();

  // Playback generation; every published clip carries the value it was compiled for.
  std::atomic<std::uint64_t> performance_revision{0};
  ClipMailbox mailbox;

  // Mirrors of the committed session, written at every commit.
  std::atomic<double> tempo_mirror{140.0};
  std::atomic<std::uint32_t> bar_length_mirror{3840};
  std::atomic<bool> follow_host_mirror{false};
  std::atomic<bool> audition_mirror{false};  // true: MIDI output
  std::atomic<bool> looping_mirror{true};

  // Published by the audio thread at every block.
  std::atomic<double> effective_tempo{std::numeric_limits<double>::quiet_NaN()};
  std::atomic<double> playhead{0.0};
  std::atomic<bool> switch_pending{false};
  std::atomic<bool> playing{false};

  std::atomic<bool> operation_busy{false};

 private:
  Status compile_clip(const Phrase& timeline, PerformanceClip& out) const;
  void publish_mirrors(const Current& session);
  void stop_playback();

  mutable std::shared_mutex session_mutex_;
  Current session_;
  std::uint64_t session_revision_ = 0;

  std::mutex jobs_mutex_;
  std::vector<FinishedJob> job_results_;

  static_assert(std::atomic<double>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// True when the two sessions would not sound the same even at one tempo: meter, role mode,
// export compensation, any field of either voice, or the audition output.
bool sound_relevant_change(const Current& before, const Current& after);

namespace messages {
inline constexpr std::string_view SESSION_CHANGED =
    "Session changed while this operation was running. Try again.";
inline constexpr std::string_view AUDITION_CHANGED = "Session changed while preparing audition. Try again.";
}  // namespace messages

}  // namespace sorto
