/*
 * Drives the playback engine one audio sample at a time and checks what it sends and sounds. Small
 * builders make scheduled clip events and the output events expected from them, and clip_of packs
 * a list into a heap clip. The PlaybackTest fixture prepares the engine at 8000 Hz; each test
 * calls begin_block with a revision before accept installs or queues a clip, and step runs
 * audio_step once, returning the batch and keeping the audio value. The event batch, the MIDI
 * output tracker and the resume batch are also tested on their own.
 */
#include "sorto/player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "sorto/performance.hpp"

namespace sorto {
namespace {

// 300 BPM at 8000 Hz: 0.6 ticks per sample, so a bar of 3840 ticks takes 6400 samples.
constexpr double FAST_RATE = 8000;
constexpr double FAST_TEMPO = 300;
// 300 × 960 / (60 × 8000) gives the 0.6 ticks each step advances the clock; the bar-line test uses
// it to bound where a switch lands.
constexpr double FAST_TICKS = 0.6;

constexpr auto NOTE_OFF = static_cast<std::uint8_t>(EventKind::NoteOff);
constexpr auto CONTROL = static_cast<std::uint8_t>(EventKind::ControlChange);
constexpr auto NOTE_ON = static_cast<std::uint8_t>(EventKind::NoteOn);

// Field order: time in ticks, role, kind, channel, pitch or controller number, velocity or value,
// rest value, wrapped flag.
ScheduledEvent on(std::int32_t time, std::uint8_t role, std::uint8_t channel, std::uint8_t pitch,
                  std::uint8_t velocity = 100) {
  return {time, role, EventKind::NoteOn, channel, pitch, velocity, 0, false};
}
ScheduledEvent off(std::int32_t time, std::uint8_t role, std::uint8_t channel, std::uint8_t pitch) {
  return {time, role, EventKind::NoteOff, channel, pitch, 0, 0, false};
}
// rest is the value a controller goes back to when released, as the flush and stop tests expect;
// wrapped marks a copy sent at the end of a looping pass.
ScheduledEvent cc(std::int32_t time, std::uint8_t role, std::uint8_t channel, std::uint8_t number,
                  std::uint8_t value, std::uint8_t rest, bool wrapped = false) {
  return {time, role, EventKind::ControlChange, channel, number, value, rest, wrapped};
}

OutputEvent out_on(std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity) {
  return {NOTE_ON, channel, pitch, velocity, 0};
}
OutputEvent out_off(std::uint8_t channel, std::uint8_t pitch) { return {NOTE_OFF, channel, pitch, 0, 0}; }
OutputEvent out_cc(std::uint8_t channel, std::uint8_t number, std::uint8_t value, std::uint8_t rest) {
  return {CONTROL, channel, number, value, rest};
}

// Clips are large: tests keep them on the heap like the plug-in does.
std::unique_ptr<PerformanceClip> clip_of(std::uint32_t length, std::uint32_t lead,
                                         std::initializer_list<ScheduledEvent> events) {
  // Events are stored in the given order from index 0; callers keep each list within the clip's
  // event capacity.
  auto clip = std::make_unique<PerformanceClip>();
  clip->length = length;
  clip->lead = lead;
  for (const ScheduledEvent& event : events) clip->events[clip->count++] = event;
  return clip;
}

std::vector<OutputEvent> contents(const EventBatch& batch) {
  return {batch.events.begin(), batch.events.begin() + static_cast<std::ptrdiff_t>(batch.count)};
}

std::size_t count_kind(const std::vector<OutputEvent>& events, std::uint8_t kind) {
  return static_cast<std::size_t>(std::count_if(
      events.begin(), events.end(), [kind](const OutputEvent& event) { return event.kind == kind; }));
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine->prepare_player(FAST_RATE).ok()); }

  // begin_block comes first so the revision is current; an Immediate accept of that revision
  // installs the clip and returns true. 3840 is the bar length later used for bar-line switches.
  void start(const PerformanceClip& clip, std::uint64_t revision = 1, bool looping = true) {
    engine->begin_block(revision, looping, 3840);
    ASSERT_TRUE(engine->accept(revision, SwitchMode::Immediate, clip));
  }

  // audio_step fills the batch and returns the sample value, kept in last_value for silence
  // checks.
  std::vector<OutputEvent> step(bool midi = true, double tempo = FAST_TEMPO) {
    EventBatch batch;
    last_value = engine->audio_step(tempo, midi, batch);
    return contents(batch);
  }

  // Steps until the condition holds (checked before each step); returns everything sent meanwhile.
  template <class Condition>
  std::vector<OutputEvent> run_until(Condition done, bool midi = true) {
    std::vector<OutputEvent> sent;
    // The million-step guard keeps a condition that never comes true from hanging the test; the
    // EXPECT after the loop then fails it.
    for (int guard = 0; guard < 1000000 && !done(); ++guard) {
      const std::vector<OutputEvent> batch = step(midi);
      sent.insert(sent.end(), batch.begin(), batch.end());
    }
    EXPECT_TRUE(done());
    return sent;
  }

  // Position counted across passes: a 3000-tick clip in its second pass (loops 1) at position 2000
  // is at 5000.
  double absolute() const {
    const PerformancePlayer& player = engine->player();
    return static_cast<double>(player.clip.length) * static_cast<double>(player.loops) + player.position;
  }

  std::unique_ptr<PlaybackEngine> engine = std::make_unique<PlaybackEngine>();
  float last_value = 0;
};

// The plug-in skips stepping an idle engine, so idle must promise only what a step keeps.
TEST_F(PlaybackTest, IdleOnlyWhenAStepWouldDoNothing) {
  const auto clip = clip_of(3840, 0, {cc(0, 0, 0, 1, 64, 0), on(0, 0, 0, 60), off(960, 0, 0, 60)});
  start(*clip);
  step();
  EXPECT_FALSE(engine->idle(true)) << "playing";
  engine->stop_player();
  EXPECT_FALSE(engine->idle(true)) << "the stop's note-off and rest are still to go out";
  EXPECT_FALSE(step().empty());
  EXPECT_TRUE(engine->idle(true));
  EXPECT_FALSE(engine->idle(false)) << "a change of output is stepped once";

  // Whatever the output sequence, each time idle is claimed the next step must send nothing,
  // return a zero sample and leave the engine idle.
  for (const bool midi : {true, false, false, true, true}) {
    const bool was_idle = engine->idle(midi);
    const std::vector<OutputEvent> sent = step(midi);
    if (!was_idle) continue;
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(last_value, 0.0f);
    EXPECT_TRUE(engine->idle(midi));
  }
}

// Stopping under a sounding internal voice keeps stepping until its fade has died away.
TEST_F(PlaybackTest, IdleOnlyOnceTheStopFadeIsOver) {
  // A full-velocity note at tick 0 sounds for 100 internal samples so the stop has something to
  // fade.
  start(*clip_of(3840, 0, {on(0, 0, 0, 69, 127)}));
  for (int i = 0; i < 100; ++i) step(false);
  engine->stop_player();
  const std::uint32_t fade = stop_fade_samples(FAST_RATE);
  // The engine must stay non-idle through every sample of the fade, ending on a zero sample.
  for (std::uint32_t i = 0; i < fade; ++i) {
    ASSERT_FALSE(engine->idle(false)) << i;
    step(false);
  }
  EXPECT_EQ(last_value, 0.0f);
  EXPECT_TRUE(engine->idle(false));
}

// Only voices someone heard fade: not after a pass that ended (it cut them, as a stop at the end
// always did), not under MIDI output, not before the first note sounded.
TEST_F(PlaybackTest, OnlyHeardVoicesFade) {
  struct Case {
    const char* name;
    bool midi;
    bool looping;
    std::int32_t note_time;
    int steps;  // before the stop, unless the pass ends first
    bool fades;
  };
  // A non-looping 3840-tick clip ends after 3840 / 0.6 = 6400 samples, before 7000 steps, so its
  // stop comes after the pass; a note at 3000 ticks needs 5000 samples, while 100 steps reach only
  // 60 ticks.
  const Case cases[] = {
      {"internal, mid-note", false, true, 0, 100, true},
      {"pass ended", false, false, 0, 7000, false},
      {"MIDI output", true, true, 0, 100, false},
      {"before the note", false, true, 3000, 100, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(engine->prepare_player(FAST_RATE).ok());
    start(*clip_of(3840, 0, {on(c.note_time, 0, 0, 69, 127)}), 1, c.looping);
    for (int i = 0; i < c.steps && engine->playing(); ++i) step(c.midi);
    engine->stop_player();
    EXPECT_EQ(engine->fading(), c.fades) << c.name;
  }
  // Activation starts afresh.
  ASSERT_TRUE(engine->prepare_player(FAST_RATE).ok());
  EXPECT_FALSE(engine->fading());
}

TEST(PlayerEventBatch, HoldsAtMostSixtyFourEventsAndDropsTheSurplus) {
  EventBatch batch;
  // 70 pushes carrying data1 0 to 69: the first 64 stay, so the last slot holds 63 and the surplus
  // is dropped.
  for (int index = 0; index < 70; ++index) batch.push(out_on(0, static_cast<std::uint8_t>(index), 1));
  EXPECT_EQ(batch.count, MAX_BATCH_EVENTS);
  EXPECT_EQ(batch.events.back().data1, 63);

  batch.clear();
  EXPECT_EQ(batch.count, 0u);
  for (const OutputEvent& event : batch.events) EXPECT_EQ(event.kind, EMPTY_EVENT_KIND);
}

TEST(PlayerMidiTracker, FlushesWhatIsHeldChannelByChannel) {
  MidiOutputTracker tracker;
  EventBatch sent;
  // route forwards all six events and records, per channel, the held notes and the latest
  // controller.
  tracker.route(out_cc(9, 1, 100, 20), sent);
  tracker.route(out_on(9, 60, 90), sent);
  tracker.route(out_on(1, 48, 90), sent);
  tracker.route(out_off(1, 50), sent);  // another pitch: 48 keeps sounding
  tracker.route(out_cc(1, 7, 30, 0), sent);
  tracker.route(out_cc(1, 11, 40, 64), sent);  // the later controller is the one held
  EXPECT_EQ(sent.count, 6u);

  // Flushing goes channel by channel, lower channel first here, each note-off before that
  // channel's controller, whose value is replaced by its rest: controller 11 on channel 1 goes to
  // 64, controller 1 on channel 9 to 20. A second flush then finds nothing held.
  EventBatch flushed;
  tracker.flush(flushed);
  const std::vector<OutputEvent> expected = {out_off(1, 48), out_cc(1, 11, 64, 64), out_off(9, 60),
                                             out_cc(9, 1, 20, 20)};
  EXPECT_EQ(contents(flushed), expected);

  EventBatch again;
  tracker.flush(again);
  EXPECT_EQ(again.count, 0u);
}

TEST(PlayerResume, RestatesControllersAndSoundingNotesOnTheRolesChannels) {
  auto player = std::make_unique<PerformancePlayer>();
  // Resume restates role by role, controller before note; role 0 has no controller, so only its
  // note goes out, with the voice's velocity.
  player->voices[0].note_on(62, 100);
  player->voices[1].note_on(50, 80);
  player->last_controller[1] = out_cc(7, 74, 40, 64);
  // Without note-ons in the clip the roles fall back to channels 0 and 1.
  std::vector<OutputEvent> expected = {out_on(0, 62, 100), out_cc(7, 74, 40, 64), out_on(1, 50, 80)};
  EXPECT_EQ(contents(player->resume_batch()), expected);

  // Now role 0 takes channel 4 from its later note-on and role 1 channel 9; the stored controller
  // keeps its own channel 7, and role 1, whose voice is off, restates only its controller.
  player->clip = *clip_of(3840, 0, {cc(0, 1, 7, 74, 40, 64), on(0, 1, 9, 50), on(960, 0, 4, 62)});
  player->last_controller[0] = out_cc(4, 1, 10, 0);
  player->voices[1].note_off(50);
  expected = {out_cc(4, 1, 10, 0), out_on(4, 62, 100), out_cc(7, 74, 40, 64)};
  EXPECT_EQ(contents(player->resume_batch()), expected);
}

TEST(PlaybackPrepare, AcceptsOnlyFiniteRatesFrom8000To384000) {
  struct Case {
    double rate;
    bool ok;
  };
  // Out-of-range, NaN and infinite rates fail with the sample-rate message and leave a fresh
  // engine at 44100.
  const Case cases[] = {{7999, false},
                        {384001, false},
                        {std::numeric_limits<double>::quiet_NaN(), false},
                        {std::numeric_limits<double>::infinity(), false},
                        {8000, true},
                        {384000, true},
                        {44100, true}};
  for (const Case& c : cases) {
    auto engine = std::make_unique<PlaybackEngine>();
    const Status status = engine->prepare_player(c.rate);
    EXPECT_EQ(status.ok(), c.ok) << c.rate;
    if (c.ok) {
      EXPECT_EQ(engine->player().sample_rate, c.rate);
    } else {
      EXPECT_EQ(status.error(), messages::SAMPLE_RATE);
      EXPECT_EQ(engine->player().sample_rate, 44100);
    }
  }
}

TEST_F(PlaybackTest, PrepareStopsThePlayerButKeepsTheClip) {
  start(*clip_of(3840, 0, {on(0, 0, 0, 60)}));
  step();
  ASSERT_TRUE(engine->player().voices[0].active);

  // Preparing again stops playback, rewinds the playhead and the next-event index and silences the
  // voices, but the installed clip stays.
  ASSERT_TRUE(engine->prepare_player(48000).ok());
  EXPECT_FALSE(engine->playing());
  EXPECT_EQ(engine->playhead(), 0.0);
  EXPECT_EQ(engine->player().next_event, 0u);
  EXPECT_FALSE(engine->player().voices[0].active);
  EXPECT_EQ(engine->player().clip.count, 1u);
}

TEST_F(PlaybackTest, EventIsSentAtTheFirstSampleWhoseClockReachedItsTick) {
  ASSERT_TRUE(engine->prepare_player(48000).ok());
  start(*clip_of(3840, 0, {on(960, 0, 0, 60)}));
  // 0.04 ticks per sample; the sum of 24000 of them falls just short of 960.
  long sample = 0;
  // The step indexed 24001 is the first to begin with the clock at or past 960, so events go out
  // from the clock as it stands before the step advances it.
  for (; sample < 30000; ++sample) {
    if (count_kind(step(true, 120), NOTE_ON) == 1) break;
  }
  EXPECT_EQ(sample, 24001);
}

TEST_F(PlaybackTest, TempoIsClampedAndDefaultsWhenNotFinite) {
  struct Case {
    double tempo;
    double effective;
  };
  // Tempo is clamped to 30–300 BPM, and a NaN or infinite tempo falls back to 140.
  const Case cases[] = {{20, 30},
                        {400, 300},
                        {120, 120},
                        {std::numeric_limits<double>::quiet_NaN(), 140},
                        {-std::numeric_limits<double>::infinity(), 140}};
  for (const Case& c : cases) {
    start(*clip_of(3840, 0, {}));
    step(false, c.tempo);
    // One step from 0 moves the playhead by the tempo's ticks per sample, e.g. 120 × 960 / (8000 ×
    // 60) = 0.24.
    EXPECT_DOUBLE_EQ(engine->playhead(), c.effective * 960 / (FAST_RATE * 60)) << c.tempo;
  }
}

TEST_F(PlaybackTest, LeadInStartsBeforeTickZeroAndItsFirstEventSoundsAtOnce) {
  Phrase timeline{{Note{0, 960, 60, 90}}, 3840};
  PerformanceSettings settings = default_performance();
  settings.voices[0].attack_ms = 100;  // 192 ticks at 120 BPM
  const Result<CompiledPerformance> compiled =
      compile_performance(timeline, settings, 120, true, Meter{4, 4});
  ASSERT_TRUE(compiled.ok());
  const Result<PerformanceClip> clip = build_clip(*compiled);
  ASSERT_TRUE(clip.ok());
  // 120 BPM × 960 ticks is 1920 ticks per second, and a tenth of a second of it is the 192-tick
  // lead.
  ASSERT_EQ(clip->lead, 192u);

  start(*clip);
  // Playback starts at minus the lead, and the very first step already sends the note-on with the
  // timeline's velocity 90.
  EXPECT_EQ(engine->playhead(), -192.0);
  const std::vector<OutputEvent> first = {out_on(0, 60, 90)};
  EXPECT_EQ(step(), first);
  EXPECT_TRUE(engine->player().voices[0].active);
}

TEST_F(PlaybackTest, LoopingPlaysTickZeroEveryPassLeadInOnceAndWrappedCopiesAtEachPassEnd) {
  struct Case {
    bool looping;
    std::size_t lead_in_sends;
    std::size_t tick_zero_sends;
    std::size_t wrapped_sends;
  };
  // Looping runs three whole passes; the sample that wraps into the fourth also sends its tick 0.
  const Case cases[] = {{true, 1, 4, 3}, {false, 1, 1, 0}};
  for (const Case& c : cases) {
    // The lead-in controller carries 10 and its wrapped copy 11, to tell them apart.
    start(*clip_of(
              480, 96,
              {cc(-96, 0, 0, 1, 10, 0), on(0, 0, 0, 60), off(240, 0, 0, 60), cc(384, 0, 0, 1, 11, 0, true)}),
          1, c.looping);
    // Looping stops after three whole passes, otherwise when the single pass ends. The lead-in
    // event at -96 goes out once, and the wrapped controller at 384 only at the end of a pass that
    // loops.
    const std::vector<OutputEvent> sent =
        run_until([&] { return c.looping ? engine->player().loops == 3 : !engine->playing(); });

    auto sends = [&](const OutputEvent& event) {
      return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), event));
    };
    EXPECT_EQ(sends(out_cc(0, 1, 10, 0)), c.lead_in_sends) << c.looping;
    EXPECT_EQ(sends(out_on(0, 60, 100)), c.tick_zero_sends) << c.looping;
    EXPECT_EQ(sends(out_cc(0, 1, 11, 0)), c.wrapped_sends) << c.looping;
  }
}

TEST_F(PlaybackTest, EndOfPassWithoutLoopingSendsTheLastEventsThenStopsAndRestsTheController) {
  start(*clip_of(480, 0, {cc(0, 0, 2, 7, 100, 5), on(0, 0, 2, 64), off(480, 0, 2, 64)}), 1, false);
  // Steps until the clock reaches the clip end at 480, where the note-off is scheduled.
  run_until([&] { return engine->playhead() >= 480; });
  EXPECT_NE(last_value, 0.0f);  // the voice was still sounding

  // The last step sends the end-of-pass note-off and returns controller 7 to its rest value 5.
  const std::vector<OutputEvent> at_end = {out_off(2, 64), out_cc(2, 7, 5, 5)};
  EXPECT_EQ(step(), at_end);
  EXPECT_FALSE(engine->playing());
  EXPECT_EQ(last_value, 0.0f);  // no release tail after a stop
  EXPECT_TRUE(step().empty());
}

TEST_F(PlaybackTest, BarLineSwitchLandsTheNewTickZeroOnTheNextBar) {
  struct Case {
    std::uint32_t new_lead;
    double switch_point;
  };
  // The next bar line after absolute 5000 is 2 × 3840 = 7680; a new clip with a 192-tick lead
  // switches 192 ticks earlier, at 7488, so its own tick 0 lands on the bar.
  const Case cases[] = {{0, 7680}, {192, 7488}};
  for (const Case& c : cases) {
    // A 3000-tick clip: absolute position 5000 is in its second pass.
    start(*clip_of(3000, 0, {on(0, 0, 0, 60)}));
    run_until([&] { return absolute() >= 5000; });
    ASSERT_EQ(engine->player().loops, 1u);

    const auto next = clip_of(7680, c.new_lead, {on(-static_cast<std::int32_t>(c.new_lead), 0, 0, 72)});
    engine->begin_block(1, true, 3840);
    // While playing, an AtBarLine clip is only queued, so accept returns false.
    EXPECT_FALSE(engine->accept(1, SwitchMode::AtBarLine, *next));
    EXPECT_TRUE(engine->switch_pending());
    EXPECT_EQ(engine->switch_point(), c.switch_point);

    double before = 0;
    while (engine->player().clip.length == 3000) {
      before = absolute();
      step();
    }
    // The switch happens on the first step that starts at or past the switch point, so within one
    // step of it.
    EXPECT_GE(before, c.switch_point);
    EXPECT_LT(before - FAST_TICKS, c.switch_point);
    EXPECT_FALSE(engine->switch_pending());
    // The new clip starts at minus its lead and the switching step already advanced it once; its
    // first event, at -lead, gave the voice pitch 72.
    EXPECT_DOUBLE_EQ(engine->playhead(), -static_cast<double>(c.new_lead) + FAST_TICKS);
    EXPECT_EQ(engine->player().voices[0].pitch, 72);
  }
}

TEST_F(PlaybackTest, BarLinePackageWhileStoppedInstallsAtOnce) {
  engine->begin_block(1, true, 3840);
  EXPECT_TRUE(engine->accept(1, SwitchMode::AtBarLine, *clip_of(3840, 0, {})));
  EXPECT_TRUE(engine->playing());
  EXPECT_FALSE(engine->switch_pending());
}

TEST_F(PlaybackTest, ZeroBarLengthSwitchesAtTheNextTick) {
  start(*clip_of(3840, 0, {}));
  // With a bar length of 0 the switch point is the next whole tick after the playhead, 101 here.
  run_until([&] { return engine->playhead() >= 100.5; });
  engine->begin_block(1, true, 0);
  EXPECT_FALSE(engine->accept(1, SwitchMode::AtBarLine, *clip_of(960, 0, {})));
  EXPECT_EQ(engine->switch_point(), 101.0);
}

TEST_F(PlaybackTest, PendingClipTakesOverWhenAPassEndsWithoutLooping) {
  start(*clip_of(480, 0, {}), 1, false);
  step();
  engine->begin_block(1, false, 3840);
  EXPECT_FALSE(engine->accept(1, SwitchMode::AtBarLine, *clip_of(960, 0, {})));
  // A queued clip is not installed when a non-looping pass ends; the following step installs and
  // starts it.
  run_until([&] { return !engine->playing(); });
  EXPECT_TRUE(engine->switch_pending());
  step();
  EXPECT_TRUE(engine->playing());
  EXPECT_EQ(engine->player().clip.length, 960u);
}

TEST_F(PlaybackTest, StalePackagesChangeNothing) {
  const auto running = clip_of(3840, 0, {on(0, 0, 0, 60)});
  const auto stale = clip_of(960, 0, {on(0, 0, 0, 72)});
  start(*running, 3);
  step();
  const double playhead = engine->playhead();

  engine->begin_block(3, true, 3840);
  // Revision 2 is older than the running 3, so neither mode installs or queues it.
  EXPECT_FALSE(engine->accept(2, SwitchMode::Immediate, *stale));
  EXPECT_FALSE(engine->accept(2, SwitchMode::AtBarLine, *stale));
  EXPECT_FALSE(engine->switch_pending());
  EXPECT_TRUE(engine->playing());
  EXPECT_EQ(engine->playhead(), playhead);
  EXPECT_EQ(engine->player().clip.length, 3840u);
}

TEST_F(PlaybackTest, NewRevisionStopsPlaybackAndDropsThePendingClip) {
  start(*clip_of(3840, 0, {on(0, 0, 0, 60)}));
  step();
  engine->begin_block(1, true, 3840);
  EXPECT_FALSE(engine->accept(1, SwitchMode::AtBarLine, *clip_of(960, 0, {on(0, 0, 0, 72)})));
  ASSERT_TRUE(engine->switch_pending());

  // A new revision stops playback, drops the queued clip, rewinds and silences, and later steps do
  // not restart the old clip.
  engine->begin_block(2, true, 3840);
  EXPECT_FALSE(engine->playing());
  EXPECT_FALSE(engine->switch_pending());
  EXPECT_EQ(engine->playhead(), 0.0);
  EXPECT_FALSE(engine->player().voices[0].active);
  for (int i = 0; i < 10000; ++i) step();
  EXPECT_FALSE(engine->playing());
}

TEST_F(PlaybackTest, StoppingDuringANoteSendsExactlyOneNoteOff) {
  enum class Stop { NewRevision, StopPlayer };
  for (const Stop how : {Stop::NewRevision, Stop::StopPlayer}) {
    start(*clip_of(3840, 0, {cc(0, 0, 0, 1, 90, 0), on(0, 0, 0, 60), off(3000, 0, 0, 60)}));
    run_until([&] { return engine->playhead() >= 100; });

    if (how == Stop::NewRevision) {
      engine->begin_block(2, true, 3840);
    } else {
      engine->stop_player();
    }
    // Either way of stopping sends the sounding note's off and returns controller 1 to its rest 0.
    const std::vector<OutputEvent> stop = {out_off(0, 60), out_cc(0, 1, 0, 0)};
    EXPECT_EQ(step(), stop);
    std::vector<OutputEvent> later;
    // 8000 steps reach 4800 ticks, past the clip's own note-off at 3000, which must not go out
    // again.
    for (int i = 0; i < 8000; ++i) {
      const std::vector<OutputEvent> batch = step();
      later.insert(later.end(), batch.begin(), batch.end());
    }
    EXPECT_TRUE(later.empty());
  }
}

TEST_F(PlaybackTest, NewClipEndsTheNoteOfTheOldOneBeforeItsOwnEvents) {
  start(*clip_of(3840, 0, {on(0, 0, 0, 60)}));
  step();
  // Installing over a sounding note ends it first; the new note carries on()'s default velocity of
  // 100.
  start(*clip_of(3840, 0, {on(0, 0, 0, 67)}));
  const std::vector<OutputEvent> expected = {out_off(0, 60), out_on(0, 67, 100)};
  EXPECT_EQ(step(), expected);
}

class PlaybackMidiSwitch : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    // Roles 0 and 1 play on channels 3 and 5, each with a controller and a note at tick 0 and a
    // note-off at 3000.
    start(*clip_of(3840, 0,
                   {cc(0, 0, 3, 11, 90, 0), cc(0, 1, 5, 74, 40, 64), on(0, 0, 3, 62, 100),
                    on(0, 1, 5, 50, 80), off(3000, 0, 3, 62), off(3000, 1, 5, 50)}));
  }
  const std::vector<OutputEvent> resumed = {out_cc(3, 11, 90, 0), out_on(3, 62, 100), out_cc(5, 74, 40, 64),
                                            out_on(5, 50, 80)};
};

TEST_F(PlaybackMidiSwitch, SwitchingOnMidPhraseRestatesStateAndSwitchingOffReleasesIt) {
  // Internal output sends nothing; the first MIDI step restates both roles, and the next sends
  // nothing new.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(step(false).empty());
  EXPECT_EQ(step(true), resumed);
  EXPECT_TRUE(step(true).empty());

  // Switching back releases each channel: note-off, then its controller at rest, 11 to 0 and 74 to
  // 64.
  const std::vector<OutputEvent> released = {out_off(3, 62), out_cc(3, 11, 0, 0), out_off(5, 50),
                                             out_cc(5, 74, 64, 64)};
  EXPECT_EQ(step(false), released);
  EXPECT_TRUE(step(false).empty());
}

TEST_F(PlaybackMidiSwitch, EventsOfTheSwitchOnSampleAreReplacedByTheResume) {
  // The first sample dispatches the tick-0 events in clip order (both controllers first);
  // the resume restates them role by role instead, and nothing goes out twice.
  EXPECT_EQ(step(true), resumed);
}

TEST_F(PlaybackMidiSwitch, InternalAuditionStillDrivesTheVoices) {
  // Without MIDI output the player still sounds both voices and records role 1's controller.
  for (int i = 0; i < 100; ++i) step(false);
  EXPECT_TRUE(engine->player().voices[0].active);
  EXPECT_TRUE(engine->player().voices[1].active);
  EXPECT_NE(last_value, 0.0f);
  ASSERT_TRUE(engine->player().last_controller[1].has_value());
  EXPECT_EQ(*engine->player().last_controller[1], out_cc(5, 74, 40, 64));
}

}  // namespace
}  // namespace sorto
