#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string_view>

#include "sorto/app/playback_link.hpp"
#include "sorto/performance.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

struct SessionSnapshot {
  std::uint64_t revision = 0;  // session_revision of the copy
  Current session;
};

// What an audition compile needs from the committed session.
struct AuditionInput {
  PerformanceSettings performance;
  Meter meter;
  Audition audition = Audition::Internal;
  double tempo = DEFAULT_TEMPO;
  bool follow_host = false;
};

// The committed session, shared by the editor, the host's main thread and the background
// operations; never by the audio thread. It is a value behind a reader-writer lock, only ever
// replaced whole, and every commit counts one revision. A commit mirrors the session into the
// playback link (and stops playback when the sound changes) while it holds the write lock, so
// the mirrors never run behind the revision.
class SessionStore {
 public:
  explicit SessionStore(PlaybackLink& playback);
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  // The committed session and how many commits replaced it.
  SessionSnapshot snapshot() const;
  std::uint64_t session_revision() const;
  // Copies only the fields an audition compile reads.
  AuditionInput audition_input() const;

  // Editor: replaces the committed session when nobody committed since `expected_revision`.
  Status commit(std::uint64_t expected_revision, Current next);
  // Host main thread: replaces the committed session unconditionally and stops playback (state
  // restore).
  Status commit_restored(Current next);

 private:
  PlaybackLink& playback_;
  mutable std::shared_mutex session_mutex_;
  Current session_;
  std::uint64_t session_revision_ = 0;
};

namespace messages {
inline constexpr std::string_view SESSION_CHANGED =
    "Session changed while this operation was running. Try again.";
}  // namespace messages

}  // namespace sorto
