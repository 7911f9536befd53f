#pragma once

#include <string_view>

#include "sorto/app/audition_source.hpp"
#include "sorto/app/job_slot.hpp"
#include "sorto/app/note_capture.hpp"
#include "sorto/app/playback_link.hpp"
#include "sorto/app/session_store.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"

namespace sorto {

// What the editor, the host's main thread, the background operations and the audio thread
// share, split by who touches what. The audio thread is handed `playback` and `capture` and
// nothing else; `store` and `jobs` have the only locks, and no code holds both at once.
struct SessionLink {
  SessionLink() = default;
  SessionLink(const SessionLink&) = delete;
  SessionLink& operator=(const SessionLink&) = delete;

  // Editor requests; the editor is the mailbox's only producer.
  // Compiles the timeline with the committed sound roles and publishes it to start at once.
  Status start_audition(const Phrase& timeline);
  // While playing, publishes the timeline to take over at the next bar line; otherwise starts it.
  Status update_audition(const Phrase& timeline);

  PlaybackLink playback;
  SessionStore store{playback};
  JobSlot jobs;
  NoteCapture capture;
  // The host's main thread only. Playback outlives the editor window, so what it was started from
  // is kept here: an editor opened while it plays shows where it is.
  Auditions auditions;
};

namespace messages {
inline constexpr std::string_view AUDITION_CHANGED = "Session changed while preparing audition. Try again.";
}  // namespace messages

}  // namespace sorto
