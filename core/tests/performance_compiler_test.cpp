/*
 * Exercises the performance compiler from start to finish. compile_performance takes a Phrase,
 * PerformanceSettings, a tempo, a compensation flag and a meter, and produces a time-ordered list
 * of ScheduledEvent records plus a lead and a length. build_clip validates such a result and
 * copies it into a fixed-size PerformanceClip. Each table-driven case changes
 * default_performance() or a hand-built CompiledPerformance, then compares whole event lists or
 * the status text from message_of. Together the cases fix role assignment, millisecond-to-tick
 * conversion, failure order, note shaping, attack and release compensation with wrapped lead-in
 * copies, ordering within a tick, curve sampling and clip limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sorto/performance.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

// The cases treat a 4/4 bar as 3840 ticks, four beats of 960, and a 3/4 bar as 2880.
constexpr Meter FOUR_FOUR{4, 4};

using testing::note;

Phrase phrase_of(std::vector<Note> notes, Tick length) { return Phrase{std::move(notes), length}; }

using testing::message_of;

// The aggregate's field order here is time, role, kind, channel, data1 (pitch), data2 (velocity),
// rest, wrapped; role 0 on channel 0 is what voice 0 produces with its default channel.
ScheduledEvent on(std::int32_t time, std::uint8_t pitch, std::uint8_t velocity = 90, bool wrapped = false) {
  return {time, 0, EventKind::NoteOn, 0, pitch, velocity, 0, wrapped};
}
// Note-offs always carry velocity 0 and are unwrapped; cases that expect a wrapped note-off spell
// the aggregate out in full.
ScheduledEvent off(std::int32_t time, std::uint8_t pitch) {
  return {time, 0, EventKind::NoteOff, 0, pitch, 0, 0, false};
}

// Keeps the compiled order, so callers can index the filtered samples by position.
std::vector<ScheduledEvent> of_kind(const std::vector<ScheduledEvent>& events, EventKind kind) {
  std::vector<ScheduledEvent> kept;
  for (const ScheduledEvent& event : events) {
    if (event.kind == kind) kept.push_back(event);
  }
  return kept;
}

// Only the points are replaced by curve_shape, so the voice's cc number and rest value are kept.
PerformanceSettings with_curve(PerformanceSettings settings, std::size_t voice, CurveShape shape) {
  settings.voices[voice].controller.enabled = true;
  curve_shape(settings.voices[voice].controller, shape);
  return settings;
}

// Solo gives role 0 whatever the index, and Alternating goes by index (0 gives 0, 3 gives 1).
// CallResponse switches role each bar from the start tick: 0 to 3839 is role 0, 3840 to 7679 role
// 1, and 7680 role 0 again; in 3/4 the second bar starts at 2880. Interlock gives 0 at 0, 960 and
// 1920 and gives 1 at 480 in 4/4; in 6/8 it gives 0 at 1440 and 1 at 960.
TEST(PerformanceRoleAssignment, RuleOfEachMode) {
  struct Case {
    RoleMode mode;
    Meter meter;
    std::size_t index;
    Tick start;
    std::uint8_t role;
  };
  const Case cases[] = {
      {RoleMode::Solo, FOUR_FOUR, 1, 480, 0},
      {RoleMode::Alternating, FOUR_FOUR, 0, 480, 0},
      {RoleMode::Alternating, FOUR_FOUR, 3, 0, 1},
      {RoleMode::CallResponse, FOUR_FOUR, 0, 0, 0},
      {RoleMode::CallResponse, FOUR_FOUR, 0, 3839, 0},
      {RoleMode::CallResponse, FOUR_FOUR, 0, 3840, 1},
      {RoleMode::CallResponse, FOUR_FOUR, 0, 7679, 1},
      {RoleMode::CallResponse, FOUR_FOUR, 0, 7680, 0},
      {RoleMode::CallResponse, Meter{3, 4}, 0, 2880, 1},
      {RoleMode::Interlock, FOUR_FOUR, 0, 0, 0},
      {RoleMode::Interlock, FOUR_FOUR, 0, 960, 0},
      {RoleMode::Interlock, FOUR_FOUR, 0, 1920, 0},
      {RoleMode::Interlock, FOUR_FOUR, 0, 480, 1},
      {RoleMode::Interlock, Meter{6, 8}, 0, 1440, 0},
      {RoleMode::Interlock, Meter{6, 8}, 0, 960, 1},
      {RoleMode::Interlock, Meter{7, 8}, 0, 480, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assign_role(c.mode, c.meter, c.index, c.start), c.role)
        << "mode " << ROLE_MODE_NAMES[static_cast<int>(c.mode)] << " start " << c.start;
  }
}

// With one note per beat the roles run 0,1,0,1,0, and each note-on takes its role's voice channel,
// so channel 9 appears only on the odd notes.
TEST(PerformanceRoleAssignment, AlternatingSpreadsNotesOverBothChannels) {
  PerformanceSettings settings = default_performance();
  settings.mode = RoleMode::Alternating;
  settings.voices[1].channel = 9;
  const Phrase timeline =
      phrase_of({note(0, 100), note(480, 100), note(960, 100), note(1440, 100), note(1920, 100)}, 3840);
  const auto compiled = compile_performance(timeline, settings, 120.0, false, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  std::vector<int> roles;
  std::vector<int> channels;
  for (const ScheduledEvent& event : of_kind(compiled->events, EventKind::NoteOn)) {
    roles.push_back(event.role);
    channels.push_back(event.channel);
  }
  EXPECT_EQ(roles, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(channels, (std::vector<int>{0, 9, 0, 9, 0}));
}

// Voice 1 has a curve and a 500 ms attack, but in Solo it owns no role. Only the two notes' on/off
// pairs come out, and its attack adds no lead even with compensation on.
TEST(PerformanceRoleAssignment, SoloNeverPlaysTheSecondRole) {
  PerformanceSettings settings = with_curve(default_performance(), 1, CurveShape::Rise);
  settings.voices[1].attack_ms = 500;
  const auto compiled =
      compile_performance(phrase_of({note(0, 960), note(960, 960)}, 3840), settings, 120.0, true, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  EXPECT_EQ(compiled->events.size(), 4u);
  for (const ScheduledEvent& event : compiled->events) EXPECT_EQ(event.role, 0);
  EXPECT_EQ(compiled->lead, 0u);
}

TEST(PerformanceTiming, MillisecondsToTicks) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double INF = std::numeric_limits<double>::infinity();
  constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
  struct Case {
    double ms;
    double tempo;
    std::int32_t ticks;
  };
  // Every row fits ticks = ms × tempo × 16 / 1000 (960 ticks per beat). For example, 500 ms at 300
  // BPM is 2400, and 1 ms at 30 BPM is 0.48, which gives 0. A NaN in either input gives 0.
  // Infinite tempo and overflow saturate to the int32 limit that matches the sign of ms.
  const Case cases[] = {
      {100, 120, 192}, {50, 120, 96}, {500, 300, 2400}, {0, 120, 0},   {1, 31.25, 1},  // 0.5 rounds up
      {-1, 31.25, -1},                                                                 // -0.5 rounds down
      {1, 30, 0},      {NaN, 120, 0}, {100, NaN, 0},    {1, INF, MAX}, {-1, INF, MIN}, {1e12, 300, MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(ms_to_ticks(c.ms, c.tempo), c.ticks) << c.ms << " ms at " << c.tempo;
}

// The table fixes which check reports first. Note count comes before overlap: 2049 notes all at
// tick 0 overlap, yet they report the count. Count and settings, including the silent second
// voice, come before the tempo, which must lie in 30 to 300 inclusive and be finite. Pitch after
// transpose comes before the lead check.
TEST(PerformanceCompile, FailuresInOrder) {
  const std::string ok = "ok";
  const std::string tempo(messages::TEMPO_RANGE);
  const std::string pitch(messages::ROLE_PITCH_RANGE);
  const std::string attack(messages::ATTACK_TOO_LONG);
  struct Case {
    const char* name;
    Phrase timeline;
    std::function<void(PerformanceSettings&)> change;
    double tempo;
    bool compensate;
    std::string expected;
  };
  const auto none = [](PerformanceSettings&) {};
  const Phrase one_bar = phrase_of({note(0, 960)}, 3840);
  // 110 + 24 and 23 − 24 fall outside 0 to 127. Either lock flag exempts the note from transpose,
  // so the locked variants pass.
  Note high = note(0, 960, 110);
  Note high_locked = high;
  high_locked.pitch_locked = true;
  Note low = note(0, 960, 23);
  Note low_locked = low;
  low_locked.locked = true;
  const auto up_24 = [](PerformanceSettings& s) { s.voices[0].transpose = 24; };
  const auto down_24 = [](PerformanceSettings& s) { s.voices[0].transpose = -24; };
  // 100 ms at 120 BPM is a 192-tick lead, which must stay strictly below the phrase length: 192
  // fails and 193 passes. The lead is ignored when compensation is off.
  const auto attack_100 = [](PerformanceSettings& s) { s.voices[0].attack_ms = 100; };
  // With a single note, Alternating leaves role 1 without notes. Its 500 ms attack (960 ticks)
  // counts toward the lead only once that role's curve is enabled, and then it exceeds the
  // 100-tick phrase.
  const auto idle_answer = [](PerformanceSettings& s) {
    s.mode = RoleMode::Alternating;
    s.voices[1].attack_ms = 500;
  };
  const auto idle_answer_with_curve = [&](PerformanceSettings& s) {
    idle_answer(s);
    s.voices[1].controller.enabled = true;
  };

  const Case cases[] = {
      {"empty timeline before bad tempo", phrase_of({}, 3840), none, 0.0, false,
       std::string(messages::NOTE_COUNT)},
      {"overlapping timeline", phrase_of({note(0, 960), note(900, 10)}, 3840), none, 120.0, false,
       std::string(messages::OVERLAP)},
      {"too many notes", phrase_of(std::vector<Note>(2049, note(0, 1)), 3840), none, 120.0, false,
       std::string(messages::NOTE_COUNT)},
      {"silent second voice is still checked, before the tempo", one_bar,
       [](PerformanceSettings& s) { s.voices[1].controller.cc = 64; }, 0.0, false,
       std::string(messages::CONTROLLER)},
      {"tempo 29.9", one_bar, none, 29.9, false, tempo},
      {"tempo 300.1", one_bar, none, 300.1, false, tempo},
      {"tempo not a number", one_bar, none, std::nan(""), false, tempo},
      {"tempo infinite", one_bar, none, std::numeric_limits<double>::infinity(), false, tempo},
      {"tempo 30", one_bar, none, 30.0, false, ok},
      {"tempo 300", one_bar, none, 300.0, false, ok},
      {"transpose +24 on 110", phrase_of({high}, 3840), up_24, 120.0, false, pitch},
      {"pitch-locked 110", phrase_of({high_locked}, 3840), up_24, 120.0, false, ok},
      {"transpose -24 on 23", phrase_of({low}, 3840), down_24, 120.0, false, pitch},
      {"locked 23", phrase_of({low_locked}, 3840), down_24, 120.0, false, ok},
      {"pitch checked before the lead", phrase_of({note(0, 10, 110)}, 100),
       [&](PerformanceSettings& s) {
         up_24(s);
         attack_100(s);
       },
       120.0, true, pitch},
      {"lead 192 over length 100", phrase_of({note(0, 10)}, 100), attack_100, 120.0, true, attack},
      {"lead 192 over length 192", phrase_of({note(0, 10)}, 192), attack_100, 120.0, true, attack},
      {"lead 192 within length 193", phrase_of({note(0, 10)}, 193), attack_100, 120.0, true, ok},
      {"attack ignored without compensation", phrase_of({note(0, 10)}, 100), attack_100, 120.0, false, ok},
      {"idle role without curve adds no lead", phrase_of({note(0, 10)}, 100), idle_answer, 120.0, true, ok},
      {"idle role with curve adds its lead", phrase_of({note(0, 10)}, 100), idle_answer_with_curve, 120.0,
       true, attack},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh defaults, so no change leaks into the next case; message_of
    // reports "ok" for a success.
    PerformanceSettings settings = default_performance();
    c.change(settings);
    EXPECT_EQ(message_of(compile_performance(c.timeline, settings, c.tempo, c.compensate, FOUR_FOUR)),
              c.expected)
        << c.name;
  }
}

// 2048 notes plus a curve sampled every 120 ticks fill the clip exactly when the curve has 1024 samples.
TEST(PerformanceCompile, EventLimitBoundary) {
  struct Case {
    Tick length;
    bool fits;
  };
  // Each note yields a note-on and a note-off, so 2048 notes give 4096 events. The rising curve is
  // sampled at every multiple of 120 from 0 through the length. 122760 gives 1024 samples, 5120
  // events in total, while 122880 gives 1025 and goes over the limit.
  for (const Case c : {Case{122760, true}, Case{122880, false}}) {
    std::vector<Note> notes;
    // Spacing of 59 with length 1 keeps the notes from overlapping, and the last start, 2047 × 59
    // = 120773, lies inside both lengths.
    for (Tick i = 0; i < MAX_BLOCK_NOTES; ++i) notes.push_back(note(i * 59, 1));
    const auto compiled =
        compile_performance(phrase_of(std::move(notes), c.length),
                            with_curve(default_performance(), 0, CurveShape::Rise), 120.0, false, FOUR_FOUR);
    if (!c.fits) {
      EXPECT_EQ(message_of(compiled), messages::CLIP_EVENT_LIMIT) << c.length;
      continue;
    }
    ASSERT_TRUE(compiled.ok()) << compiled.error();
    EXPECT_EQ(compiled->events.size(), MAX_CLIP_EVENTS);
    auto clip = std::make_unique<PerformanceClip>();
    // A result sitting exactly at the event limit must also pass build_clip and fill the clip's
    // count.
    ASSERT_TRUE(build_clip(*compiled, *clip).ok());
    EXPECT_EQ(clip->count, MAX_CLIP_EVENTS);
  }
}

TEST(PerformanceNotes, GateVelocityTransposeAndLocks) {
  struct Case {
    const char* name;
    Note note;
    std::function<void(VoiceProfile&)> change;
    std::uint8_t pitch;
    std::uint8_t velocity;
    std::int32_t off;
  };
  const auto none = [](VoiceProfile&) {};
  const auto gate = [](std::uint16_t percent) { return [percent](VoiceProfile& v) { v.gate = percent; }; };
  const auto velocity = [](std::uint16_t percent) {
    return [percent](VoiceProfile& v) { v.velocity = percent; };
  };
  Note rhythm_locked = note(0, 960);
  rhythm_locked.rhythm_locked = true;
  Note pitch_locked = note(0, 960, 60, 80);
  pitch_locked.pitch_locked = true;
  Note locked = note(0, 960, 60, 80);
  locked.locked = true;
  const auto reshape = [](VoiceProfile& v) {
    v.transpose = 12;
    v.gate = 50;
    v.velocity = 150;
  };
  // Gate is a percent of the note length with at least one tick: 10% of 5 is 0.5 yet sounds 1. It
  // is also cut at the loop end, so 200% of 3000 would reach 6000 but stops at 3840. Velocity is
  // scaled and held within 1 to 127, and it is not rounded to nearest: 101% of 99 is 99.99 and
  // stays 99, while 1% of 90 becomes 1. A pitch-locked note keeps 60 but takes 80 × 150% = 120 and
  // 50% of 960 = 480.
  const Case cases[] = {
      {"plain", note(0, 960), none, 60, 90, 960},
      {"gate 10 of 5 ticks sounds 1 tick", note(0, 5), gate(10), 60, 90, 1},
      {"gate 10 of 960", note(0, 960), gate(10), 60, 90, 96},
      {"gate 200 stops at the loop end", note(0, 3000), gate(200), 60, 90, 3840},
      {"rhythm-locked keeps its length", rhythm_locked, gate(10), 60, 90, 960},
      {"velocity 1% of 90", note(0, 960, 60, 90), velocity(1), 60, 1, 960},
      {"velocity 200% of 90", note(0, 960, 60, 90), velocity(200), 60, 127, 960},
      {"velocity 100% of 64", note(0, 960, 60, 64), velocity(100), 60, 64, 960},
      {"velocity 101% of 99", note(0, 960, 60, 99), velocity(101), 60, 99, 960},
      {"transpose -12", note(0, 960), [](VoiceProfile& v) { v.transpose = -12; }, 48, 90, 960},
      {"pitch-locked keeps only its pitch", pitch_locked, reshape, 60, 120, 480},
      {"locked keeps pitch, velocity and length", locked, reshape, 60, 80, 960},
  };
  for (const Case& c : cases) {
    PerformanceSettings settings = default_performance();
    c.change(settings.voices[0]);
    const auto compiled = compile_performance(phrase_of({c.note}, 3840), settings, 120.0, false, FOUR_FOUR);
    ASSERT_TRUE(compiled.ok()) << c.name << ": " << compiled.error();
    // Each single-note phrase must compile to exactly its note-on at tick 0 and its note-off, and
    // nothing else.
    const std::vector<ScheduledEvent> expected = {on(0, c.pitch, c.velocity), off(c.off, c.pitch)};
    EXPECT_EQ(compiled->events, expected) << c.name;
  }
}

TEST(PerformanceNotes, NoteOffsStopBeforeTheRolesNextNote) {
  PerformanceSettings settings = default_performance();
  settings.voices[0].attack_ms = 100;  // 192 ticks at 120 BPM
  const Phrase timeline = phrase_of({note(0, 960, 60), note(960, 960, 62), note(2880, 960, 64)}, 3840);
  // The 192-tick attack moves each note-on earlier: 0 to −192, 960 to 768, and 2880 to 2688. The
  // first note's off at 960 is pulled back to 768, where its role's next note-on now sits. The
  // second note ends at 1920, before 2688, so it is untouched. The wrapped lead-in copy at 3840 −
  // 192 = 3648 cuts the last off from 3840.
  const auto compiled = compile_performance(timeline, settings, 120.0, true, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  // The last note yields to the first one's compensated start on the next pass.
  const std::vector<ScheduledEvent> expected = {on(-192, 60),          off(768, 60), on(768, 62),
                                                off(1920, 62),         on(2688, 64), off(3648, 64),
                                                on(3648, 60, 90, true)};
  EXPECT_EQ(compiled->events, expected);
  EXPECT_EQ(compiled->lead, 192u);
  EXPECT_EQ(compiled->length, 3840u);
}

TEST(PerformanceCompensation, AttackMovesNoteOnsAndReleaseMovesNoteOffs) {
  struct Case {
    const char* name;
    std::uint16_t attack_ms;
    std::uint16_t release_ms;
    bool compensate;
    std::vector<ScheduledEvent> events;
    std::uint32_t lead;
  };
  // A 50 ms release is 96 ticks, moving the off from 960 to 864. A 2000 ms release (3840 ticks)
  // would end before the note starts, so the note keeps one tick. With a 500 ms attack, both the
  // on at −960 and the off at −959 fall in the lead-in, and each gets a copy 3840 ticks later.
  const Case cases[] = {
      {"attack 100 ms, release 50 ms",
       100,
       50,
       true,
       {on(-192, 60), off(864, 60), on(3648, 60, 90, true)},
       192},
      {"compensation off", 100, 50, false, {on(0, 60), off(960, 60)}, 0},
      {"release longer than the note keeps one tick", 0, 2000, true, {on(0, 60), off(1, 60)}, 0},
      {"note-off in the lead-in is wrapped too",
       500,
       2000,
       true,
       {on(-960, 60),
        off(-959, 60),
        on(2880, 60, 90, true),
        {2881, 0, EventKind::NoteOff, 0, 60, 0, 0, true}},
       960},
  };
  for (const Case& c : cases) {
    PerformanceSettings settings = default_performance();
    settings.voices[0].attack_ms = c.attack_ms;
    settings.voices[0].release_ms = c.release_ms;
    const auto compiled =
        compile_performance(phrase_of({note(0, 960)}, 3840), settings, 120.0, c.compensate, FOUR_FOUR);
    ASSERT_TRUE(compiled.ok()) << c.name << ": " << compiled.error();
    EXPECT_EQ(compiled->events, c.events) << c.name;
    EXPECT_EQ(compiled->lead, c.lead) << c.name;
  }
}

TEST(PerformanceCompensation, RoleWithoutNotesStillSendsItsCurve) {
  PerformanceSettings settings = with_curve(default_performance(), 1, CurveShape::Fall);
  settings.mode = RoleMode::Alternating;
  settings.voices[1].attack_ms = 100;
  settings.voices[1].controller.cc = 11;
  settings.voices[1].controller.rest = 100;
  // Role 1 gets no notes, yet its Fall curve is sent on voice 1's channel and its 100 ms attack
  // sets the lead to 192. Besides the 33 samples from 0 to 3840, the curve gets a value at −192,
  // which is Fall at position 0 (127) with cc 11 and rest 100. That value is repeated wrapped at
  // 3840 − 192 = 3648.
  const auto compiled =
      compile_performance(phrase_of({note(0, 960)}, 3840), settings, 120.0, true, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  EXPECT_EQ(compiled->lead, 192u);
  const std::vector<ScheduledEvent> curve = of_kind(compiled->events, EventKind::ControlChange);
  ASSERT_EQ(curve.size(), 33u + 2u);  // samples, the lead-in value and its wrapped copy
  EXPECT_EQ(curve.front(), (ScheduledEvent{-192, 1, EventKind::ControlChange, 1, 11, 127, 100, false}));
  for (const ScheduledEvent& event : curve) {
    EXPECT_EQ(event.role, 1);
    EXPECT_EQ(event.channel, 1);
  }
  const auto wrapped =
      std::find_if(curve.begin(), curve.end(), [](const ScheduledEvent& e) { return e.wrapped; });
  ASSERT_NE(wrapped, curve.end());
  EXPECT_EQ(wrapped->time, 3648);
  EXPECT_EQ(wrapped->data2, 127);
}

// The first note's off, a curve sample and the second note's on share tick 960, and they must come
// out in that order. The sample reads Rise at position 250: 127 × 0.25 = 31.75, sent as 32.
TEST(PerformanceOrdering, OneTickSendsNoteOffThenControllerThenNoteOn) {
  const PerformanceSettings settings = with_curve(default_performance(), 0, CurveShape::Rise);
  const auto compiled = compile_performance(phrase_of({note(0, 960, 72), note(960, 960, 60)}, 3840), settings,
                                            120.0, false, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  std::vector<ScheduledEvent> at_960;
  for (const ScheduledEvent& event : compiled->events) {
    if (event.time == 960) at_960.push_back(event);
  }
  const std::vector<ScheduledEvent> expected = {
      off(960, 72), {960, 0, EventKind::ControlChange, 0, 1, 32, 0, false}, on(960, 60)};
  EXPECT_EQ(at_960, expected);
}

// Both voices run curves in Alternating, on channels 5 and 2. At tick 0 the two samples are
// ordered by channel, not by role. Voice 0's 240-tick lead puts its wrapped lead-in value at 3840
// − 240 = 3600, the same tick as its regular sample there. With equal keys, the unwrapped sample
// stays first.
TEST(PerformanceOrdering, EqualKeysKeepTheirOrderAndChannelsBreakTies) {
  PerformanceSettings settings =
      with_curve(with_curve(default_performance(), 0, CurveShape::Rise), 1, CurveShape::Fall);
  settings.mode = RoleMode::Alternating;
  settings.voices[0].channel = 5;
  settings.voices[1].channel = 2;
  settings.voices[0].attack_ms = 125;  // 240 ticks: the wrapped lead-in value meets the sample at 3600
  const auto compiled =
      compile_performance(phrase_of({note(0, 960), note(1920, 960)}, 3840), settings, 120.0, true, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  std::vector<ScheduledEvent> at_0;
  std::vector<ScheduledEvent> role_0_at_3600;
  for (const ScheduledEvent& event : compiled->events) {
    if (event.time == 0 && event.kind == EventKind::ControlChange) at_0.push_back(event);
    if (event.time == 3600 && event.role == 0 && event.kind == EventKind::ControlChange) {
      role_0_at_3600.push_back(event);
    }
  }
  ASSERT_EQ(at_0.size(), 2u);
  EXPECT_EQ(at_0[0].channel, 2);  // role 1 was appended later but its channel is lower
  EXPECT_EQ(at_0[1].channel, 5);
  // 3600 / 3840 × 1000 = 937.5 is truncated to 937, where Rise gives 127 × 0.937 = 118.999, sent
  // as 119.
  ASSERT_EQ(role_0_at_3600.size(), 2u);
  EXPECT_FALSE(role_0_at_3600[0].wrapped);
  EXPECT_EQ(role_0_at_3600[0].data2, 119);  // the sample at position 937
  EXPECT_TRUE(role_0_at_3600[1].wrapped);
  EXPECT_EQ(role_0_at_3600[1].data2, 0);  // the lead-in value, at position 0
}

TEST(CurveValue, InterpolatesAndRoundsHalfAwayFromZero) {
  using Points = std::vector<CurvePoint>;
  const Points rise = {{0, 0}, {1000, 127}};
  const Points fall = {{0, 127}, {1000, 0}};
  const Points arch = {{0, 0}, {500, 127}, {1000, 0}};
  struct Case {
    const char* name;
    Points points;
    int position;
    std::uint8_t value;
  };
  // Values are interpolated linearly between neighbouring points: Rise at 500 is 63.5, giving 64,
  // and at 4 it is 0.508, giving 1. Outside the points the nearest end value holds. An empty list
  // gives 0, and one point gives its own value everywhere. When two points share a position, that
  // position reads the earlier point, and later positions follow the next segment.
  const Case cases[] = {
      {"rise start", rise, 0, 0},
      {"rise middle 63.5", rise, 500, 64},
      {"rise end", rise, 1000, 127},
      {"rise 0.508", rise, 4, 1},
      {"rise 0.381", rise, 3, 0},
      {"fall middle 63.5", fall, 500, 64},
      {"arch peak", arch, 500, 127},
      {"arch falling side 63.5", arch, 750, 64},
      {"before the first point", arch, -20, 0},
      {"past the last point", fall, 1200, 0},
      {"no points", {}, 500, 0},
      {"one point", {{0, 77}}, 500, 77},
      {"step at one position reads the value before it", {{0, 10}, {0, 50}, {1000, 50}}, 0, 10},
      {"step inside the curve", {{0, 0}, {500, 20}, {500, 100}, {1000, 100}}, 501, 100},
  };
  for (const Case& c : cases) {
    // Fields are enabled, cc, rest and points. curve_value_at is called directly, so point lists
    // that validate_performance refuses (empty, single, repeated positions) are fine here.
    const ControllerCurve curve{true, 1, 0, c.points};
    EXPECT_EQ(curve_value_at(curve, c.position), c.value) << c.name;
  }
}

TEST(CurveShape, PresetsReplaceOnlyThePoints) {
  struct Case {
    CurveShape shape;
    std::size_t count;
    std::uint8_t value_at_250;
  };
  // At position 250, Rise gives 31.75, shown as 32, and Fall gives 95.25, shown as 95. Arch, going
  // up to 127 at 500, gives 63.5, shown as 64. Pulse's nine points read 0 there.
  const Case cases[] = {{CurveShape::Rise, 2, 32},
                        {CurveShape::Fall, 2, 95},
                        {CurveShape::Arch, 3, 64},
                        {CurveShape::Pulse, 9, 0}};
  for (const Case& c : cases) {
    PerformanceSettings settings = default_performance();
    ControllerCurve& curve = settings.voices[0].controller;
    // A custom cc 74 and rest 12 are set first, so the check below shows that the preset leaves
    // them and the enabled flag alone.
    curve = ControllerCurve{true, 74, 12, {{0, 5}, {1000, 6}}};
    curve_shape(curve, c.shape);
    const char* label = CURVE_SHAPE_LABELS[static_cast<int>(c.shape)].data();
    EXPECT_TRUE(curve.enabled && curve.cc == 74 && curve.rest == 12) << label;
    EXPECT_EQ(curve.points.size(), c.count) << label;
    EXPECT_EQ(curve_value_at(curve, 250), c.value_at_250) << label;
    EXPECT_TRUE(validate_performance(settings).ok()) << label;
  }
}

TEST(CurveEvents, RiseIsSampledEvery120Ticks) {
  const auto compiled =
      compile_performance(phrase_of({note(0, 960)}, 3840),
                          with_curve(default_performance(), 0, CurveShape::Rise), 120.0, false, FOUR_FOUR);
  ASSERT_TRUE(compiled.ok()) << compiled.error();
  const std::vector<ScheduledEvent> curve = of_kind(compiled->events, EventKind::ControlChange);
  // Samples cover both ends, 0 through 3840 in 120-tick steps. Sample 16 at tick 1920 maps to
  // position 500 (63.5, giving 64). data1 is the cc number that the default curve keeps.
  ASSERT_EQ(curve.size(), 33u);
  for (std::size_t i = 0; i < curve.size(); ++i) {
    EXPECT_EQ(curve[i].time, static_cast<std::int32_t>(i * 120));
    EXPECT_EQ(curve[i].data1, 1);
  }
  EXPECT_EQ(curve[0].data2, 0);
  EXPECT_EQ(curve[16].data2, 64);
  EXPECT_EQ(curve[32].data2, 127);
}

TEST(CurveEvents, BreakpointsLandOnTruncatedTicksAndWin) {
  struct Case {
    const char* name;
    std::vector<CurvePoint> points;
    Tick length;
    std::int32_t tick;
    std::uint8_t value;
  };
  // A point's position maps to a tick by truncation: 333 × 3840 / 1000 = 1278.72 becomes 1278, and
  // that tick carries exactly 90. With length 1001, position 120 maps to 120.12, which becomes
  // tick 120. With length 100, positions 0 and 5 both become tick 0.
  const Case cases[] = {
      {"position 333 of 3840", {{0, 0}, {333, 90}, {1000, 127}}, 3840, 1278, 90},
      // The sample at tick 120 reads position 119 (126); the breakpoint's exact value replaces it.
      {"breakpoint over a sample", {{0, 0}, {120, 127}, {1000, 0}}, 1001, 120, 127},
      {"later breakpoint on the same tick", {{0, 0}, {5, 100}, {1000, 127}}, 100, 0, 100},
  };
  for (const Case& c : cases) {
    PerformanceSettings settings = default_performance();
    settings.voices[0].controller = ControllerCurve{true, 1, 0, c.points};
    const auto compiled =
        compile_performance(phrase_of({note(0, 1)}, c.length), settings, 120.0, false, FOUR_FOUR);
    ASSERT_TRUE(compiled.ok()) << c.name << ": " << compiled.error();
    std::vector<ScheduledEvent> at_tick;
    for (const ScheduledEvent& event : of_kind(compiled->events, EventKind::ControlChange)) {
      if (event.time == c.tick) at_tick.push_back(event);
    }
    // Exactly one controller event per tick shows that the breakpoint replaced the sample rather
    // than being added beside it.
    ASSERT_EQ(at_tick.size(), 1u) << c.name;
    EXPECT_EQ(at_tick[0].data2, c.value) << c.name;
  }
}

// valid() is a small result that passes every build_clip check. marker() sets every slot and
// header field to non-zero values, so any write to a target can be detected.
class ClipBuild : public ::testing::Test {
 protected:
  // A small valid performance: a lead-in note, a controller and a wrapped copy.
  static CompiledPerformance valid() {
    CompiledPerformance compiled;
    compiled.length = 960;
    compiled.lead = 10;
    // Times reach both allowed extremes: −10 equals −lead and 960 equals length. The wrapped on at
    // 950 lies outside the lead-in.
    compiled.events = {on(-10, 60),
                       {0, 0, EventKind::ControlChange, 0, 1, 64, 0, false},
                       off(480, 60),
                       on(950, 60, 90, true),
                       off(960, 60)};
    return compiled;
  }

  static PerformanceClip marker() {
    PerformanceClip clip;
    clip.events.fill(ScheduledEvent{7, 1, EventKind::NoteOn, 3, 4, 5, 6, true});
    clip.count = 99;
    clip.length = 98;
    clip.lead = 97;
    return clip;
  }
};

TEST_F(ClipBuild, CopiesEventsAndClearsTheRestOfTheSlots) {
  const CompiledPerformance compiled = valid();
  auto clip = std::make_unique<PerformanceClip>(marker());
  ASSERT_TRUE(build_clip(compiled, *clip).ok());
  EXPECT_EQ(clip->count, 5u);
  EXPECT_EQ(clip->length, 960u);
  EXPECT_EQ(clip->lead, 10u);
  // Slots past the copied events must equal a value-initialised ScheduledEvent, so no marker
  // content survives a successful build.
  for (std::size_t i = 0; i < MAX_CLIP_EVENTS; ++i) {
    const ScheduledEvent expected = i < compiled.events.size() ? compiled.events[i] : ScheduledEvent{};
    ASSERT_EQ(clip->events[i], expected) << "slot " << i;
  }
  // The single-argument overload must produce a clip equal to the one built in place.
  const auto convenient = build_clip(compiled);
  ASSERT_TRUE(convenient.ok());
  EXPECT_TRUE(*convenient == *clip);
}

TEST_F(ClipBuild, ChecksInOrderAndLeavesTheTargetOnFailure) {
  const std::string ok = "ok";
  const std::string clip(messages::INVALID_CLIP);
  const std::string event(messages::INVALID_EVENT);
  const std::string dense(messages::DENSE_EVENTS);
  // Lets a case change one event of valid() while keeping the rest.
  const auto at = [](std::size_t index, std::function<void(ScheduledEvent&)> change) {
    return [index, change = std::move(change)](CompiledPerformance& c) { change(c.events[index]); };
  };
  // Replaces all events with plain, then wrapped, copies of one note-off at tick 100, to probe how
  // many may share a tick.
  const auto repeated = [](std::size_t plain, std::size_t wrapped) {
    return [plain, wrapped](CompiledPerformance& c) {
      c.events = std::vector<ScheduledEvent>(plain, off(100, 60));
      c.events.insert(c.events.end(), wrapped, ScheduledEvent{100, 0, EventKind::NoteOff, 0, 60, 0, 0, true});
    };
  };
  struct Case {
    const char* name;
    std::function<void(CompiledPerformance&)> change;
    std::string expected;
  };
  // Header checks come first: length within 1 to 184320, lead below length, and at most 5120
  // events. Then every event is checked: role up to 1, channel up to 15, data1, data2 and rest up
  // to 127, note-on velocity above 0, kind not 3, time within −lead to length, and no wrapped
  // event at a negative time. Ordering comes last: time going back reports the same message as
  // more than 16 events on one tick, wrapped copies included.
  const Case cases[] = {
      {"valid", [](CompiledPerformance&) {}, ok},
      {"length 0", [](CompiledPerformance& c) { c.length = 0; }, clip},
      {"length 184320", [](CompiledPerformance& c) { c.length = 184320; }, ok},
      {"length 184321", [](CompiledPerformance& c) { c.length = 184321; }, clip},
      {"lead equal to length", [](CompiledPerformance& c) { c.lead = 960; }, clip},
      {"5121 events, even before bad ones",
       [](CompiledPerformance& c) {
         // Role 9 makes every one of these events invalid, yet the event count is reported first.
         c.events.assign(5121, ScheduledEvent{0, 9, EventKind::NoteOn, 0, 0, 0, 0, false});
       },
       clip},
      {"role 2", at(1, [](ScheduledEvent& e) { e.role = 2; }), event},
      {"channel 16", at(1, [](ScheduledEvent& e) { e.channel = 16; }), event},
      {"data1 128", at(1, [](ScheduledEvent& e) { e.data1 = 128; }), event},
      {"data2 128", at(1, [](ScheduledEvent& e) { e.data2 = 128; }), event},
      {"rest 128", at(1, [](ScheduledEvent& e) { e.rest = 128; }), event},
      {"note-on of velocity 0", at(0, [](ScheduledEvent& e) { e.data2 = 0; }), event},
      {"unknown kind", at(1, [](ScheduledEvent& e) { e.kind = static_cast<EventKind>(3); }), event},
      {"before the lead-in", at(0, [](ScheduledEvent& e) { e.time = -11; }), event},
      {"past the length", at(4, [](ScheduledEvent& e) { e.time = 961; }), event},
      {"wrapped in the lead-in",
       at(0,
          [](ScheduledEvent& e) {
            e.time = -1;
            e.wrapped = true;
          }),
       event},
      {"bad event wins over bad order",
       [](CompiledPerformance& c) {
         c.events[2].time = -5;
         c.events[4].channel = 16;
       },
       event},
      {"time going back", at(2, [](ScheduledEvent& e) { e.time = -1; }), dense},
      {"16 events at one tick", repeated(16, 0), ok},
      {"17 events at one tick", repeated(17, 0), dense},
      {"wrapped copies count toward the tick", repeated(15, 2), dense},
  };
  for (const Case& c : cases) {
    CompiledPerformance compiled = valid();
    c.change(compiled);
    auto target = std::make_unique<PerformanceClip>(marker());
    const Status status = build_clip(compiled, *target);
    EXPECT_EQ(message_of(status), c.expected) << c.name;
    // A failed build must leave every slot and header field of the target untouched.
    if (!status.ok()) {
      EXPECT_TRUE(*target == marker()) << c.name << " changed the target";
    }
  }
}

}  // namespace
}  // namespace sorto
