#include "editor_driver.hpp"

#include <chrono>
#include <thread>

namespace sorto::realtime {

void drive_editor(SessionLink& link, const Phrase& story, const std::atomic<bool>& audio_done,
                  const std::function<void()>& committed) {
  Phrase short_line;
  short_line.length = TICKS_PER_WHOLE_NOTE;
  short_line.notes.push_back(Note{0, TICKS_PER_QUARTER_NOTE, 67, 90});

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
    if (++round % 4 == 0) {
      SessionSnapshot snapshot = link.store.snapshot();
      snapshot.session.audition = round % 8 == 0 ? Audition::Midi : Audition::Internal;
      snapshot.session.follow_host = !snapshot.session.follow_host;
      if (link.store.commit(snapshot.revision, snapshot.session).ok() && committed) committed();
    }
    if (round % 5 == 0) link.playback.stop();
  }
}

}  // namespace sorto::realtime
