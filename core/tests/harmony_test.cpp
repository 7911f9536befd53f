/*
 * Exercises the harmony calls: validate_harmony's limits on length, span count, overlap, tone
 * masks and bass; span_at, which wraps ticks past the length; import_harmony, which turns notes
 * into spans; default_progression; and chord editing. Spans read as start, duration, tone mask and
 * bass, where bit n of the mask is pitch class n, so 0x091 sets bits 0, 4 and 7.
 */
#include "sorto/harmony.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

using testing::message_of;

using testing::note;

TEST(HarmonyValidation, Cases) {
  const std::string size(messages::HARMONY_SIZE);
  const std::string regions(messages::HARMONY_REGIONS);
  struct Case {
    const char* name;
    Tick length;
    std::vector<HarmonySpan> spans;
    std::string expected;
  };
  // The 3839 case starts its second span one tick before the first ends, 0x1000 is bit 12, past
  // the twelve pitch classes, and 100 plus 0xFFFFFFFF must not wrap to an end inside the length.
  const Case cases[] = {
      {"empty", 0, {}, "ok"},
      {"no spans but a length", 3840, {}, std::string(messages::EMPTY_HARMONY_LENGTH)},
      {"back to back", 7680, {{0, 3840, 0x091, 48}, {3840, 3840, 0x091, 48}}, "ok"},
      {"one tick overlap", 7680, {{0, 3840, 0x091, 48}, {3839, 3840, 0x091, 48}}, regions},
      {"zero length with spans", 0, {{0, 1, 1, 48}}, size},
      {"too long", MAX_PHRASE_TICKS + 1, {{0, 1, 1, 48}}, size},
      {"past the length", 3840, {{0, 3841, 1, 48}}, regions},
      {"empty tones", 3840, {{0, 3840, 0, 48}}, regions},
      {"tone above B", 3840, {{0, 3840, 0x1000, 48}}, regions},
      {"bass 128", 3840, {{0, 3840, 1, 128}}, regions},
      {"zero duration", 3840, {{0, 0, 1, 48}}, regions},
      {"end saturates", 3840, {{100, 0xFFFFFFFFu, 1, 48}}, regions},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(validate_harmony(Harmony{c.length, c.spans})), c.expected) << c.name;
}

// 256 one-tick spans still validate; the 257th gives the size message though every span fits in
// the length.
TEST(HarmonyValidation, SpanLimit) {
  Harmony harmony;
  harmony.length = 3840;
  for (Tick i = 0; i < 256; ++i) harmony.spans.push_back({i, 1, 1, 48});
  EXPECT_TRUE(validate_harmony(harmony).ok());
  harmony.spans.push_back({256, 1, 1, 48});
  EXPECT_EQ(message_of(validate_harmony(harmony)), messages::HARMONY_SIZE);
}

// Ticks past the length wrap: 8000 - 7680 = 320 falls in the first span, 11520 - 7680 = 3840 at
// the second's start.
TEST(SpanAt, RepeatsAndGaps) {
  const Harmony harmony{7680, {{0, 3840, 1, 48}, {3840, 3840, 2, 49}}};
  EXPECT_EQ(span_at(harmony, 8000), &harmony.spans[0]);
  EXPECT_EQ(span_at(harmony, 11520), &harmony.spans[1]);
  const Harmony gapped{7680, {{0, 1000, 1, 48}}};
  // A span's end is exclusive and a gap has no span, yet 7680 + 999 wraps back inside 0..1000.
  EXPECT_EQ(span_at(gapped, 1000), nullptr);
  EXPECT_EQ(span_at(gapped, 7680 + 999), &gapped.spans[0]);
  EXPECT_EQ(span_at(Harmony{}, 0), nullptr);
}

TEST(ImportHarmony, MergesRestrikesKeepsGaps) {
  // C-E-G held for a bar, then re-struck: one span of two bars.
  const std::vector<Note> restruck = {note(0, 3840, 64),    note(0, 3840, 60),    note(0, 3840, 67),
                                      note(3840, 3840, 60), note(3840, 3840, 64), note(3840, 3840, 67)};
  // Unsorted notes struck twice still merge into one span, since tones and bass match, and the
  // lowest note, 60, is the bass.
  auto merged = import_harmony(restruck, 7680);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->spans, (std::vector<HarmonySpan>{{0, 7680, 0x091, 60}}));

  auto single = import_harmony({note(0, 960, 62)}, 3840);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single->spans, (std::vector<HarmonySpan>{{0, 960, 1 << 2, 62}}));

  // Nothing sounds from 3840 to 7680, so no span is made there; 57 is pitch class 9.
  auto gapped = import_harmony({note(0, 3840, 60), note(7680, 3840, 57)}, 11520);
  ASSERT_TRUE(gapped.ok());
  EXPECT_EQ(gapped->spans, (std::vector<HarmonySpan>{{0, 3840, 1, 60}, {7680, 3840, 1 << 9, 57}}));

  // A different bass with the same tones starts a new span.
  auto inverted = import_harmony({note(0, 960, 60), note(0, 1920, 64), note(960, 960, 72)}, 3840);
  ASSERT_TRUE(inverted.ok());
  // From 0, notes 60 and 64 give 0x011 over 60; from 960, 64 and 72 give the same classes over 64,
  // so a second span starts.
  EXPECT_EQ(inverted->spans, (std::vector<HarmonySpan>{{0, 960, 0x011, 60}, {960, 960, 0x011, 64}}));
}

TEST(ImportHarmony, Failures) {
  EXPECT_EQ(import_harmony({}, 3840).error(), messages::HARMONY_IMPORT);
  EXPECT_EQ(import_harmony({note(0, 10, 60)}, 0).error(), messages::HARMONY_IMPORT);
  EXPECT_EQ(import_harmony({note(0, 10, 60)}, MAX_PHRASE_TICKS + 1).error(), messages::HARMONY_IMPORT);
  EXPECT_EQ(import_harmony(std::vector<Note>(2049, note(0, 10, 60)), 3840).error(), messages::HARMONY_IMPORT);
  // Faults in single notes: pitch 128, zero duration, and 3000 + 841 = 3841 running past 3840.
  EXPECT_EQ(import_harmony({note(0, 10, 128)}, 3840).error(), messages::HARMONY_NOTE);
  EXPECT_EQ(import_harmony({note(0, 0, 60)}, 3840).error(), messages::HARMONY_NOTE);
  EXPECT_EQ(import_harmony({note(3000, 841, 60)}, 3840).error(), messages::HARMONY_NOTE);
  // 257 chord changes.
  std::vector<Note> busy;
  // Pitches alternate 60 and 61 every 10 ticks, so no neighbours merge: 257 spans within 2570
  // ticks exceed the span limit.
  for (Tick i = 0; i < 257; ++i) busy.push_back(note(i * 10, 10, static_cast<std::uint8_t>(60 + i % 2)));
  EXPECT_EQ(import_harmony(busy, 3840).error(), messages::HARMONY_SIZE);
}

TEST(DefaultProgression, MinorAndMajorSides) {
  const Harmony a_minor = default_progression(9, Scale::Minor, {4, 4});
  // 15360 is four bars of 3840 ticks: A minor, then major chords on F, C and G.
  EXPECT_EQ(a_minor.length, 15360u);
  const std::vector<HarmonySpan> expected_minor = {
      {0, 3840, chord_tones(ChordQuality::Minor, 9), 57},
      {3840, 3840, chord_tones(ChordQuality::Major, 5), 53},
      {7680, 3840, chord_tones(ChordQuality::Major, 0), 48},
      {11520, 3840, chord_tones(ChordQuality::Major, 7), 55},
  };
  EXPECT_EQ(a_minor.spans, expected_minor);

  const Harmony c_major = default_progression(0, Scale::Major, {3, 4});
  // With {3, 4} each bar is 2880 ticks, so the fourth span starts at 3 × 2880 = 8640.
  EXPECT_EQ(c_major.length, 11520u);
  ASSERT_EQ(c_major.spans.size(), 4u);
  EXPECT_EQ(c_major.spans[1].tones, chord_tones(ChordQuality::Minor, 9));
  EXPECT_EQ(c_major.spans[3].start, 8640u);
  EXPECT_EQ(c_major.spans[3].duration, 2880u);
  EXPECT_TRUE(validate_harmony(c_major).ok());
  // Dorian takes the minor side too.
  EXPECT_EQ(default_progression(2, Scale::Dorian, {4, 4}).spans[1].tones,
            chord_tones(ChordQuality::Major, 10));
}

TEST(ChordEditing, QualitiesAndRoots) {
  EXPECT_EQ(chord_tones(ChordQuality::Major, 0), 0x091);
  EXPECT_EQ(chord_tones(ChordQuality::Minor7, 9), (1 << 9) | (1 << 0) | (1 << 4) | (1 << 7));
  HarmonySpan span{0, 3840, chord_tones(ChordQuality::Major, 0), 52};
  EXPECT_EQ(chord_quality_of(span), std::nullopt);  // E in the bass: not C major on E
  span.bass = 48;
  EXPECT_EQ(chord_quality_of(span), ChordQuality::Major);

  set_chord_root(span, 11);  // C major -> B major: the tones wrap around
  EXPECT_EQ(span.tones, chord_tones(ChordQuality::Major, 11));
  // The bass moves with the root, from 48 up 11 semitones to 59; repeating the same root changes
  // nothing.
  EXPECT_EQ(span.bass, 59);
  HarmonySpan same = span;
  set_chord_root(same, 11);
  EXPECT_EQ(same, span);

  set_chord_quality(span, ChordQuality::Sus4);
  EXPECT_EQ(span.tones, chord_tones(ChordQuality::Sus4, 11));
  EXPECT_EQ(span.bass, 59);
}

}  // namespace
}  // namespace sorto
