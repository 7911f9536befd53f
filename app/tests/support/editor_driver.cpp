/*
 * Drives the editor's side of a real-time run against an audio thread. run_with_editor resets the
 * counters, then runs audio_block on a flagged thread while drive_editor loops on a second thread
 * until the audio thread sets audio_done; it returns what the flagged thread allocated, freed and
 * locked. drive_editor starts auditions, switches them, commits edits, stops playback and cycles
 * note capture on fixed round counts.
 */
#include "editor_driver.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "sorto/render.hpp"

namespace sorto::realtime {

void drive_editor(SessionLink& link, const Phrase& story, const std::atomic<bool>& audio_done,
                  const std::function<void()>& committed) {
  Phrase short_line;
  short_line.length = TICKS_PER_WHOLE_NOTE;
  short_line.notes.push_back(Note{0, TICKS_PER_QUARTER_NOTE, 67, 90});

  // Polls every millisecond for at most 200 tries, and gives up early once the audio thread is
  // done, so a stalled or finished audio side never hangs the editor.
  const auto wait_for = [&](const auto& condition) {
    for (int i = 0; i < 200 && !audio_done.load(std::memory_order_acquire) && !condition(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  int round = 0;
  while (!audio_done.load(std::memory_order_acquire)) {
    (void)link.start_audition(story);
    wait_for([&] { return link.playback.playing(); });
    (void)link.update_audition(short_line);
    wait_for([&] { return !link.playback.switch_pending(); });
    (void)link.update_audition(story);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Every fourth round is a commit: on multiples of 8 it sets MIDI, on other multiples of 4
    // Internal, and host following flips each time.
    if (++round % 4 == 0) {
      SessionSnapshot snapshot = link.store.snapshot();
      snapshot.session.audition = round % 8 == 0 ? Audition::Midi : Audition::Internal;
      snapshot.session.follow_host = !snapshot.session.follow_host;
      if (link.store.commit(snapshot.revision, snapshot.session).ok() && committed) committed();
    }
    // Rounds that are multiples of both 4 and 5 stop right after a commit.
    if (round % 5 == 0) link.playback.stop();
    // A recording of the note input armed, taken in and finished now and then; some end on their own.
    NoteCapture& capture = link.capture;
    capture.receive();
    // Capture is finished on rounds 2, 5, 8 and so on; a Finished capture, whether finished here
    // or on its own, is cleared before it is armed again.
    if (round % 3 == 2) capture.finish();
    if (capture.state() == CaptureState::Finished) capture.clear();
    (void)capture.arm(round % 2 == 0 ? 1 : 0, TICKS_PER_QUARTER_NOTE / 4);
  }
}

std::optional<Phrase> commit_quick_demo(SessionLink& link, Audition mode) {
  Current session = demo_session();
  session.tempo = 300.0;
  session.audition = mode;
  // Committing against revision 0 succeeds only while the link has had no accepted commit.
  if (!link.store.commit(0, session).ok()) return std::nullopt;
  Result<Phrase> story = render_storyboard(session);
  if (!story.ok()) return std::nullopt;
  return std::move(*story);
}

Counts run_with_editor(SessionLink& link, const Phrase& story,
                       const std::function<bool(int block)>& audio_block,
                       const std::function<void()>& committed) {
  std::atomic<bool> audio_done{false};
  // Discards counts from before the run, so the result covers only this run.
  take_counts();
  std::thread audio([&] {
    mark_audio_thread(true);
    // audio_block does the block's work and ends the loop by returning false.
    for (int block = 0; audio_block(block); ++block) {
    }
    mark_audio_thread(false);
    // Release pairs with the acquire loads in drive_editor, so the editor sees all the audio
    // thread's work once it sees the flag.
    audio_done.store(true, std::memory_order_release);
  });
  std::thread editor([&] { drive_editor(link, story, audio_done, committed); });
  audio.join();
  editor.join();
  // Only the audio thread is flagged, so the editor thread's allocations and locks are not in
  // these counts.
  return take_counts();
}

}  // namespace sorto::realtime
