/*
 * Builds, checks and edits a harmony: a looping list of chord spans, each holding a 12-bit set of
 * pitch classes and a bass pitch. validate_harmony states the rules a span list keeps: in order,
 * not overlapping, inside the loop length. import_harmony ends by checking them. span_at wraps any
 * tick into the loop to find its span. One shape table, whose row order is the ChordQuality order,
 * drives chord_tones, chord_quality_of and the set_chord_* edits alike.
 */
#include "sorto/harmony.hpp"

#include <algorithm>

namespace sorto {

namespace {

struct ChordShape {
  std::uint8_t intervals[4];
  std::uint8_t count;
};

// Each row lists semitone offsets above a root, of which the first `count` are used; row i belongs
// to the ChordQuality whose value is i.
constexpr ChordShape CHORD_SHAPES[] = {
    {{0, 4, 7, 0}, 3},  {{0, 3, 7, 0}, 3}, {{0, 4, 7, 11}, 4},
    {{0, 3, 7, 10}, 4}, {{0, 2, 7, 0}, 3}, {{0, 5, 7, 0}, 3},
};

// One bit per pitch class 0 to 11; a tone set with a higher bit fails validation.
constexpr std::uint16_t ALL_PITCH_CLASSES = 0x0FFF;

}  // namespace

Status validate_harmony(const Harmony& harmony) {
  if (harmony.spans.empty()) {
    if (harmony.length != 0) return fail(messages::EMPTY_HARMONY_LENGTH);
    return Status::success();
  }
  // Past the empty case, a harmony needs a non-zero length no longer than MAX_PHRASE_TICKS.
  if (harmony.spans.size() > MAX_HARMONY_SPANS || harmony.length == 0 || harmony.length > MAX_PHRASE_TICKS) {
    return fail(messages::HARMONY_SIZE);
  }
  Tick previous_end = 0;
  for (const HarmonySpan& span : harmony.spans) {
    // Summed in 64 bits so start plus duration cannot wrap and slip under length.
    const std::uint64_t end = std::uint64_t{span.start} + span.duration;
    // A span may start later than the previous one ends, leaving a gap, but not earlier.
    if (span.duration == 0 || span.start < previous_end || end > harmony.length || span.tones == 0 ||
        span.tones > ALL_PITCH_CLASSES || span.bass > 127) {
      return fail(messages::HARMONY_REGIONS);
    }
    previous_end = static_cast<Tick>(end);
  }
  return Status::success();
}

const HarmonySpan* span_at(const Harmony& harmony, Tick tick) {
  if (harmony.length == 0 || harmony.spans.empty()) return nullptr;
  // With length 1920, tick 4000 looks at position 160.
  const Tick position = tick % harmony.length;
  for (const HarmonySpan& span : harmony.spans) {
    // Written as a difference so start + duration never overflows; a position in a gap finds
    // nothing.
    if (span.start <= position && position - span.start < span.duration) return &span;
  }
  return nullptr;
}

Result<Harmony> import_harmony(const std::vector<Note>& notes, Tick length) {
  if (notes.empty() || notes.size() > MAX_HARMONY_TRACK_NOTES || length == 0 || length > MAX_PHRASE_TICKS) {
    return fail(messages::HARMONY_IMPORT);
  }
  // Every note start and end cuts the loop; between two neighbouring cuts no note begins or ends,
  // so testing which notes sound at `from` is enough.
  std::vector<Tick> boundaries;
  boundaries.reserve(notes.size() * 2);
  for (const Note& note : notes) {
    if (note.pitch > 127 || note.duration == 0 || note_end(note) > length)
      return fail(messages::HARMONY_NOTE);
    boundaries.push_back(note.start);
    boundaries.push_back(note_end(note));
  }
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

  Harmony harmony;
  harmony.length = length;
  // For notes 60 over 0–480, 64 over 0–960 and 67 over 480–960, the cuts 0, 480 and 960 give
  // classes 0 and 4 with bass 60, then 4 and 7 with bass 64.
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    const Tick from = boundaries[i];
    const Tick to = boundaries[i + 1];
    std::uint16_t tones = 0;
    // Above every accepted pitch, so any sounding note replaces it; it survives only when tones
    // stays 0, and that interval is dropped.
    std::uint8_t bass = 255;
    for (const Note& note : notes) {
      if (note.start <= from && from < note_end(note)) {
        tones |= static_cast<std::uint16_t>(1u << (note.pitch % 12));
        bass = std::min(bass, note.pitch);
      }
    }
    if (tones == 0) continue;  // nothing sounds here: a gap
    if (!harmony.spans.empty()) {
      HarmonySpan& last = harmony.spans.back();
      // A span that ends here with equal tones and bass is lengthened instead of followed by a
      // twin.
      if (std::uint64_t{last.start} + last.duration == from && last.tones == tones && last.bass == bass) {
        last.duration = to - last.start;
        continue;
      }
    }
    harmony.spans.push_back(HarmonySpan{from, to - from, tones, bass});
  }
  // Catches what the note checks cannot, such as more spans than MAX_HARMONY_SPANS.
  if (Status valid = validate_harmony(harmony); !valid) return fail(valid.error());
  return harmony;
}

std::uint16_t chord_tones(ChordQuality quality, std::uint8_t root) {
  const ChordShape& shape = CHORD_SHAPES[static_cast<std::size_t>(quality)];
  std::uint16_t tones = 0;
  for (std::uint8_t i = 0; i < shape.count; ++i) {
    // Offsets wrap at 12: root 9 with offsets 0, 4 and 7 sets classes 9, 1 and 4.
    tones |= static_cast<std::uint16_t>(1u << ((root + shape.intervals[i]) % 12));
  }
  return tones;
}

Harmony default_progression(std::uint8_t root, Scale scale, Meter meter) {
  struct Chord {
    std::uint8_t offset;
    ChordQuality quality;
  };
  static constexpr Chord MAJOR_SIDE[] = {
      {0, ChordQuality::Major}, {9, ChordQuality::Minor}, {5, ChordQuality::Major}, {7, ChordQuality::Major}};
  static constexpr Chord MINOR_SIDE[] = {{0, ChordQuality::Minor},
                                         {8, ChordQuality::Major},
                                         {3, ChordQuality::Major},
                                         {10, ChordQuality::Major}};
  // Major and Mixolydian take the first table; every other scale takes the second.
  const bool major_side = scale == Scale::Major || scale == Scale::Mixolydian;
  const Chord* chords = major_side ? MAJOR_SIDE : MINOR_SIDE;
  const Tick bar = bar_ticks(meter);

  Harmony harmony;
  harmony.length = bar * 4;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const auto chord_root = static_cast<std::uint8_t>((root + chords[i].offset) % 12);
    // Each bar holds one chord; its bass is the chord root 48 semitones up, so root 2 gives 50.
    harmony.spans.push_back(HarmonySpan{bar * i, bar, chord_tones(chords[i].quality, chord_root),
                                        static_cast<std::uint8_t>(chord_root + 48)});
  }
  return harmony;
}

std::optional<ChordQuality> chord_quality_of(const HarmonySpan& span) {
  // The bass is taken as root, so a span whose lowest note is no chord root matches no shape.
  const auto root = static_cast<std::uint8_t>(span.bass % 12);
  for (std::size_t i = 0; i < std::size(CHORD_SHAPES); ++i) {
    const auto quality = static_cast<ChordQuality>(i);
    if (chord_tones(quality, root) == span.tones) return quality;
  }
  return std::nullopt;
}

void set_chord_root(HarmonySpan& span, std::uint8_t root) {
  const int old_root = span.bass % 12;
  // Returning early keeps shift between 1 and 11, so neither half of the rotation shifts by 12.
  if (root == old_root) return;
  // The tone set is rotated, not rebuilt, so tones outside any shape survive: from root 9 to 2,
  // shift is ((2 − 9) % 12 + 12) % 12 = 5, moving class 9 to 2 and 11 to 4.
  const int shift = ((root - old_root) % 12 + 12) % 12;
  const unsigned tones = span.tones & ALL_PITCH_CLASSES;
  span.tones = static_cast<std::uint16_t>(((tones << shift) | (tones >> (12 - shift))) & ALL_PITCH_CLASSES);
  span.bass = static_cast<std::uint8_t>(root + 48);
}

void set_chord_quality(HarmonySpan& span, ChordQuality quality) {
  // The bass and its pitch class stay; every tone is replaced by the shape of `quality`.
  span.tones = chord_tones(quality, static_cast<std::uint8_t>(span.bass % 12));
}

}  // namespace sorto
