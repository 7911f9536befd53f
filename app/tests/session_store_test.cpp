/*
 * Tests for how SessionStore takes edits and passes them to a PlaybackLink. A commit names the
 * revision it was based on and fails when that revision is stale; commit_restored skips that
 * check. An accepted commit copies tempo, bar length, host following, MIDI output and looping into
 * the link's mirrors, and it stops a running audition by bumping the performance revision when the
 * sound changes beyond tempo. A rejected session changes nothing, neither the store nor the link.
 * Each test builds a fresh PlaybackLink and store, and some set the player state first, as the
 * audio thread would.
 */
#include "sorto/app/session_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "sorto/app/playback_link.hpp"
#include "sorto/session_json.hpp"

namespace sorto {
namespace {

// A fresh store sits at revision 0 and has stopped nothing, so the performance revision is 0; the
// effective tempo stays NaN until something publishes one.
TEST(SessionStore, StartsWithTheDefaultSessionAndItsMirrors) {
  PlaybackLink playback;
  const SessionStore store{playback};
  const SessionSnapshot snapshot = store.snapshot();
  EXPECT_EQ(snapshot.revision, 0u);
  EXPECT_EQ(snapshot.session, default_session());
  EXPECT_EQ(playback.performance_revision(), 0u);
  EXPECT_EQ(playback.session_tempo(), 140.0);
  EXPECT_EQ(playback.bar_length(), 3840u);
  EXPECT_FALSE(playback.follows_host());
  EXPECT_FALSE(playback.midi_output());
  EXPECT_TRUE(playback.looping());
  EXPECT_TRUE(std::isnan(playback.effective_tempo()));
  EXPECT_EQ(playback.playhead(), 0.0);
  EXPECT_FALSE(playback.switch_pending());
  EXPECT_FALSE(playback.playing());
  EXPECT_FALSE(playback.clip_waiting());
}

TEST(SessionStore, SecondCommitFromTheSameSnapshotFails) {
  PlaybackLink playback;
  SessionStore store{playback};
  const SessionSnapshot snapshot = store.snapshot();
  Current first = snapshot.session;
  first.tempo = 100.0;
  Current second = snapshot.session;
  second.tempo = 120.0;

  // This moves the store from revision 0 to 1, so the second commit below, still naming 0, is
  // stale.
  ASSERT_TRUE(store.commit(snapshot.revision, first).ok());
  const Status late = store.commit(snapshot.revision, second);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), messages::SESSION_CHANGED);
  EXPECT_EQ(store.snapshot().session, first);
  EXPECT_EQ(store.session_revision(), 1u);
  // Only the accepted commit reached the mirror, so the tempo is the first edit's 100 and not 120.
  EXPECT_EQ(playback.session_tempo(), 100.0);
}

// A commit stops a running audition exactly when the sound changes apart from the tempo, which
// the player applies live; which fields count is core's field table.
TEST(SessionStore, OnlySoundRelevantCommitsStopPlayback) {
  struct Case {
    const char* name;
    std::function<void(Current&)> edit;
    bool stops;
  };
  const Case cases[] = {
      {"tempo", [](Current& s) { s.tempo = 96.0; }, false},
      {"seed", [](Current& s) { s.settings.seed = 7; }, false},
      {"meter",
       [](Current& s) {
         s.settings.meter = {3, 4};
       },
       true},
      {"voice channel", [](Current& s) { s.performance.voices[1].channel = 5; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackLink playback;
    SessionStore store{playback};
    // The link starts out playing with a switch pending, so a stopping commit shows up as both
    // flags clearing.
    playback.publish_player_state(true, true, 0.0);  // as the audio thread does mid-audition
    Current next = store.snapshot().session;
    c.edit(next);
    ASSERT_TRUE(store.commit(0, next).ok());
    // A stop shows as a bump of the performance revision, from 0 to 1; tempo and seed edits leave
    // it at 0.
    EXPECT_EQ(playback.performance_revision(), c.stops ? 1u : 0u);
    EXPECT_EQ(playback.playing(), !c.stops);
    EXPECT_EQ(playback.switch_pending(), !c.stops);
    // The session revision advances on every accepted commit, whether or not it stopped playback.
    EXPECT_EQ(store.session_revision(), 1u);
  }
}

TEST(SessionStore, CommitUpdatesEveryMirror) {
  PlaybackLink playback;
  SessionStore store{playback};
  Current next = default_session();
  next.tempo = 96.5;
  next.settings.meter = {6, 8};
  next.follow_host = true;
  next.audition = Audition::Midi;
  next.looping = false;
  ASSERT_TRUE(store.commit(0, next).ok());
  EXPECT_EQ(playback.session_tempo(), 96.5);
  // 2880 is 6/8 of 3840, so the mirror holds the bar length worked out from the committed meter.
  EXPECT_EQ(playback.bar_length(), 2880u);
  EXPECT_TRUE(playback.follows_host());
  EXPECT_TRUE(playback.midi_output());
  EXPECT_FALSE(playback.looping());
}

TEST(SessionStore, RejectedSessionsLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    std::function<void(Current&)> edit;
    std::string_view message;
  };
  const Case cases[] = {
      // The version is checked before anything else, even an invalid tempo.
      {"version 3",
       [](Current& s) {
         s.version = 3;
         s.tempo = 10.0;
       },
       messages::SESSION_VERSION},
      {"tempo", [](Current& s) { s.tempo = 10.0; }, messages::SESSION_TEMPO},
      {"shared channel",
       [](Current& s) {
         s.performance.mode = RoleMode::Alternating;
         s.performance.voices[1].channel = 0;
       },
       messages::SHARED_CHANNEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaybackLink playback;
    SessionStore store{playback};
    // The link reports playing, so the final check can show that no rejected commit stopped it.
    playback.publish_player_state(false, true, 0.0);
    Current next = default_session();
    // With the meter changed, an accepted session would count as a sound change; the zero
    // performance revision below therefore shows that nothing was applied.
    next.settings.meter = {3, 4};
    c.edit(next);

    const Status committed = store.commit(0, next);
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error(), c.message);
    // The restore path validates the same way and fails with the same message, even though it
    // skips the revision check.
    const Status restored = store.commit_restored(next);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), c.message);

    EXPECT_EQ(store.snapshot().session, default_session());
    EXPECT_EQ(store.session_revision(), 0u);
    EXPECT_EQ(playback.performance_revision(), 0u);
    // The bar length mirror still holds the default meter's 3840, not the 3/4 that was rejected.
    EXPECT_EQ(playback.bar_length(), 3840u);
    EXPECT_TRUE(playback.playing());
  }
}

TEST(SessionStore, RestoredSessionIsTakenWithoutRevisionCheckAndStopsPlayback) {
  PlaybackLink playback;
  SessionStore store{playback};
  Current edited = default_session();
  edited.tempo = 100.0;
  ASSERT_TRUE(store.commit(0, edited).ok());
  playback.publish_player_state(true, true, 0.0);

  // A tempo-only difference still stops: the whole session was replaced from outside.
  Current restored = default_session();
  restored.tempo = 90.0;
  // No revision is passed, and the store still moves from 1 to 2.
  ASSERT_TRUE(store.commit_restored(restored).ok());
  EXPECT_EQ(store.snapshot().session, restored);
  EXPECT_EQ(store.session_revision(), 2u);
  // The performance revision becomes 1 even though only the tempo differs, unlike the tempo case
  // of an ordinary commit.
  EXPECT_EQ(playback.performance_revision(), 1u);
  EXPECT_FALSE(playback.playing());
  EXPECT_FALSE(playback.switch_pending());
  EXPECT_EQ(playback.session_tempo(), 90.0);
}

}  // namespace
}  // namespace sorto
