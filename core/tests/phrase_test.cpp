/*
 * Table-driven checks of phrase, meter and settings validation and of scale stepping. Validation
 * rows compare message_of's result with a message constant, or with "ok" for a passing status, and
 * stream the row name so a failure points at its row. The scale tests run scale_step and
 * ScaleTable side by side, then check the table's nearest_index against a brute-force
 * nearest-pitch search.
 */
#include "sorto/phrase.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

using testing::note;

using testing::message_of;

// Limits are tested from both sides: MAX_PHRASE_TICKS passes and one tick more fails, and a note
// ending exactly at the phrase length passes while one ending a tick later fails. The zero-length
// rows show the length check wins even when empty phrases are allowed.
TEST(PhraseValidation, CountsLengthsAndNoteValues) {
  const std::string count(messages::NOTE_COUNT);
  const std::string length(messages::PHRASE_LENGTH);
  const std::string values(messages::NOTE_VALUES);
  const std::string overlap(messages::OVERLAP);
  struct Case {
    const char* name;
    std::vector<Note> notes;
    Tick length;
    std::size_t ceiling;
    bool allow_empty;
    std::string expected;
  };
  // The saturation row starts at 0xFFFFFF00 and lasts 0x200 ticks; a 32-bit end that wrapped would
  // come to 0x100, inside 3840, so only a saturated end is rejected. A note stored before its
  // predecessor counts as an overlap, so notes must be in onset order.
  const Case cases[] = {
      {"longest length", {note(0, 960)}, MAX_PHRASE_TICKS, 256, false, "ok"},
      {"one tick too long", {note(0, 960)}, MAX_PHRASE_TICKS + 1, 256, false, length},
      {"zero length", {note(0, 960)}, 0, 256, false, length},
      {"zero length even when empty is allowed", {}, 0, 2048, true, length},
      {"empty allowed", {}, 3840, 2048, true, "ok"},
      {"empty not allowed", {}, 3840, 2048, false, count},
      {"velocity 0", {note(0, 960, 60, 0)}, 3840, 256, false, values},
      {"velocity 128", {note(0, 960, 60, 128)}, 3840, 256, false, values},
      {"pitch 128", {note(0, 960, 128)}, 3840, 256, false, values},
      {"duration 0", {note(0, 0)}, 3840, 256, false, values},
      {"ends one past the length", {note(2880, 961)}, 3840, 256, false, values},
      {"ends exactly at the length", {note(2880, 960)}, 3840, 256, false, "ok"},
      {"end saturates instead of wrapping", {note(0xFFFFFF00u, 0x200)}, 3840, 256, false, values},
      {"back to back", {note(0, 960), note(960, 960)}, 3840, 256, false, "ok"},
      {"one tick early", {note(0, 960), note(959, 960)}, 3840, 256, false, overlap},
      {"reverse order", {note(960, 480), note(0, 480)}, 3840, 256, false, overlap},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of(validate_phrase(Phrase{c.notes, c.length}, c.ceiling, c.allow_empty)), c.expected)
        << c.name;
  }
}

// 257 back-to-back 10-tick notes end at 2570, so only their count can fail; with one fewer the
// phrase passes.
TEST(PhraseValidation, NoteCeiling) {
  Phrase phrase;
  phrase.length = MAX_PHRASE_TICKS;
  for (Tick i = 0; i < 257; ++i) phrase.notes.push_back(note(i * 10, 10));
  EXPECT_EQ(message_of(validate_phrase(phrase, MAX_MOTIF_NOTES, false)), messages::NOTE_COUNT);
  phrase.notes.pop_back();
  EXPECT_TRUE(validate_phrase(phrase, MAX_MOTIF_NOTES, false).ok());
}

// 4/4 is 4 × 960 = 3840 ticks and 6/8 is 6 × 480 = 2880. Beats are 960 for quarter-note meters, a
// dotted quarter of 1440 for 6/8 and 12/8, and an eighth of 480 for 7/8.
TEST(Meter, TicksBeatsAndLabels) {
  struct Case {
    Meter meter;
    Tick bar;
    Tick beat;
    const char* label;
  };
  const Case cases[] = {
      {{2, 4}, 1920, 960, "2/4"},    {{3, 4}, 2880, 960, "3/4"},  {{4, 4}, 3840, 960, "4/4"},
      {{5, 4}, 4800, 960, "5/4"},    {{6, 8}, 2880, 1440, "6/8"}, {{7, 8}, 3360, 480, "7/8"},
      {{12, 8}, 5760, 1440, "12/8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bar_ticks(c.meter), c.bar) << c.label;
    EXPECT_EQ(beat_ticks(c.meter), c.beat) << c.label;
    EXPECT_EQ(meter_label(c.meter), c.label);
    EXPECT_TRUE(validate_meter(c.meter.beats, c.meter.unit).ok()) << c.label;
  }
  // Rounds up with a floor of one bar. 4294967295 / 3840 is 1118481 remainder 255, so the expected
  // 1118482 also shows that rounding up near the 32-bit maximum does not wrap.
  EXPECT_EQ(bars_for_ticks({4, 4}, 0), 1u);
  EXPECT_EQ(bars_for_ticks({4, 4}, 3840), 1u);
  EXPECT_EQ(bars_for_ticks({4, 4}, 3841), 2u);
  EXPECT_EQ(bars_for_ticks({4, 4}, 0xFFFFFFFFu), 1118482u);
  for (const Meter bad : {Meter{6, 4}, Meter{9, 8}, Meter{3, 8}, Meter{4, 0}}) {
    EXPECT_EQ(message_of(validate_meter(bad.beats, bad.unit)), messages::METER) << meter_label(bad);
  }
}

TEST(SettingsValidation, RangesAndRegister) {
  const std::string range(messages::SETTINGS_RANGE);
  const std::string empty(messages::EMPTY_REGISTER);
  struct Case {
    const char* name;
    Settings settings;
    std::string expected;
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"defaults", Settings{}, "ok"},
      {"C sharp alone in C minor", with([](Settings& s) { s.low = s.high = 61; }), empty},
      {"C alone", with([](Settings& s) { s.low = s.high = 60; }), "ok"},
      {"high 128", with([](Settings& s) { s.high = 128; }), range},
      {"root 12", with([](Settings& s) { s.root = 12; }), range},
      {"variation 101", with([](Settings& s) { s.variation = 101; }), range},
      {"low above high", with([](Settings& s) {
         s.low = 70;
         s.high = 69;
       }),
       range},
      {"meter first", with([](Settings& s) {
         // Both the meter and the root are invalid and the meter message is expected, so the meter
         // is checked first.
         s.meter = {9, 8};
         s.root = 12;
       }),
       std::string(messages::METER)},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(validate_settings(c.settings)), c.expected) << c.name;
}

TEST(ScaleStep, NearestPitchThenSteps) {
  Settings c_major;
  c_major.scale = Scale::Major;
  c_major.low = 60;
  c_major.high = 72;
  struct Case {
    std::uint8_t pitch;
    std::int16_t steps;
    std::uint8_t expected;
  };
  // In C major over 60 to 72, 61 and 66 lie midway between two scale pitches and snap down; steps
  // then move along the scale and clamp at the register ends: 61 +1 gives 62, 64 −2 gives 60, 71
  // +5 gives 72, 72 −100 gives 60.
  const Case cases[] = {
      {61, 0, 60},    {61, 1, 62},  {40, 0, 60}, {71, 5, 72},
      {72, -100, 60}, {127, 0, 72}, {66, 0, 65}, {64, -2, 60},
  };
  const ScaleTable table(c_major);
  for (const Case& c : cases) {
    EXPECT_EQ(scale_step(c_major, c.pitch, c.steps), c.expected) << int(c.pitch) << " " << c.steps;
    EXPECT_EQ(table.step(c.pitch, c.steps), c.expected);
  }
}

TEST(ScaleStep, TableAgreesWithPlainSearchEverywhere) {
  // The precomputed nearest-pitch table must give the same answer as the plain definition.
  for (int scale = 0; scale < 7; ++scale) {
    for (int root = 0; root < 12; root += 5) {
      Settings s;
      s.scale = static_cast<Scale>(scale);
      s.root = static_cast<std::uint8_t>(root);
      s.low = 41;
      s.high = 77;
      const auto pitches = scale_pitches(s);
      const ScaleTable table(s);
      ASSERT_EQ(table.size(), pitches.size());
      for (int p = 0; p < 128; ++p) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < pitches.size(); ++i) {
          // Strict < keeps the earlier index on a tie, so the table must break ties the same way.
          if (std::abs(pitches[i] - p) < std::abs(pitches[best] - p)) best = i;
        }
        EXPECT_EQ(table.nearest_index(static_cast<std::uint8_t>(p)), best)
            << scale << " " << root << " " << p;
      }
    }
  }
}

// Membership is taken relative to the root: with root 2, 71 is in Dorian and 70 is not.
TEST(Scale, MembershipFollowsRoot) {
  Settings d_dorian;
  d_dorian.root = 2;
  d_dorian.scale = Scale::Dorian;
  EXPECT_TRUE(in_scale(d_dorian, 62));
  EXPECT_TRUE(in_scale(d_dorian, 71));   // B, the raised sixth
  EXPECT_FALSE(in_scale(d_dorian, 70));  // B flat
  EXPECT_EQ(scale_intervals(Scale::Pentatonic), (std::vector<std::uint8_t>{0, 3, 5, 7, 10}));
  Settings empty;
  empty.low = 70;
  empty.high = 60;
  EXPECT_TRUE(scale_pitches(empty).empty());
}

}  // namespace
}  // namespace sorto
