#include "sorto/variation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

using testing::note;

Settings c_major() {
  Settings settings;
  settings.scale = Scale::Major;
  return settings;
}

struct BlockInput {
  Role role = Role::Statement;
  std::uint8_t bars = 1;
  Tick start = 0;
  bool last_sounding = false;
  std::uint64_t take = 0;
};

Result<std::vector<Candidate>> generate(const Phrase& motif, const BlockInput& block,
                                        const Settings& settings, const Harmony& harmony = {}) {
  return generate_options(motif, block.role, block.bars, block.start, block.last_sounding, block.take,
                          settings, harmony);
}

using testing::message_of;

std::string explanation(Strategy strategy) {
  return std::string(STRATEGY_EXPLANATIONS[static_cast<std::size_t>(strategy)]);
}

// Start, duration and pitch of every note: what makes two options the same to the engine.
struct Sound {
  Tick start;
  Tick duration;
  int pitch;
  bool operator==(const Sound&) const = default;
};
std::vector<Sound> sounds(const Phrase& phrase) {
  std::vector<Sound> out;
  for (const Note& n : phrase.notes) out.push_back({n.start, n.duration, n.pitch});
  return out;
}
std::vector<int> pitches(const Phrase& phrase) {
  std::vector<int> out;
  for (const Note& n : phrase.notes) out.push_back(n.pitch);
  return out;
}

// A monophonic motif with random gaps, lengths, pitches (also outside the register) and locks.
Phrase random_motif(std::mt19937& random, Tick length) {
  Phrase motif;
  motif.length = length;
  Tick at = std::uniform_int_distribution<Tick>(0, 600)(random);
  while (motif.notes.size() < 24) {
    const Tick duration = std::uniform_int_distribution<Tick>(1, 1200)(random);
    if (at + duration > length) break;
    Note n =
        note(at, duration, static_cast<std::uint8_t>(std::uniform_int_distribution<int>(30, 100)(random)),
             static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 127)(random)));
    const int lock = std::uniform_int_distribution<int>(0, 9)(random);
    n.locked = lock == 0;
    n.pitch_locked = lock == 1;
    n.rhythm_locked = lock == 2;
    motif.notes.push_back(n);
    at += duration + std::uniform_int_distribution<Tick>(0, 700)(random);
  }
  if (motif.notes.empty()) motif.notes.push_back(note(0, 240, 60));
  return motif;
}

TEST(VariationRest, SilenceWithoutLookingAtMotifOrHarmony) {
  const Phrase invalid_motif{{note(960, 960, 60), note(0, 480, 62)}, 0};
  const Harmony invalid_harmony{3840, {}};
  const auto result = generate(invalid_motif, {Role::Rest, 3}, c_major(), invalid_harmony);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ(result->front(),
            (Candidate{Strategy::Silence, explanation(Strategy::Silence), Phrase{{}, 3 * 3840}}));

  Settings six_four = c_major();
  six_four.meter = Meter{6, 4};
  EXPECT_EQ(message_of(generate(invalid_motif, {Role::Rest, 3}, six_four)), messages::METER);
}

TEST(VariationErrors, FirstFailedCheckWins) {
  const Phrase motif{{note(0, 960, 60)}, 3840};
  Phrase crowded;
  crowded.length = MAX_PHRASE_TICKS;
  for (Tick i = 0; i < 300; ++i) crowded.notes.push_back(note(i * 10, 10, 60));
  Phrase dense;  // 256 notes in half a bar
  dense.length = 1920;
  for (Tick i = 0; i < 256; ++i) dense.notes.push_back(note(i * 7, 7, 60));
  Settings narrow = c_major();
  narrow.low = narrow.high = 61;
  Settings wide_reach = c_major();
  wide_reach.variation = 101;

  struct Case {
    const char* name;
    Phrase motif;
    std::uint8_t bars;
    Settings settings;
    Harmony harmony;
    std::string expected;
  };
  const Case cases[] = {
      {"settings before motif", crowded, 1, narrow, {}, std::string(messages::EMPTY_REGISTER)},
      {"settings range", motif, 1, wide_reach, {}, std::string(messages::SETTINGS_RANGE)},
      {"motif of 300 notes", crowded, 1, c_major(), {}, std::string(messages::NOTE_COUNT)},
      {"empty motif", Phrase{{}, 3840}, 1, c_major(), {}, std::string(messages::NOTE_COUNT)},
      {"motif before harmony", Phrase{{note(0, 960, 60)}, 0}, 1, c_major(), Harmony{3840, {}},
       std::string(messages::PHRASE_LENGTH)},
      {"harmony", motif, 1, c_major(), Harmony{3840, {}}, std::string(messages::EMPTY_HARMONY_LENGTH)},
      {"4096 tiled notes", dense, 8, c_major(), {}, std::string(messages::MOTIF_TOO_DENSE)},
      {"2048 tiled notes", dense, 4, c_major(), {}, "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of(generate(c.motif, {Role::Answer, c.bars}, c.settings, c.harmony)), c.expected)
        << c.name;
  }
}

TEST(VariationTiling, CopiesBackToBackAndTrimsAtTheBlockEnd) {
  const Phrase motif{{note(0, 960, 60), note(1920, 1920, 64)}, 3840};
  EXPECT_EQ(sounds(tile_motif(motif, 7680)),
            (std::vector<Sound>{{0, 960, 60}, {1920, 1920, 64}, {3840, 960, 60}, {5760, 1920, 64}}));
  EXPECT_EQ(tile_motif(motif, 7680).length, 7680u);

  // A motif longer than the block: the crossing note is cut, the rest of the copy ends tiling.
  const Phrase long_motif{{note(0, 960, 60), note(2880, 1920, 62), note(4800, 960, 64)}, 7680};
  EXPECT_EQ(sounds(tile_motif(long_motif, 3840)), (std::vector<Sound>{{0, 960, 60}, {2880, 960, 62}}));

  // Copies follow the motif's length, not the bar; a copy starting before the end still plays.
  const Phrase three_beats{{note(0, 960, 60), note(960, 480, 62)}, 2880};
  EXPECT_EQ(sounds(tile_motif(three_beats, 3840)),
            (std::vector<Sound>{{0, 960, 60}, {960, 480, 62}, {2880, 960, 60}}));
}

TEST(VariationTiling, LockedTimingCannotBeCutSoTheNoteIsLeftOut) {
  Phrase motif{{note(0, 960, 60), note(2880, 1920, 62)}, 7680};
  for (const bool rhythm_lock : {false, true}) {
    motif.notes[1].locked = !rhythm_lock;
    motif.notes[1].rhythm_locked = rhythm_lock;
    const auto result = generate(motif, {Role::Statement, 1}, c_major());
    ASSERT_TRUE(result.ok());
    for (const Candidate& option : *result) {
      for (const Note& n : option.phrase.notes) EXPECT_NE(n.start, 2880u) << "rhythm lock " << rhythm_lock;
    }
  }
  motif.notes[1].locked = motif.notes[1].rhythm_locked = false;
  const auto result = generate(motif, {Role::Statement, 1}, c_major());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(sounds(result->front().phrase), (std::vector<Sound>{{0, 960, 60}, {2880, 960, 62}}));
}

TEST(VariationTiling, BlockShorterThanTheFirstOnsetOffersAnEmptyQuote) {
  const Phrase motif{{note(4800, 960, 60)}, 7680};
  const auto result = generate(motif, {Role::Answer, 1}, c_major());
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ(result->front(), (Candidate{Strategy::Quote, explanation(Strategy::Quote), Phrase{{}, 3840}}));
}

// The expected phrases below were worked out by hand from the rules. With seed 42, take 0 and
// bar 0 the variants drawn per slot are: NewRhythm 1 1 1, FragmentAnswer 0 1 2, NegativeSpace
// 1 0 2, CallResponse 2 1 0, HarmonicReturn 0 0 1, ChangedEnding 2 0 2, LaterPeak 0 0 1,
// DelayedResolution 2 0 2. C major, register 48-84, variation 55: displacement 372 ticks.
// The golden velocities below follow from motif notes of velocity 100.
constexpr std::uint8_t MOTIF_VELOCITY = 100;

TEST(VariationGolden, OneNoteStatement) {
  const Phrase motif{{note(0, 960, 60, MOTIF_VELOCITY)}, 3840};
  const auto result = generate(motif, {Role::Statement, 1}, c_major());
  ASSERT_TRUE(result.ok());
  // The pool ends up as Quote, NewRhythm [0,480) 59, FragmentAnswer [372,852) 59, CallResponse
  // [372,1332) 59, ChangedEnding [0,960) 59 (it took CallResponse's place), ChangedEnding
  // [0,960) 55 and DelayedResolution [0,960) 62. The last note of a Statement avoids C.
  ASSERT_EQ(result->size(), 3u);
  EXPECT_EQ((*result)[0], (Candidate{Strategy::Quote, explanation(Strategy::Quote), motif}));
  EXPECT_EQ((*result)[1], (Candidate{Strategy::ChangedEnding, explanation(Strategy::ChangedEnding),
                                     Phrase{{note(0, 960, 55, 105)}, 3840}}));
  EXPECT_EQ((*result)[2], (Candidate{Strategy::NewRhythm, explanation(Strategy::NewRhythm),
                                     Phrase{{note(0, 480, 59, 105)}, 3840}}));
}

TEST(VariationGolden, ChangedEndingStepsTheSecondHalfDown) {
  Settings settings = c_major();
  settings.preserve_rhythm = true;
  const Phrase motif{{note(0, 960, 60, MOTIF_VELOCITY), note(960, 960, 62, MOTIF_VELOCITY),
                      note(1920, 960, 64, MOTIF_VELOCITY), note(2880, 960, 65, MOTIF_VELOCITY)},
                     3840};
  const auto result = generate(motif, {Role::Statement, 1}, settings);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 3u);
  EXPECT_EQ((*result)[0].strategy, Strategy::Quote);
  // Variant 2 steps the last two notes down three degrees to 59 and 60; the last note may not
  // rest on C and may not fall below 59, so it becomes 59. Variant 0 steps down one degree.
  EXPECT_EQ((*result)[1].strategy, Strategy::ChangedEnding);
  EXPECT_EQ(pitches((*result)[1].phrase), (std::vector<int>{60, 62, 59, 59}));
  EXPECT_EQ((*result)[2].strategy, Strategy::ChangedEnding);
  EXPECT_EQ(pitches((*result)[2].phrase), (std::vector<int>{60, 62, 62, 64}));
  EXPECT_EQ((*result)[1].phrase.notes[1].velocity, 105) << "on the beat, not closing";
}

TEST(VariationGolden, ReturnKeepsAnchorsOfNegativeSpace) {
  const std::uint8_t scale[] = {60, 62, 64, 65, 67, 69, 71};
  Phrase motif{{}, 3840};
  for (Tick i = 0; i < 7; ++i) motif.notes.push_back(note(i * 480, 480, scale[i], MOTIF_VELOCITY));
  const auto result = generate(motif, {Role::Return, 1}, c_major());
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 3u);
  // HarmonicReturn sounds exactly like the Quote and, being primary, takes its place.
  EXPECT_EQ((*result)[0].strategy, Strategy::HarmonicReturn);
  EXPECT_EQ(sounds((*result)[0].phrase), sounds(motif));
  // Closing lowers velocities by 3 after the beat accent of +5 / -5.
  EXPECT_EQ((*result)[0].phrase.notes[0].velocity, 102);
  EXPECT_EQ((*result)[0].phrase.notes[1].velocity, 92);
  // Variant 0 keeps indices 0, 3, 6 (farthest from the motif); variant 1 keeps 0, 2, 5, 6 and
  // wins the tie against variant 2 (0, 1, 4, 6) by coming first.
  EXPECT_EQ((*result)[1].strategy, Strategy::NegativeSpace);
  EXPECT_EQ(pitches((*result)[1].phrase), (std::vector<int>{60, 65, 71}));
  EXPECT_EQ((*result)[2].strategy, Strategy::NegativeSpace);
  EXPECT_EQ(pitches((*result)[2].phrase), (std::vector<int>{60, 64, 69, 71}));
}

TEST(VariationGolden, StrongNotesFollowTheChordAndTheContour) {
  // With the rhythm kept, NewRhythm only snaps to the scale and re-pitches strong notes; in a
  // Statement it is always offered. Quarter notes on the beats of one bar, one chord throughout.
  struct Case {
    const char* name;
    std::uint16_t tones;
    bool preserve_contour;
    std::vector<std::uint8_t> motif;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // 67 falls to D 62; 69 must then stay at or above that new 62 (not the old 67) and below
      // 71, which leaves 62. The last note avoids the chord and keeps its B.
      {"rising after a re-pitched note", 0x004, true, {67, 69, 71}, {62, 62, 71}},
      {"without contour the nearest D wins", 0x004, false, {67, 69, 71}, {62, 74, 71}},
      // 62 is as far from C as from E: the lower wins. The last note may not rise above 64 and
      // may not be C or E, so it drops to D.
      {"ties go down", 0x011, true, {62, 65, 64}, {60, 64, 62}},
      // Equal neighbours pin 62 in place although C is near; only the last note moves, off C.
      {"equal neighbours stay equal", 0x001, true, {62, 62, 72}, {62, 62, 71}},
  };
  for (const Case& c : cases) {
    Settings settings = c_major();
    settings.preserve_rhythm = true;
    settings.preserve_contour = c.preserve_contour;
    Phrase motif{{}, 3840};
    for (std::size_t i = 0; i < c.motif.size(); ++i) motif.notes.push_back(note(960 * i, 960, c.motif[i]));
    const Harmony harmony{3840, {HarmonySpan{0, 3840, c.tones, 50}}};
    const auto result = generate(motif, {Role::Statement, 1}, settings, harmony);
    ASSERT_TRUE(result.ok());
    const auto new_rhythm = std::find_if(
        result->begin(), result->end(), [](const Candidate& o) { return o.strategy == Strategy::NewRhythm; });
    ASSERT_NE(new_rhythm, result->end()) << c.name;
    EXPECT_EQ(pitches(new_rhythm->phrase), c.expected) << c.name;
  }
}

TEST(VariationGolden, CallResponseLengthensWhatMovesPastTheMiddle) {
  // The last sounding Answer closes, so nothing is dropped. Variant 2 (the first try) moves the
  // note 372 ticks later, past the middle, where it gains half a beat; it must resolve to C.
  const Phrase motif{{note(1800, 900, 64)}, 3840};
  const auto result = generate(motif, {Role::Answer, 1, 0, true}, c_major());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->front().strategy, Strategy::CallResponse);
  EXPECT_EQ(sounds(result->front().phrase), (std::vector<Sound>{{2172, 1380, 60}}));
}

TEST(VariationGolden, ReplacementKeepsTheOlderOptionsPlace) {
  // Fragment variant 1 comes before any CallResponse and sounds like CallResponse variant 1, so
  // that CallResponse takes the fragment's earlier place and becomes the Answer's first pick.
  const Phrase motif{{note(1800, 480, 64)}, 3840};
  const auto result = generate(motif, {Role::Answer, 1, 0, true}, c_major());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->front().strategy, Strategy::CallResponse);
  EXPECT_EQ(sounds(result->front().phrase), (std::vector<Sound>{{1428, 480, 60}}));
}

TEST(VariationGolden, FragmentKeepsHalfOfALongerMotif) {
  // Half of the two-bar motif reaches past the one-bar block, so the fragment drops nothing.
  const Phrase motif{{note(0, 960, 60), note(1920, 960, 64)}, 7680};
  const auto result = generate(motif, {Role::Departure, 1}, c_major());
  ASSERT_TRUE(result.ok());
  const auto fragment = std::find_if(result->begin(), result->end(), [](const Candidate& o) {
    return o.strategy == Strategy::FragmentAnswer;
  });
  ASSERT_NE(fragment, result->end());
  const std::vector<std::vector<Sound>> variants = {{{372, 480, 60}, {1548, 480, 64}},
                                                    {{0, 480, 60}, {2292, 480, 64}}};
  EXPECT_NE(std::find(variants.begin(), variants.end(), sounds(fragment->phrase)), variants.end());
}

TEST(VariationGolden, ClosingAnswerHoldsNothingBack) {
  // Closing, DelayedResolution takes no step and sounds like the CallResponse, which took the
  // Quote's place; both ChangedEnding variants follow, resolved to C within the contour.
  Settings settings = c_major();
  settings.preserve_rhythm = true;
  const Phrase motif{{note(0, 960, 64), note(960, 960, 65), note(1920, 960, 67), note(2880, 960, 60)}, 3840};
  const auto result = generate(motif, {Role::Answer, 1, 0, true}, settings);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 3u);
  EXPECT_EQ((*result)[0].strategy, Strategy::CallResponse);
  EXPECT_EQ(pitches((*result)[0].phrase), (std::vector<int>{64, 65, 67, 60}));
  EXPECT_EQ((*result)[1].strategy, Strategy::ChangedEnding);
  EXPECT_EQ(pitches((*result)[1].phrase), (std::vector<int>{64, 65, 62, 60}));
  EXPECT_EQ((*result)[2].strategy, Strategy::ChangedEnding);
  EXPECT_EQ(pitches((*result)[2].phrase), (std::vector<int>{64, 65, 65, 60}));
}

TEST(VariationSelection, StatementAlwaysOpensWithTheQuote) {
  std::mt19937 random(7);
  Settings settings = c_major();
  for (std::uint64_t take = 0; take < 12; ++take) {
    settings.seed = take * 31;
    const Phrase motif = random_motif(random, 3840);
    const auto result =
        generate(motif, {Role::Statement, 2, static_cast<Tick>(3840 * take), take % 3 == 0, take}, settings);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->front().strategy, Strategy::Quote);
    EXPECT_EQ(result->front().phrase, tile_motif(motif, 7680));
  }
}

TEST(VariationSelection, PreservedRhythmMergesNewRhythmWithTheQuote) {
  Settings settings = c_major();
  settings.preserve_rhythm = true;
  const Phrase motif{{note(0, 480, 64), note(960, 480, 65), note(1440, 960, 67), note(2880, 480, 64)}, 3840};
  const Phrase tiled = tile_motif(motif, 7680);

  const auto statement = generate(motif, {Role::Statement, 2}, settings);
  const auto departure = generate(motif, {Role::Departure, 2}, settings);
  ASSERT_TRUE(statement.ok());
  ASSERT_TRUE(departure.ok());
  for (const auto* result : {&statement, &departure}) {
    for (const Candidate& option : **result) {
      ASSERT_EQ(option.phrase.notes.size(), tiled.notes.size());
      for (std::size_t i = 0; i < tiled.notes.size(); ++i) {
        EXPECT_EQ(option.phrase.notes[i].start, tiled.notes[i].start);
        EXPECT_EQ(option.phrase.notes[i].duration, tiled.notes[i].duration);
      }
    }
  }
  EXPECT_EQ(statement->front().strategy, Strategy::Quote);
  for (const Candidate& option : *statement) EXPECT_NE(option.strategy, Strategy::NewRhythm);
  // In a Departure the Quote is nobody's favourite, so NewRhythm takes its place in the pool.
  const auto new_rhythm = std::find_if(departure->begin(), departure->end(),
                                       [](const Candidate& c) { return c.strategy == Strategy::NewRhythm; });
  ASSERT_NE(new_rhythm, departure->end());
  EXPECT_EQ(sounds(new_rhythm->phrase), sounds(tiled));
  for (const Candidate& option : *departure) EXPECT_NE(option.strategy, Strategy::Quote);
}

TEST(VariationLocks, LockedNotesPassThroughEveryOption) {
  Phrase motif{{note(0, 480, 60), note(480, 700, 73, 50), note(1440, 480, 62), note(1920, 960, 61, 70),
                note(2880, 900, 66)},
               3840};
  motif.notes[1].locked = true;
  motif.notes[3].pitch_locked = true;
  motif.notes[4].rhythm_locked = true;
  Harmony harmony = default_progression(0, Scale::Major, Meter{4, 4});
  for (const Role role : {Role::Statement, Role::Answer, Role::Departure, Role::Return}) {
    for (std::uint64_t take = 0; take < 4; ++take) {
      const auto result = generate(motif, {role, 2, 0, take == 3, take}, c_major(), harmony);
      ASSERT_TRUE(result.ok());
      for (const Candidate& option : *result) {
        const auto& notes = option.phrase.notes;
        for (const Tick copy : {0u, 3840u}) {
          Note locked = motif.notes[1];
          locked.start += copy;
          EXPECT_NE(std::find(notes.begin(), notes.end(), locked), notes.end())
              << STRATEGY_NAMES[static_cast<std::size_t>(option.strategy)];
          const auto rhythm = std::find_if(notes.begin(), notes.end(), [&](const Note& n) {
            return n.start == 2880 + copy && n.duration == 900 && n.rhythm_locked;
          });
          EXPECT_NE(rhythm, notes.end()) << STRATEGY_NAMES[static_cast<std::size_t>(option.strategy)];
        }
        for (const Note& n : notes) {
          if (n.pitch_locked) {
            EXPECT_EQ(n.pitch, 61);
          }
        }
      }
    }
  }
}

TEST(VariationHarmony, StrongNotesLandOnTheChordSoundingAtTheirPosition) {
  Settings settings = c_major();
  settings.preserve_contour = false;
  const Harmony harmony = default_progression(0, Scale::Major, Meter{4, 4});
  const std::uint16_t key = 0b1010'1011'0101;
  std::mt19937 random(11);
  for (int round = 0; round < 24; ++round) {
    Phrase motif = random_motif(random, 3840 * (1 + round % 2));
    for (Note& n : motif.notes) n.locked = n.pitch_locked = false;
    const BlockInput block{static_cast<Role>(round % 4), static_cast<std::uint8_t>(1 + round % 3),
                           static_cast<Tick>(3840 * (round % 7)), round % 5 == 0,
                           static_cast<std::uint64_t>(round)};
    settings.ending = round % 2 == 0 ? Ending::Resolve : Ending::Open;
    const auto result = generate(motif, block, settings, harmony);
    ASSERT_TRUE(result.ok());
    for (const Candidate& option : *result) {
      if (option.strategy == Strategy::Quote) {
        EXPECT_EQ(option.explanation, explanation(Strategy::Quote));
        continue;
      }
      EXPECT_EQ(option.explanation, explanation(option.strategy) + std::string(HARMONY_SUFFIX));
      const auto& notes = option.phrase.notes;
      for (std::size_t k = 0; k < notes.size(); ++k) {
        const Tick position = notes[k].start + block.start;
        const bool last = k + 1 == notes.size();
        if (position % 960 != 0 && !last) continue;
        const HarmonySpan* span = span_at(harmony, position);
        ASSERT_NE(span, nullptr);
        const bool avoid_rest =
            last && (block.last_sounding
                         ? settings.ending == Ending::Open
                         : option.strategy == Strategy::DelayedResolution || block.role == Role::Statement);
        const bool chord_tone = (span->tones >> (notes[k].pitch % 12)) & 1u;
        const bool in_key = (key >> (notes[k].pitch % 12)) & 1u;
        if (avoid_rest) {
          EXPECT_TRUE(in_key && !chord_tone) << "round " << round << " note " << k;
        } else {
          EXPECT_TRUE(chord_tone) << "round " << round << " note " << k;
        }
      }
    }
  }
}

TEST(VariationHarmony, WithoutHarmonyOnlyTheLastNoteSeeksOrAvoidsTheRoot) {
  // Quarter notes on every beat, in C major and inside the register, so the scale steps keep
  // them and any change comes from the strong-note pass. The block cuts the two-bar motif after
  // its first bar: the block ends on C while the motif ends on D.
  Settings settings = c_major();
  settings.preserve_rhythm = true;
  settings.preserve_contour = false;
  const Phrase motif{
      {note(0, 960, 67), note(960, 960, 64), note(1920, 960, 65), note(2880, 960, 72), note(3840, 960, 62)},
      7680};
  struct Case {
    const char* name;
    bool last_sounding;
    Ending ending;
    int last_pitch;  // of the HarmonicReturn option
  };
  const Case cases[] = {
      {"not the last block: untouched", false, Ending::Resolve, 72},
      {"Resolve: the root nearest to the motif's last pitch", true, Ending::Resolve, 60},
      {"Open: the nearest scale pitch off the root", true, Ending::Open, 71},
  };
  for (const Case& c : cases) {
    settings.ending = c.ending;
    const auto result = generate(motif, {Role::Return, 1, 0, c.last_sounding}, settings);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result->front().strategy, Strategy::HarmonicReturn) << c.name;
    EXPECT_EQ(result->front().explanation, explanation(Strategy::HarmonicReturn)) << c.name;
    EXPECT_EQ(pitches(result->front().phrase), (std::vector<int>{67, 64, 65, c.last_pitch})) << c.name;
  }
}

TEST(VariationProperties, OptionsAlwaysFitTheirBlockAndRepeat) {
  std::mt19937 random(3);
  const Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {7, 8}, {12, 8}, {5, 4}};
  const Harmony progression = default_progression(9, Scale::Minor, Meter{4, 4});
  int differing_takes = 0;
  for (int round = 0; round < 60; ++round) {
    Settings settings;
    settings.meter = meters[round % 6];
    settings.scale = static_cast<Scale>(round % 7);
    settings.root = static_cast<std::uint8_t>(round % 12);
    settings.variation = static_cast<std::uint8_t>(round * 17 % 101);
    settings.preserve_rhythm = round % 4 == 1;
    settings.preserve_contour = round % 3 != 2;
    settings.ending = round % 2 == 0 ? Ending::Resolve : Ending::Open;
    settings.low = static_cast<std::uint8_t>(40 + round % 20);
    settings.high = static_cast<std::uint8_t>(settings.low + 5 + round % 30);
    settings.seed = 0x9E3779B97F4A7C15u * static_cast<std::uint64_t>(round);
    const Tick bar = bar_ticks(settings.meter);
    const Phrase motif = random_motif(random, bar * (1 + round % 3));
    const BlockInput block{static_cast<Role>(round % 4), static_cast<std::uint8_t>(1 + round % 4),
                           bar * static_cast<Tick>(round % 9), round % 6 == 0,
                           static_cast<std::uint64_t>(round % 5)};
    const Harmony harmony = round % 2 == 0 ? progression : Harmony{};
    const Tick length = block.bars * bar;

    const auto first = generate(motif, block, settings, harmony);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_GE(first->size(), 1u);
    ASSERT_LE(first->size(), 3u);
    for (const Candidate& option : *first) {
      EXPECT_EQ(option.phrase.length, length);
      EXPECT_TRUE(validate_phrase(option.phrase, MAX_BLOCK_NOTES, false).ok()) << "round " << round;
    }
    const auto again = generate(motif, block, settings, harmony);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first) << "round " << round;

    BlockInput next_take = block;
    ++next_take.take;
    const auto other = generate(motif, next_take, settings, harmony);
    ASSERT_TRUE(other.ok());
    if (*other != *first) ++differing_takes;
  }
  // Another take differs in general, not always: a short motif often leaves too few choices.
  EXPECT_GE(differing_takes, 15);
}

TEST(VariationSeed, TakeAndBarIndexShiftTheSeed) {
  // Without harmony a block's place only matters through the seed: one take more is the seed
  // plus 1000003, one bar later the seed plus 15485863, all wrapping at 64 bits.
  std::mt19937 random(5);
  struct Case {
    std::uint64_t seed;
    std::uint64_t take;
    Tick bar;
  };
  const Case cases[] = {
      {5, 1, 0}, {5, 0, 1}, {5, 3, 2}, {~std::uint64_t{0} - 10, 0, 7}, {~std::uint64_t{0}, 9, 0}};
  for (const Case& c : cases) {
    const Phrase motif = random_motif(random, 3840);
    for (const Role role : {Role::Statement, Role::Departure}) {
      Settings moved = c_major();
      moved.meter = Meter{3, 4};
      moved.seed = c.seed;
      Settings shifted = moved;
      shifted.seed = c.seed + c.take * 1000003u + std::uint64_t{c.bar} * 15485863u;
      const auto expected = generate(motif, {role, 2, 0, false, 0}, shifted);
      const auto actual = generate(motif, {role, 2, c.bar * 2880, false, c.take}, moved);
      ASSERT_TRUE(expected.ok());
      ASSERT_TRUE(actual.ok());
      EXPECT_EQ(*actual, *expected) << "take " << c.take << " bar " << c.bar;
    }
  }
}

TEST(VariationPreferences, RolesAndTheirStrategies) {
  EXPECT_TRUE(is_primary(Role::Statement, Strategy::Quote));
  EXPECT_TRUE(is_secondary(Role::Return, Strategy::Quote));
  EXPECT_FALSE(is_secondary(Role::Return, Strategy::HarmonicReturn));
  EXPECT_TRUE(is_primary(Role::Rest, Strategy::Silence));
  EXPECT_TRUE(is_secondary(Role::Rest, Strategy::Silence));
  const RolePreference answer = role_preference(Role::Answer);
  EXPECT_EQ(answer.primary, Strategy::CallResponse);
  EXPECT_EQ(answer.secondary_a, Strategy::ChangedEnding);
  EXPECT_EQ(answer.secondary_b, Strategy::DelayedResolution);
  const RolePreference departure = role_preference(Role::Departure);
  EXPECT_EQ(departure.primary, Strategy::LaterPeak);
  EXPECT_EQ(departure.secondary_a, Strategy::NewRhythm);
  EXPECT_EQ(departure.secondary_b, Strategy::FragmentAnswer);
}

}  // namespace
}  // namespace sorto
