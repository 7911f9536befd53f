/*
 * Runs editor, host, worker and audio threads against one SessionLink and PlaybackEngine, then
 * checks that a final stop leaves playback stopped and drained. The three bounded threads each
 * decrement a shared counter when they finish. The audio thread loops until that counter reaches
 * zero and then sets audio_done, so it keeps playing blocks for as long as anything else touches
 * the link. After all joins, a last audition and stop are played through one block, and both the
 * engine and link.playback must report nothing playing, pending or waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "sorto/app/audio_side.hpp"
#include "sorto/app/session_link.hpp"

namespace sorto {
namespace {

// Places a 120-tick note every 240 ticks, with the pitch stepping through five values. For
// example, the note at 960 gets pitch + 960/240 % 5 = pitch + 4, and a length of 3840 gives 16
// notes.
Phrase line(std::uint8_t pitch, Tick length) {
  Phrase phrase;
  phrase.length = length;
  for (Tick start = 0; start < length; start += 240) {
    Note note;
    note.start = start;
    note.duration = 120;
    note.pitch = static_cast<std::uint8_t>(pitch + start / 240 % 5);
    phrase.notes.push_back(note);
  }
  return phrase;
}

// Every thread of the plug-in at once, for a bounded number of rounds: the editor edits and
// auditions, the host restores sessions, a worker hands back results and the audio thread
// plays small blocks. Run under ThreadSanitizer this is the race check of the whole hand-over.
TEST(SessionLinkStress, AllThreadsAtOnceEndStoppedAndDrained) {
  constexpr int EDITOR_ROUNDS = 300;
  constexpr int HOST_ROUNDS = 40;
  constexpr int WORKER_ROUNDS = 200;

  SessionLink link;
  const auto engine = std::make_unique<PlaybackEngine>();
  ASSERT_TRUE(engine->prepare_player(8000.0).ok());
  // Counts the editor, host and worker threads still running.
  std::atomic<int> running{3};
  std::atomic<bool> audio_done{false};
  std::atomic<int> failed_commits{0};

  std::thread audio([&] {
    EventBatch batch;
    int host_tick = 0;
    while (running.load(std::memory_order_acquire) > 0) {
      begin_block(link.playback, *engine);
      // Host tempo cycles from 90 to 139 beats per minute, so tempo changes arrive during
      // playback.
      const BlockSettings settings = block_settings(link.playback, 90.0 + host_tick % 50);
      for (int i = 0; i < 64; ++i) engine->audio_step(settings.tempo, settings.midi_output, batch);
      end_block(link.playback, *engine);
      // Every 97th block simulates the host stopping transport.
      if (++host_tick % 97 == 0) host_stop(link.playback, *engine);
    }
    audio_done.store(true, std::memory_order_release);
  });

  std::thread editor([&] {
    for (int round = 0; round < EDITOR_ROUNDS; ++round) {
      SessionSnapshot snapshot = link.store.snapshot();
      Current next = snapshot.session;
      next.tempo = 60.0 + round % 120;
      if (round % 5 == 0) next.settings.meter = round % 10 == 0 ? Meter{3, 4} : Meter{4, 4};
      if (round % 7 == 0) next.follow_host = !next.follow_host;
      if (round % 11 == 0) next.performance.voices[0].attack_ms = static_cast<std::uint16_t>(round % 3 * 20);
      next.audition = round % 13 == 0 ? Audition::Midi : Audition::Internal;
      // The commit names the revision it read. It may be refused while the host restores in
      // between; refusals are only counted, and the final check requires at least one commit to
      // succeed.
      if (!link.store.commit(snapshot.revision, next).ok()) failed_commits.fetch_add(1);

      // Alternating lengths make each new audition a different clip from the last.
      const Tick length = round % 2 == 0 ? 3840 : 7680;
      (void)link.start_audition(line(60, length));
      (void)link.update_audition(line(64, length));
      if (round % 3 == 0) (void)link.update_audition(line(67, 3840));
      if (round % 4 == 0) link.playback.stop();
      (void)link.jobs.take_job_result();
    }
    running.fetch_sub(1, std::memory_order_release);
  });

  std::thread host([&] {
    for (int round = 0; round < HOST_ROUNDS; ++round) {
      Current restored = default_session();
      restored.tempo = 100.0 + round;
      restored.looping = round % 2 == 0;
      EXPECT_TRUE(link.store.commit_restored(restored).ok());
      const std::string saved = link.store.snapshot().session.performance.voices[0].name;
      EXPECT_FALSE(saved.empty());
      std::this_thread::yield();
    }
    running.fetch_sub(1, std::memory_order_release);
  });

  std::thread worker([&] {
    for (int round = 0; round < WORKER_ROUNDS; ++round) {
      // Fails while an earlier result is still waiting to be taken, in which case the worker
      // yields and counts the round.
      if (!link.jobs.try_begin_operation()) {
        std::this_thread::yield();
        continue;
      }
      link.jobs.push_job_result(Saved{"take.json"}, link.store.session_revision());
    }
    running.fetch_sub(1, std::memory_order_release);
  });

  editor.join();
  host.join();
  worker.join();
  // Audio is joined last because it stops only after the other three have decremented the counter.
  audio.join();
  ASSERT_TRUE(audio_done.load());

  // A last clip in flight and a final Stop: the next block must end stopped with nothing left.
  (void)link.start_audition(line(60, 3840));
  (void)link.update_audition(line(64, 3840));
  link.playback.stop();
  // One block is enough for the engine to act on the stop and drop the waiting clip.
  begin_block(link.playback, *engine);
  EventBatch batch;
  const BlockSettings settings = block_settings(link.playback, std::nullopt);
  for (int i = 0; i < 64; ++i) engine->audio_step(settings.tempo, settings.midi_output, batch);
  end_block(link.playback, *engine);

  EXPECT_FALSE(engine->playing());
  EXPECT_FALSE(engine->switch_pending());
  EXPECT_FALSE(link.playback.clip_waiting());
  EXPECT_FALSE(link.playback.playing());
  EXPECT_FALSE(link.playback.switch_pending());
  // A stop resets the playhead to the start.
  EXPECT_EQ(engine->playhead(), 0.0);
  EXPECT_LT(failed_commits.load(), EDITOR_ROUNDS);
}

}  // namespace
}  // namespace sorto
