#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "realtime_counters.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/phrase.hpp"

namespace sorto::realtime {

// The editor's side of a real-time safety run, shared by the tests of the audio side and of the
// plug-in. Until `audio_done`, round after round: starts `story`, switches to a short line at the
// next bar line and back, every fourth round commits an edit (audition output and host-tempo
// following toggled; `committed` runs after each commit that succeeded) and every fifth round
// stops; a recording of the note input is armed, taken in and finished. It waits on its own side only, so
// that each kind of hand-over happens whatever the speed of the audio thread.
void drive_editor(SessionLink& link, const Phrase& story, const std::atomic<bool>& audio_done,
                  const std::function<void()>& committed = {});

// The demo at 300 BPM, so bar lines come often and switches happen within a run, committed with
// `mode` as the first edit of `link`; its storyboard, or none when something failed.
std::optional<Phrase> commit_quick_demo(SessionLink& link, Audition mode);

// A whole run: `audio_block(index)` on a flagged audio thread, block after block until it
// returns false, while drive_editor plays `story` on another thread. What the audio thread did.
Counts run_with_editor(SessionLink& link, const Phrase& story,
                       const std::function<bool(int block)>& audio_block,
                       const std::function<void()>& committed = {});

}  // namespace sorto::realtime
