#include "sorto/app/session_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sorto/app/audio_side.hpp"
#include "sorto/session_json.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

Phrase one_bar(std::uint8_t pitch) {
  Phrase phrase;
  phrase.length = 3840;
  for (Tick start = 0; start < phrase.length; start += 960) {
    Note note;
    note.start = start;
    note.duration = 480;
    note.pitch = pitch;
    phrase.notes.push_back(note);
  }
  return phrase;
}

PerformanceClip clip_of(const SessionLink& link, const Phrase& timeline) {
  const Current session = link.snapshot().session;
  const auto compiled = compile_performance(timeline, session.performance, session.tempo,
                                            session.audition == Audition::Midi, session.settings.meter);
  return build_clip(compiled.value()).value();
}

TEST(SessionLink, StartsWithTheDefaultSessionAndItsMirrors) {
  const SessionLink link;
  const SessionSnapshot snapshot = link.snapshot();
  EXPECT_EQ(snapshot.revision, 0u);
  EXPECT_EQ(snapshot.session, default_session());
  EXPECT_EQ(link.performance_revision(), 0u);
  EXPECT_EQ(link.session_tempo(), 140.0);
  EXPECT_EQ(link.bar_length(), 3840u);
  EXPECT_FALSE(link.follows_host());
  EXPECT_FALSE(link.midi_output());
  EXPECT_TRUE(link.looping());
  EXPECT_TRUE(std::isnan(link.effective_tempo()));
  EXPECT_EQ(link.playhead(), 0.0);
  EXPECT_FALSE(link.switch_pending());
  EXPECT_FALSE(link.playing());
  EXPECT_FALSE(link.operation_busy());
  EXPECT_TRUE(link.mailbox.empty());
}

TEST(SessionLink, SecondCommitFromTheSameSnapshotFails) {
  SessionLink link;
  const SessionSnapshot snapshot = link.snapshot();
  Current first = snapshot.session;
  first.tempo = 100.0;
  Current second = snapshot.session;
  second.tempo = 120.0;

  ASSERT_TRUE(link.commit(snapshot.revision, first).ok());
  const Status late = link.commit(snapshot.revision, second);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), messages::SESSION_CHANGED);
  EXPECT_EQ(link.snapshot().session, first);
  EXPECT_EQ(link.session_revision(), 1u);
  EXPECT_EQ(link.session_tempo(), 100.0);
}

// Which edits stop a running audition: everything that changes how the clip would sound apart
// from the tempo, which the player applies live.
TEST(SessionLink, OnlySoundRelevantCommitsStopPlayback) {
  struct Case {
    const char* name;
    std::function<void(Current&)> edit;
    bool stops;
  };
  const Case cases[] = {
      {"tempo", [](Current& s) { s.tempo = 96.0; }, false},
      {"looping", [](Current& s) { s.looping = false; }, false},
      {"follow host", [](Current& s) { s.follow_host = true; }, false},
      {"seed", [](Current& s) { s.settings.seed = 7; }, false},
      {"meter",
       [](Current& s) {
         s.settings.meter = {3, 4};
       },
       true},
      {"voice channel", [](Current& s) { s.performance.voices[1].channel = 5; }, true},
      {"voice name", [](Current& s) { s.performance.voices[0].name = "Lead"; }, true},
      {"curve point", [](Current& s) { s.performance.voices[1].controller.points[1].value = 100; }, true},
      {"role mode", [](Current& s) { s.performance.mode = RoleMode::Alternating; }, true},
      {"compensated export", [](Current& s) { s.performance.compensated_export = true; }, true},
      {"audition", [](Current& s) { s.audition = Audition::Midi; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionLink link;
    link.publish_player_state(true, true, 0.0);  // as the audio thread does mid-audition
    Current next = link.snapshot().session;
    c.edit(next);
    ASSERT_TRUE(link.commit(0, next).ok());
    EXPECT_EQ(link.performance_revision(), c.stops ? 1u : 0u);
    EXPECT_EQ(link.playing(), !c.stops);
    EXPECT_EQ(link.switch_pending(), !c.stops);
    EXPECT_EQ(link.session_revision(), 1u);
  }
}

TEST(SessionLink, CommitUpdatesEveryMirror) {
  SessionLink link;
  Current next = default_session();
  next.tempo = 96.5;
  next.settings.meter = {6, 8};
  next.follow_host = true;
  next.audition = Audition::Midi;
  next.looping = false;
  ASSERT_TRUE(link.commit(0, next).ok());
  EXPECT_EQ(link.session_tempo(), 96.5);
  EXPECT_EQ(link.bar_length(), 2880u);
  EXPECT_TRUE(link.follows_host());
  EXPECT_TRUE(link.midi_output());
  EXPECT_FALSE(link.looping());
}

TEST(SessionLink, RejectedSessionsLeaveEverythingAsItWas) {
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
    SessionLink link;
    link.publish_player_state(false, true, 0.0);
    Current next = default_session();
    next.settings.meter = {3, 4};
    c.edit(next);

    const Status committed = link.commit(0, next);
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error(), c.message);
    const Status restored = link.commit_restored(next);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), c.message);

    EXPECT_EQ(link.snapshot().session, default_session());
    EXPECT_EQ(link.session_revision(), 0u);
    EXPECT_EQ(link.performance_revision(), 0u);
    EXPECT_EQ(link.bar_length(), 3840u);
    EXPECT_TRUE(link.playing());
  }
}

TEST(SessionLink, RestoredSessionIsTakenWithoutRevisionCheckAndStopsPlayback) {
  SessionLink link;
  Current edited = default_session();
  edited.tempo = 100.0;
  ASSERT_TRUE(link.commit(0, edited).ok());
  link.publish_player_state(true, true, 0.0);

  // A tempo-only difference still stops: the whole session was replaced from outside.
  Current restored = default_session();
  restored.tempo = 90.0;
  ASSERT_TRUE(link.commit_restored(restored).ok());
  EXPECT_EQ(link.snapshot().session, restored);
  EXPECT_EQ(link.session_revision(), 2u);
  EXPECT_EQ(link.performance_revision(), 1u);
  EXPECT_FALSE(link.playing());
  EXPECT_FALSE(link.switch_pending());
  EXPECT_EQ(link.session_tempo(), 90.0);
}

TEST(SessionLink, LaterJobResultIsTakenFirstAndEndsTheOperation) {
  SessionLink link;
  ASSERT_TRUE(link.try_begin_operation());
  EXPECT_FALSE(link.try_begin_operation());
  link.push_job_result(Saved{"first.json"}, 3);
  link.push_job_result(Failure{"second"}, 4);

  auto taken = link.take_job_result();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->launch_revision, 4u);
  ASSERT_TRUE(std::holds_alternative<Failure>(taken->result));
  EXPECT_EQ(std::get<Failure>(taken->result).message, "second");
  EXPECT_FALSE(link.operation_busy());

  ASSERT_TRUE(link.try_begin_operation());
  taken = link.take_job_result();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(std::get<Saved>(taken->result).path, "first.json");
  EXPECT_FALSE(link.operation_busy());

  // Nothing to take leaves a running operation alone.
  ASSERT_TRUE(link.try_begin_operation());
  EXPECT_FALSE(link.take_job_result().has_value());
  EXPECT_TRUE(link.operation_busy());
}

// The editor side against the real audio side, one block at a time.
class AuditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_->prepare_player(48000.0).ok());
    Current session = default_session();
    session.tempo = 120.0;
    ASSERT_TRUE(link_.commit(0, session).ok());
  }

  // Blocks of 512 samples through the audio side, as the process step runs them.
  void run_blocks(int blocks) {
    for (int block = 0; block < blocks; ++block) {
      begin_block(link_, *engine_);
      const BlockSettings settings = block_settings(link_, std::nullopt);
      for (int i = 0; i < 512; ++i) engine_->audio_step(settings.tempo, settings.midi_output, batch_);
      end_block(link_, *engine_);
    }
  }

  SessionLink link_;
  std::unique_ptr<PlaybackEngine> engine_ = std::make_unique<PlaybackEngine>();
  EventBatch batch_;
};

TEST_F(AuditionTest, StartPublishesAnImmediateClipWithANewRevision) {
  const Phrase timeline = one_bar(60);
  ASSERT_TRUE(link_.start_audition(timeline).ok());
  EXPECT_EQ(link_.performance_revision(), 1u);
  ClipPackage package;
  ASSERT_TRUE(link_.mailbox.pop(package));
  EXPECT_EQ(package.generation, 1u);
  EXPECT_EQ(package.mode, SwitchMode::Immediate);
  EXPECT_EQ(package.clip, clip_of(link_, timeline));
}

TEST_F(AuditionTest, UpdateWhileStoppedStartsImmediately) {
  ASSERT_TRUE(link_.update_audition(one_bar(60)).ok());
  EXPECT_EQ(link_.performance_revision(), 1u);
  EXPECT_FALSE(link_.switch_pending());
  ClipPackage package;
  ASSERT_TRUE(link_.mailbox.pop(package));
  EXPECT_EQ(package.mode, SwitchMode::Immediate);
  EXPECT_EQ(package.generation, 1u);
}

TEST_F(AuditionTest, UpdateWhilePlayingSwitchesAtTheNextBarLine) {
  ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
  run_blocks(1);
  ASSERT_TRUE(link_.playing());

  const Phrase next = one_bar(72);
  ASSERT_TRUE(link_.update_audition(next).ok());
  EXPECT_EQ(link_.performance_revision(), 1u);
  EXPECT_TRUE(link_.switch_pending());

  run_blocks(1);
  EXPECT_TRUE(link_.switch_pending());
  EXPECT_EQ(engine_->player().clip, clip_of(link_, one_bar(60)));

  // 120 BPM at 48 kHz is 0.04 ticks per sample: the bar line at 3840 is 96000 samples in.
  run_blocks(96000 / 512);
  EXPECT_FALSE(link_.switch_pending());
  EXPECT_TRUE(link_.playing());
  EXPECT_EQ(engine_->player().clip, clip_of(link_, next));
}

TEST_F(AuditionTest, StopWinsOverAPendingSwitch) {
  for (const bool popped_before_stop : {true, false}) {
    SCOPED_TRACE(popped_before_stop ? "pending in the player" : "still in the mailbox");
    ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
    run_blocks(1);
    ASSERT_TRUE(link_.update_audition(one_bar(72)).ok());
    if (popped_before_stop) run_blocks(1);
    link_.stop_audition();
    EXPECT_FALSE(link_.switch_pending());
    EXPECT_FALSE(link_.playing());

    run_blocks(96000 / 512 + 2);
    EXPECT_FALSE(engine_->playing());
    EXPECT_FALSE(engine_->switch_pending());
    EXPECT_FALSE(link_.playing());
    EXPECT_FALSE(link_.switch_pending());
    EXPECT_TRUE(link_.mailbox.empty());
    EXPECT_EQ(engine_->player().clip, clip_of(link_, one_bar(60)));
  }
}

TEST_F(AuditionTest, LatestImmediateClipWinsWithinOneBlock) {
  ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
  ASSERT_TRUE(link_.start_audition(one_bar(64)).ok());
  ASSERT_TRUE(link_.start_audition(one_bar(67)).ok());
  run_blocks(1);
  EXPECT_TRUE(link_.mailbox.empty());
  EXPECT_TRUE(engine_->playing());
  EXPECT_EQ(engine_->player().clip, clip_of(link_, one_bar(67)));
}

TEST_F(AuditionTest, FailedCompileLeavesTheRunningClip) {
  ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
  run_blocks(1);
  Phrase broken = one_bar(60);
  broken.length = 0;
  EXPECT_FALSE(link_.start_audition(broken).ok());
  EXPECT_FALSE(link_.update_audition(broken).ok());
  EXPECT_EQ(link_.performance_revision(), 1u);
  EXPECT_TRUE(link_.mailbox.empty());
  run_blocks(1);
  EXPECT_TRUE(link_.playing());
}

// With compensation, the lead-in is the attack time in ticks at the compile tempo, which shows
// which tempo the compile used.
TEST(SessionLinkAudition, CompilesAtTheHostTempoOnlyWhenFollowingIt) {
  struct Case {
    bool follow_host;
    double published;
    std::uint32_t lead;  // 100 ms at the tempo used
  };
  const Case cases[] = {
      {true, 96.0, 154},
      {true, std::nan(""), 224},
      {true, INFINITY, 224},
      {false, 96.0, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.published);
    SessionLink link;
    Current session = default_session();
    session.follow_host = c.follow_host;
    session.audition = Audition::Midi;
    session.performance.voices[0].attack_ms = 100;
    ASSERT_TRUE(link.commit(0, session).ok());
    link.publish_effective_tempo(c.published);
    ASSERT_TRUE(link.start_audition(one_bar(60)).ok());
    ClipPackage package;
    ASSERT_TRUE(link.mailbox.pop(package));
    EXPECT_EQ(package.clip.lead, c.lead);
  }
}

TEST(AudioSide, EffectiveTempoFollowsTheHostOnlyWhenAskedAndGiven) {
  struct Case {
    bool follow_host;
    std::optional<double> host;
    double expected;
  };
  const Case cases[] = {
      {true, 96.0, 96.0},
      {false, 96.0, 140.0},
      {true, std::nullopt, 140.0},
  };
  for (const Case& c : cases) {
    SessionLink link;
    Current session = default_session();
    session.follow_host = c.follow_host;
    session.audition = Audition::Midi;
    ASSERT_TRUE(link.commit(0, session).ok());
    const BlockSettings settings = block_settings(link, c.host);
    EXPECT_EQ(settings.tempo, c.expected);
    EXPECT_EQ(link.effective_tempo(), c.expected);
    EXPECT_EQ(link.host_tempo_known(), c.host.has_value());
    EXPECT_TRUE(settings.midi_output);
  }
}

// What cuts a sounding note short: the editor's Stop, a host stop, a new audition, and an edit
// whose clip takes over at the bar line with a rest there.
enum class Cut { EditorStop, HostStop, NewAudition, BarLineSwitch };

struct CutCase {
  const char* name;
  Cut cut;
};

class StopFade : public AuditionTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  static constexpr double LOW_C_HERTZ = 16.35;

  // Two bars of the lowest C at full velocity: its oscillator moves so little from one sample to
  // the next that a jump in the output beyond the fade's own step can only be a cut.
  static Phrase long_low_note() {
    Phrase phrase;
    phrase.length = 7680;
    phrase.notes.push_back(Note{0, 7680, 12, 127});
    return phrase;
  }

  // A bar whose only note starts half a bar in, a second after a switch to it at 120 BPM.
  static Phrase quiet_bar() {
    Phrase phrase;
    phrase.length = 3840;
    phrase.notes.push_back(Note{1920, 960, 12, 127});
    return phrase;
  }

  // Runs `samples` more samples through the audio side in blocks of 64, keeping every value and
  // whether a note-off went out, and notes the first sample that no longer plays the long note.
  void play(std::size_t samples) {
    const std::size_t end = heard.size() + samples;
    while (heard.size() < end) {
      begin_block(link_, *engine_);
      const BlockSettings settings = block_settings(link_, std::nullopt);
      for (int i = 0; i < 64 && heard.size() < end; ++i) {
        heard.push_back(engine_->audio_step(settings.tempo, settings.midi_output, batch_));
        note_offs.push_back(std::any_of(batch_.events.begin(), batch_.events.begin() + batch_.count,
                                        [](const OutputEvent& event) {
                                          return event.kind == static_cast<std::uint8_t>(EventKind::NoteOff);
                                        }));
        const bool long_note_plays = engine_->playing() && engine_->player().clip.length == 7680;
        if (!cut_at && !long_note_plays) cut_at = heard.size() - 1;
      }
      end_block(link_, *engine_);
    }
  }

  // Plays into the long note, cuts it as the case says and plays on past the cut.
  void cut_the_note() {
    ASSERT_TRUE(link_.start_audition(long_low_note()).ok());
    // About a quarter period of 16.35 Hz in: the note is near its loudest.
    play(704);
    switch (GetParam().cut) {
      case Cut::EditorStop:
        link_.stop_audition();
        break;
      case Cut::HostStop:
        host_stop(link_, *engine_);
        break;
      case Cut::NewAudition:
        ASSERT_TRUE(link_.start_audition(quiet_bar()).ok());
        break;
      case Cut::BarLineSwitch:
        ASSERT_TRUE(link_.update_audition(quiet_bar()).ok());
        break;
    }
    play(100000);
    ASSERT_TRUE(cut_at.has_value());
  }

  std::vector<float> heard;
  std::vector<bool> note_offs;
  std::optional<std::size_t> cut_at;
};

TEST_P(StopFade, SoundingVoicesFadeToSilenceWithoutAJump) {
  cut_the_note();
  testing::expect_faded_cut(heard, *cut_at, 48000.0, LOW_C_HERTZ, 1000);
}

// The fade is the internal voices' own: as MIDI the note-off goes out at the cut, as before.
TEST_P(StopFade, MidiNoteOffGoesOutAtTheCut) {
  Current session = link_.snapshot().session;
  session.audition = Audition::Midi;
  ASSERT_TRUE(link_.commit(link_.session_revision(), session).ok());
  cut_the_note();
  const std::size_t cut = *cut_at;
  for (std::size_t i = 0; i < cut + 1000; ++i)
    EXPECT_EQ(note_offs[i], i == cut) << "sample " << i << ", cut at " << cut;
}

INSTANTIATE_TEST_SUITE_P(EveryCut, StopFade,
                         ::testing::Values(CutCase{"EditorStop", Cut::EditorStop},
                                           CutCase{"HostStop", Cut::HostStop},
                                           CutCase{"NewAudition", Cut::NewAudition},
                                           CutCase{"BarLineSwitch", Cut::BarLineSwitch}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioSide, HostStopEndsPlaybackAndMakesQueuedClipsStale) {
  SessionLink link;
  const auto engine = std::make_unique<PlaybackEngine>();
  ASSERT_TRUE(engine->prepare_player(48000.0).ok());
  ASSERT_TRUE(link.start_audition(one_bar(60)).ok());
  begin_block(link, *engine);
  end_block(link, *engine);
  ASSERT_TRUE(link.playing());

  ASSERT_TRUE(link.update_audition(one_bar(72)).ok());
  host_stop(link, *engine);
  EXPECT_FALSE(engine->playing());
  EXPECT_EQ(link.performance_revision(), 2u);
  begin_block(link, *engine);
  end_block(link, *engine);
  EXPECT_FALSE(engine->playing());
  EXPECT_FALSE(link.playing());
  EXPECT_FALSE(link.switch_pending());
}

}  // namespace
}  // namespace sorto
