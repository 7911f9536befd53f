/*
 * Declares a looping chord progression as a list of spans, each giving a start, a duration, a
 * 12-bit pitch-class mask and a bass pitch. Alongside it are declarations to validate it, find the
 * span at a tick, import one from notes, build a default one, and edit a span's root or quality,
 * with the matching user messages.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sorto/phrase.hpp"
#include "sorto/result.hpp"

namespace sorto {

// The 256 here is the same count that HARMONY_SIZE states to the user.
inline constexpr std::size_t MAX_HARMONY_SPANS = 256;
inline constexpr std::size_t MAX_HARMONY_TRACK_NOTES = 2048;

struct HarmonySpan {
  Tick start = 0;
  Tick duration = 1;
  // For example, bits 0, 4 and 7 (1 + 16 + 128 = 145) mark pitch classes 0, 4 and 7.
  std::uint16_t tones = 1;  // bit n: pitch class n sounds
  std::uint8_t bass = 48;

  bool operator==(const HarmonySpan&) const = default;
};

// A chord progression repeating every `length` ticks; no spans and length 0 means none.
struct Harmony {
  Tick length = 0;
  std::vector<HarmonySpan> spans;

  bool operator==(const Harmony&) const = default;
};

enum class ChordQuality : std::uint8_t { Major, Minor, Major7, Minor7, Sus2, Sus4 };
// Labels are indexed by the ChordQuality value, so the two must stay in the same order.
inline constexpr std::array<std::string_view, 6> CHORD_QUALITY_LABELS = {"Major",   "Minor", "Major 7",
                                                                         "Minor 7", "Sus 2", "Sus 4"};

Status validate_harmony(const Harmony& harmony);
const HarmonySpan* span_at(const Harmony& harmony, Tick tick);
Result<Harmony> import_harmony(const std::vector<Note>& notes, Tick length);
Harmony default_progression(std::uint8_t root, Scale scale, Meter meter);
std::uint16_t chord_tones(ChordQuality quality, std::uint8_t root);
// The result is optional, so a span's tones may match none of the qualities.
std::optional<ChordQuality> chord_quality_of(const HarmonySpan& span);
void set_chord_root(HarmonySpan& span, std::uint8_t root);
void set_chord_quality(HarmonySpan& span, ChordQuality quality);

namespace messages {
inline constexpr std::string_view EMPTY_HARMONY_LENGTH = "Empty harmony must have zero length.";
inline constexpr std::string_view HARMONY_SIZE = "Harmony must fit 32 bars and at most 256 changes.";
inline constexpr std::string_view HARMONY_REGIONS = "Invalid or overlapping harmonic regions.";
inline constexpr std::string_view HARMONY_IMPORT = "Import a harmony track of up to 32 bars.";
inline constexpr std::string_view HARMONY_NOTE = "Invalid harmony note.";
}  // namespace messages

}  // namespace sorto
