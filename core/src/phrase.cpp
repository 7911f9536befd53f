/*
 * Measures meters in ticks, turns a Scale into a 12-bit mask of pitch classes above the root, and
 * answers which MIDI pitches of a register lie in that scale. ScaleTable keeps the in-scale
 * pitches of a register in ascending order and, for each of the 128 MIDI pitches, the index of the
 * nearest one, so that stepping needs no search. The validators check phrases, meters and settings
 * and return a failure for the first rule broken.
 */
#include "sorto/phrase.hpp"

#include <algorithm>
#include <cstdlib>

namespace sorto {

// The beat count is widened to Tick before it is multiplied. A zero unit returns 0 instead of
// dividing by zero.
Tick bar_ticks(Meter meter) {
  if (meter.unit == 0) return 0;
  return static_cast<Tick>(meter.beats) * TICKS_PER_WHOLE_NOTE / meter.unit;
}

// The compound case is tested before the zero-unit guard. Every other meter counts one note of its
// unit per beat.
Tick beat_ticks(Meter meter) {
  if (meter.unit == 8 && meter.beats % 3 == 0) return 1440;  // compound meters count dotted quarters
  if (meter.unit == 0) return 0;
  return TICKS_PER_WHOLE_NOTE / meter.unit;
}

// This is a ceiling division in 64 bits, so ticks + bar - 1 cannot wrap, and it never answers less
// than one bar. With a 100-tick bar, 250 ticks gives (250 + 99) / 100 = 3; zero ticks, or a
// zero-length bar, gives 1.
std::uint32_t bars_for_ticks(Meter meter, Tick ticks) {
  const std::uint64_t bar = bar_ticks(meter);
  if (bar == 0) return 1;
  const std::uint64_t bars = (std::uint64_t{ticks} + bar - 1) / bar;
  return bars == 0 ? 1 : static_cast<std::uint32_t>(bars);
}

std::string meter_label(Meter meter) {
  return std::to_string(meter.beats) + "/" + std::to_string(meter.unit);
}

// Bit n set means the pitch class n semitones above the root is in the scale. A value outside the
// switch yields an empty mask.
std::uint16_t scale_mask(Scale scale) {
  switch (scale) {
    case Scale::Minor:
      return 0b0101'1010'1101;
    case Scale::Major:
      return 0b1010'1011'0101;
    case Scale::Dorian:
      return 0b0110'1010'1101;
    case Scale::Pentatonic:
      return 0b0100'1010'1001;
    case Scale::Phrygian:
      return 0b0101'1010'1011;
    case Scale::HarmonicMinor:
      return 0b1001'1010'1101;
    case Scale::Mixolydian:
      return 0b0110'1011'0101;
  }
  return 0;
}

std::vector<std::uint8_t> scale_intervals(Scale scale) {
  std::vector<std::uint8_t> intervals;
  for (std::uint8_t degree = 0; degree < 12; ++degree) {
    if ((scale_mask(scale) >> degree) & 1u) intervals.push_back(degree);
  }
  return intervals;
}

// Adding 12 before the second modulo keeps the degree in 0..11 for pitches below the root. For
// pitch 2 with root 5, (2 - 5) % 12 is -3, then +12 is 9, and % 12 is 9.
bool in_scale(const Settings& settings, std::uint8_t pitch) {
  const int degree = ((static_cast<int>(pitch) - settings.root) % 12 + 12) % 12;
  return (scale_mask(settings.scale) >> degree) & 1u;
}

// The register is inclusive and comes out ascending. Unlike ScaleTable, it has no cap at 127.
std::vector<std::uint8_t> scale_pitches(const Settings& settings) {
  std::vector<std::uint8_t> pitches;
  for (int p = settings.low; p <= settings.high; ++p) {
    if (in_scale(settings, static_cast<std::uint8_t>(p))) pitches.push_back(static_cast<std::uint8_t>(p));
  }
  return pitches;
}

// With an empty register the constructor returns early, and nearest_ is never filled.
ScaleTable::ScaleTable(const Settings& settings) {
  for (int p = settings.low; p <= settings.high && p < 128; ++p) {
    if (in_scale(settings, static_cast<std::uint8_t>(p))) pitches_[count_++] = static_cast<std::uint8_t>(p);
  }
  if (count_ == 0) return;
  // Walk both lists upward: the nearest entry only ever moves up as the pitch rises, and a
  // later entry replaces it only when strictly closer, so ties stay with the lower pitch.
  std::size_t index = 0;
  for (int p = 0; p < 128; ++p) {
    while (index + 1 < count_ && std::abs(pitches_[index + 1] - p) < std::abs(pitches_[index] - p)) ++index;
    // For in-scale pitches 60 and 62, pitch 61 is 1 away from each, so the index stays on 60.
    nearest_[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(index);
  }
}

// Builds a whole ScaleTable, including all 128 nearest entries, on every call.
std::uint8_t scale_step(const Settings& settings, std::uint8_t pitch, std::int16_t steps) {
  return ScaleTable(settings).step(pitch, steps);
}

// Checks run in order, and the first failure is returned. A count of zero passes only with
// allow_empty.
Status validate_phrase(const Phrase& phrase, std::size_t note_ceiling, bool allow_empty) {
  const std::size_t count = phrase.notes.size();
  if (count > note_ceiling || (count == 0 && !allow_empty)) return fail(messages::NOTE_COUNT);
  if (phrase.length == 0 || phrase.length > MAX_PHRASE_TICKS) return fail(messages::PHRASE_LENGTH);
  Tick previous_end = 0;
  for (const Note& note : phrase.notes) {
    const Tick end = note_end(note);
    if (note.duration == 0 || note.pitch > 127 || note.velocity == 0 || note.velocity > 127 ||
        end > phrase.length) {
      return fail(messages::NOTE_VALUES);
    }
    // Since every duration is nonzero, a note placed before an earlier one also lands here.
    // Touching notes pass: an end at 480 followed by a start at 480 is allowed.
    if (note.start < previous_end) return fail(messages::OVERLAP);
    previous_end = end;
  }
  return Status::success();
}

// Only an exact pair listed in SUPPORTED_METERS is accepted.
Status validate_meter(std::uint8_t beats, std::uint8_t unit) {
  const Meter meter{beats, unit};
  if (std::find(SUPPORTED_METERS.begin(), SUPPORTED_METERS.end(), meter) == SUPPORTED_METERS.end()) {
    return fail(messages::METER);
  }
  return Status::success();
}

// The meter failure is returned as it is. The final loop ensures a valid setting gives a nonempty
// ScaleTable.
Status validate_settings(const Settings& settings) {
  if (Status meter = validate_meter(settings.meter.beats, settings.meter.unit); !meter) return meter;
  if (settings.root > 11 || settings.variation > MAX_VARIATION || settings.low > settings.high ||
      settings.high > 127) {
    return fail(messages::SETTINGS_RANGE);
  }
  for (int p = settings.low; p <= settings.high; ++p) {
    if (in_scale(settings, static_cast<std::uint8_t>(p))) return Status::success();
  }
  return fail(messages::EMPTY_REGISTER);
}

}  // namespace sorto
