#include "sorto/app/session_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sorto/app/audio_side.hpp"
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

bool pop_clip(PlaybackLink& playback, ClipPackage& out) {
  return playback.pop_clip_with([&out](const ClipPackage& package) { out = package; });
}

PerformanceClip clip_of(const SessionLink& link, const Phrase& timeline) {
  const Current session = link.store.snapshot().session;
  const auto compiled = compile_performance(timeline, session.performance, session.tempo,
                                            session.audition == Audition::Midi, session.settings.meter);
  return build_clip(compiled.value()).value();
}

// The editor side against the real audio side, one block at a time.
class AuditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_->prepare_player(48000.0).ok());
    Current session = default_session();
    session.tempo = 120.0;
    ASSERT_TRUE(link_.store.commit(0, session).ok());
  }

  // Blocks of 512 samples through the audio side, as the process step runs them.
  void run_blocks(int blocks) {
    for (int block = 0; block < blocks; ++block) {
      begin_block(link_.playback, *engine_);
      const BlockSettings settings = block_settings(link_.playback, std::nullopt);
      for (int i = 0; i < 512; ++i) engine_->audio_step(settings.tempo, settings.midi_output, batch_);
      end_block(link_.playback, *engine_);
    }
  }

  SessionLink link_;
  std::unique_ptr<PlaybackEngine> engine_ = std::make_unique<PlaybackEngine>();
  EventBatch batch_;
};

TEST_F(AuditionTest, StartPublishesAnImmediateClipWithANewRevision) {
  const Phrase timeline = one_bar(60);
  ASSERT_TRUE(link_.start_audition(timeline).ok());
  EXPECT_EQ(link_.playback.performance_revision(), 1u);
  ClipPackage package;
  ASSERT_TRUE(pop_clip(link_.playback, package));
  EXPECT_EQ(package.generation, 1u);
  EXPECT_EQ(package.mode, SwitchMode::Immediate);
  EXPECT_EQ(package.clip, clip_of(link_, timeline));
}

TEST_F(AuditionTest, UpdateWhileStoppedStartsImmediately) {
  ASSERT_TRUE(link_.update_audition(one_bar(60)).ok());
  EXPECT_EQ(link_.playback.performance_revision(), 1u);
  EXPECT_FALSE(link_.playback.switch_pending());
  ClipPackage package;
  ASSERT_TRUE(pop_clip(link_.playback, package));
  EXPECT_EQ(package.mode, SwitchMode::Immediate);
  EXPECT_EQ(package.generation, 1u);
}

TEST_F(AuditionTest, UpdateWhilePlayingSwitchesAtTheNextBarLine) {
  ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
  run_blocks(1);
  ASSERT_TRUE(link_.playback.playing());

  const Phrase next = one_bar(72);
  ASSERT_TRUE(link_.update_audition(next).ok());
  EXPECT_EQ(link_.playback.performance_revision(), 1u);
  EXPECT_TRUE(link_.playback.switch_pending());

  run_blocks(1);
  EXPECT_TRUE(link_.playback.switch_pending());
  EXPECT_EQ(engine_->player().clip, clip_of(link_, one_bar(60)));

  // 120 BPM at 48 kHz is 0.04 ticks per sample: the bar line at 3840 is 96000 samples in.
  run_blocks(96000 / 512);
  EXPECT_FALSE(link_.playback.switch_pending());
  EXPECT_TRUE(link_.playback.playing());
  EXPECT_EQ(engine_->player().clip, clip_of(link_, next));
}

TEST_F(AuditionTest, StopWinsOverAPendingSwitch) {
  for (const bool popped_before_stop : {true, false}) {
    SCOPED_TRACE(popped_before_stop ? "pending in the player" : "still in the mailbox");
    ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
    run_blocks(1);
    ASSERT_TRUE(link_.update_audition(one_bar(72)).ok());
    if (popped_before_stop) run_blocks(1);
    link_.playback.stop();
    EXPECT_FALSE(link_.playback.switch_pending());
    EXPECT_FALSE(link_.playback.playing());

    run_blocks(96000 / 512 + 2);
    EXPECT_FALSE(engine_->playing());
    EXPECT_FALSE(engine_->switch_pending());
    EXPECT_FALSE(link_.playback.playing());
    EXPECT_FALSE(link_.playback.switch_pending());
    EXPECT_FALSE(link_.playback.clip_waiting());
    EXPECT_EQ(engine_->player().clip, clip_of(link_, one_bar(60)));
  }
}

TEST_F(AuditionTest, LatestImmediateClipWinsWithinOneBlock) {
  ASSERT_TRUE(link_.start_audition(one_bar(60)).ok());
  ASSERT_TRUE(link_.start_audition(one_bar(64)).ok());
  ASSERT_TRUE(link_.start_audition(one_bar(67)).ok());
  run_blocks(1);
  EXPECT_FALSE(link_.playback.clip_waiting());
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
  EXPECT_EQ(link_.playback.performance_revision(), 1u);
  EXPECT_FALSE(link_.playback.clip_waiting());
  run_blocks(1);
  EXPECT_TRUE(link_.playback.playing());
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
    ASSERT_TRUE(link.store.commit(0, session).ok());
    link.playback.publish_effective_tempo(c.published);
    ASSERT_TRUE(link.start_audition(one_bar(60)).ok());
    ClipPackage package;
    ASSERT_TRUE(pop_clip(link.playback, package));
    EXPECT_EQ(package.clip.lead, c.lead);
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
      begin_block(link_.playback, *engine_);
      const BlockSettings settings = block_settings(link_.playback, std::nullopt);
      for (int i = 0; i < 64 && heard.size() < end; ++i) {
        heard.push_back(engine_->audio_step(settings.tempo, settings.midi_output, batch_));
        note_offs.push_back(std::any_of(batch_.events.begin(), batch_.events.begin() + batch_.count,
                                        [](const OutputEvent& event) {
                                          return event.kind == static_cast<std::uint8_t>(EventKind::NoteOff);
                                        }));
        const bool long_note_plays = engine_->playing() && engine_->player().clip.length == 7680;
        if (!cut_at && !long_note_plays) cut_at = heard.size() - 1;
      }
      end_block(link_.playback, *engine_);
    }
  }

  // Plays into the long note, cuts it as the case says and plays on past the cut.
  void cut_the_note() {
    ASSERT_TRUE(link_.start_audition(long_low_note()).ok());
    // About a quarter period of 16.35 Hz in: the note is near its loudest.
    play(704);
    switch (GetParam().cut) {
      case Cut::EditorStop:
        link_.playback.stop();
        break;
      case Cut::HostStop:
        host_stop(link_.playback, *engine_);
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
  Current session = link_.store.snapshot().session;
  session.audition = Audition::Midi;
  ASSERT_TRUE(link_.store.commit(link_.store.session_revision(), session).ok());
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
  begin_block(link.playback, *engine);
  end_block(link.playback, *engine);
  ASSERT_TRUE(link.playback.playing());

  ASSERT_TRUE(link.update_audition(one_bar(72)).ok());
  host_stop(link.playback, *engine);
  EXPECT_FALSE(engine->playing());
  EXPECT_EQ(link.playback.performance_revision(), 2u);
  begin_block(link.playback, *engine);
  end_block(link.playback, *engine);
  EXPECT_FALSE(engine->playing());
  EXPECT_FALSE(link.playback.playing());
  EXPECT_FALSE(link.playback.switch_pending());
}

}  // namespace
}  // namespace sorto
